// The batch form AddEval, which the fitter calls, must give exactly what Eval gives point by point,
// for every curve kind (including kinds derived from one that has its own batch form).

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "fitting/band_models.h"
#include "numeric/linear_algebra.h"

namespace quorix {
namespace {

std::vector<std::unique_ptr<TEvalFunction>> EveryKind() {
  std::vector<std::unique_ptr<TEvalFunction>> fs;
  auto gauss = std::make_unique<TGaussBand>();
  gauss->pars = {300, 50, 6};
  fs.push_back(std::move(gauss));
  auto log = std::make_unique<TLogGaussBand>();
  log->pars = {300 * 60, std::log(60.0), 0.12};
  fs.push_back(std::move(log));
  auto flat = std::make_unique<TFlatTopBand>();
  flat->pars = {200, 50, 8, 1.7};
  fs.push_back(std::move(flat));
  auto multi = std::make_unique<TMultiGBand>(4);
  multi->pars = {40, 70, 5, 100, 80, 60, 30};
  fs.push_back(std::move(multi));
  auto base = std::make_unique<TBaseLine>(2);
  base->pars = {3, 0.2, -0.001};
  fs.push_back(std::move(base));
  return fs;
}

TEST(BatchEval, AddsExactlyThePointByPointValuesAndDerivatives) {
  std::vector<double> xs;
  for (int i = 0; i < 128; ++i) xs.push_back(0.75 * i);
  for (auto& f : EveryKind()) {
    const int np = f->GetParCount();
    // Flattened rows in reverse order, with one parameter left out (row -1), to check the routing.
    f->ParInds.assign(static_cast<size_t>(np), -1);
    for (int k = 1; k < np; ++k) f->ParInds[static_cast<size_t>(k)] = np - 1 - k;
    std::vector<double> y(xs.size(), 1.0), yRef(xs.size(), 1.0);
    TMatrix dY(np - 1, static_cast<int>(xs.size()), 0.5), dRef(np - 1, static_cast<int>(xs.size()), 0.5);
    f->AddEval(xs, y, &dY);
    std::vector<double> d(static_cast<size_t>(np));
    for (size_t i = 0; i < xs.size(); ++i) {
      std::fill(d.begin(), d.end(), 0.0);
      yRef[i] += f->Eval(xs[i], d.data());
      for (int k = 1; k < np; ++k) dRef(np - 1 - k, static_cast<int>(i)) += d[static_cast<size_t>(k)];
    }
    for (size_t i = 0; i < xs.size(); ++i) {
      EXPECT_DOUBLE_EQ(y[i], yRef[i]) << f->GetParCount() << " parameters, x = " << xs[i];
      for (int r = 0; r < np - 1; ++r)
        EXPECT_DOUBLE_EQ(dY(r, static_cast<int>(i)), dRef(r, static_cast<int>(i))) << "row " << r;
    }
    std::vector<double> valuesOnly(xs.size(), 0.0);
    f->AddEval(xs, valuesOnly, nullptr);
    for (size_t i = 0; i < xs.size(); ++i) EXPECT_DOUBLE_EQ(valuesOnly[i], f->Eval(xs[i]));
  }
}

}  // namespace
}  // namespace quorix
