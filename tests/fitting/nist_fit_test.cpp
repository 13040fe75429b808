// The four selectable minimizers on the NIST StRD nonlinear regression problems, through the
// same path as the band fits (TEvalFunction + TMinimi). Prints the table of certified digits
// reached (minimum log relative error over the parameters) for every method, problem and start.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "fitting/minimi.h"
#include "fitting/nist_strd.h"
#include "infra/error_list.h"
#include "support/test_support.h"

namespace quorix {
namespace {

using test::TNistLevel;
using test::TNistModel;
using test::TNistProblem;

struct TKindGuard {
  int saved = GetMinimizerKind();
  ~TKindGuard() { SetMinimizerKind(saved); }
};

struct TOutcome {
  bool ok = false;
  int code = 0;
  double digits = 0;
  double startRss = 0, rss = 0;
};

double Rss(const TNistModel& model) {
  double s = 0;
  for (size_t i = 0; i < model.FitX().size(); ++i) {
    const double r = model.FitY()[i] - model.Eval(model.FitX()[i]);
    s += r * r;
  }
  return s;
}

TOutcome FitNist(const TNistProblem& pr, int kind, int start) {
  TNistModel model(pr);
  model.pars = pr.start[start];
  TFunctionList list;
  list.Add(&model);
  TMinimi m;
  SetMinimizerKind(kind);
  TOutcome o;
  o.startRss = Rss(model);
  o.ok = m.Minimize(model.FitX(), model.FitY(), list);
  o.rss = Rss(model);
  o.code = m.LastCode;
  o.digits = o.ok ? test::MinLre(model.pars, pr.certified) : 0;
  TErrorList::TakeAll();
  return o;
}

const char* LevelName(TNistLevel l) {
  return l == TNistLevel::Lower ? "lower" : l == TNistLevel::Average ? "average" : "higher";
}

TEST(NistStrd, ModelDerivativesMatchDifferenceQuotients) {
  QUORIX_REQUIRE_DATA(dir, "nist-strd");
  const auto problems = test::LoadNistFolder(dir);
  ASSERT_EQ(problems.size(), 27u);
  for (const auto& pr : problems) {
    TNistModel model(pr);
    ASSERT_TRUE(model.Known()) << pr.name;
    model.pars = pr.certified;
    // The certified parameters reproduce the certified residual sum of squares.
    double rss = 0;
    for (size_t i = 0; i < model.FitX().size(); ++i) {
      const double r = model.FitY()[i] - model.Eval(model.FitX()[i]);
      rss += r * r;
    }
    if (pr.name != "Lanczos1") {
      EXPECT_TRUE(test::Near(rss, pr.rss, 1e-8)) << pr.name;
    }
    std::vector<double> d(pr.p);
    for (size_t i = 0; i < model.FitX().size(); i += 7) {
      const double x = model.FitX()[i];
      model.Eval(x, d.data());
      for (int k = 0; k < pr.p; ++k) {
        const double h = 1e-6 * std::fabs(model.pars[k]);
        const double keep = model.pars[k];
        model.pars[k] = keep + h;
        const double fp = model.Eval(x);
        model.pars[k] = keep - h;
        const double fm = model.Eval(x);
        model.pars[k] = keep;
        EXPECT_TRUE(test::Near(d[k], (fp - fm) / (2 * h), 1e-5, 1e-9 * (std::fabs(fp) + 1)))
            << pr.name << " b" << k + 1 << " at x=" << x;
      }
    }
  }
}

// The table of certified digits for every method, problem and start. Marquardt, the minimizer of
// the population fits, is asserted from both starts: six digits on every problem of lower and
// average difficulty, four on the higher ones. From Start 1 BFGS reaches four digits on the lower
// and average problems but MGH17, the simplex on those listed below, and the chi-square fitter on
// the Gaussian-peak problems (its damped Gauss-Newton steps and its stop at a 0.1% change of χ²
// leave it short of four digits, or at its start, on the others). A fit reported as successful
// never ends with a larger residual sum of squares than its start.
TEST(NistStrd, CertifiedDigitsTable) {
  QUORIX_REQUIRE_DATA(dir, "nist-strd");
  const auto problems = test::LoadNistFolder(dir);
  ASSERT_EQ(problems.size(), 27u);
  auto expectFourDigits = [](int kind, const TNistProblem& pr) {
    if (pr.level == TNistLevel::Higher) return false;
    const std::string& n = pr.name;
    switch (kind) {
      case 0:
        return n == "Gauss1" || n == "Gauss2" || n == "Gauss3";
      case 3:
        return n != "Lanczos1" && n != "Lanczos2" && n != "Lanczos3" && n != "ENSO" && n != "Hahn1" &&
               n != "MGH17" && n != "Nelson";
      default:
        return n != "MGH17";
    }
  };
  TKindGuard guard;
  const int kinds[4] = {0, 1, 3, 4};
  std::printf("\nCertified digits reached (min LRE over parameters; F<code> = fit failed)\n");
  std::printf("%-9s %-8s |", "problem", "level");
  for (int k = 0; k < 4; ++k) std::printf(" %-10s   S1   S2 |", std::string(kMinimizerNames[k]).c_str());
  std::printf("\n");
  std::map<int, int> reached4[2];
  for (const auto& pr : problems) {
    std::printf("%-9s %-8s |", pr.name.c_str(), LevelName(pr.level));
    for (int k = 0; k < 4; ++k) {
      std::printf(" %-10s", "");
      for (int s = 0; s < 2; ++s) {
        const TOutcome o = FitNist(pr, kinds[k], s);
        if (o.ok)
          std::printf(" %4.1f", o.digits);
        else
          std::printf(" F%-3d", o.code);
        if (o.ok && o.digits >= 4) ++reached4[s][kinds[k]];
        if (kinds[k] == 1) {
          EXPECT_TRUE(o.ok) << pr.name << " Marquardt start " << s + 1 << " code " << o.code;
          EXPECT_GE(o.digits, pr.level == TNistLevel::Higher ? 4.0 : 6.0)
              << pr.name << " Marquardt start " << s + 1;
        } else if (s == 0 && expectFourDigits(kinds[k], pr)) {
          EXPECT_TRUE(o.ok) << pr.name << " " << kMinimizerNames[k] << " code " << o.code;
          EXPECT_GE(o.digits, 4.0) << pr.name << " " << kMinimizerNames[k];
        }
        if (o.ok) {
          EXPECT_LE(o.rss, o.startRss) << pr.name << " " << kMinimizerNames[k] << " start " << s + 1;
        }
      }
      std::printf(" |");
    }
    std::printf("\n");
  }
  std::printf("problems with >= 4 digits (of 27), Start 1 / Start 2:");
  for (int k = 0; k < 4; ++k)
    std::printf("  %s %d/%d", std::string(kMinimizerNames[k]).c_str(), reached4[0][kinds[k]],
                reached4[1][kinds[k]]);
  std::printf("\n");
}

}  // namespace
}  // namespace quorix
