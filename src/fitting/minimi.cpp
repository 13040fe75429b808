/*
 * Chooses and runs the minimizer for a joint fit of a TFunctionList. A process-wide atomic kind
 * picks the chi-square fitter or one of the general fitter's methods, unless an object sets its
 * own Kind. Minimize flattens the functions' parameters and bounds into pars, amin and amax. It
 * builds a model callback that writes trial parameters back through WriteBack and sums the enabled
 * functions. That callback goes to ChiSquareFit directly, or to GeneralFitWith wrapped in
 * TLeastSquares. Whatever the outcome, the final parameters are written back into the functions.
 */
#include "fitting/minimi.h"

#include <algorithm>
#include <atomic>

#include "fitting/general_fit.h"
#include "fitting/least_squares.h"
#include "infra/error_list.h"

namespace quorix {

namespace {

// Atomic so the choice can be set and read from different threads; 0 selects the chi-square
// fitter.
std::atomic<int> gMinimizerKind{0};

// General-fitter method of a MinimizerKind; −1 for the chi-square fitter.
int MethodOfKind(int kind) {
  // Kinds 0 and 2 and any unlisted value give −1, the chi-square fitter.
  switch (kind) {
    case 1:
      return gfMarquardt;
    case 3:
      return gfSimplex;
    case 4:
      return gfBFGS;
    case 5:
      return gfSimAnneal;
    case 6:
      return gfMetropolis;
    default:
      return -1;
  }
}

}  // namespace

void SetMinimizerKind(int kind) { gMinimizerKind.store(kind); }
int GetMinimizerKind() { return gMinimizerKind.load(); }

int MinimizerKindOfItem(int item) {
  static constexpr int kKinds[4] = {0, 1, 3, 4};
  // Item 2 maps to kind 3 and item 3 to kind 4, so items and kinds differ from item 2 on.
  return item >= 0 && item < 4 ? kKinds[item] : 0;
}

std::string GeneralFitMessage(int code) {
  switch (code) {
    case kOptSingular:
      return " Singular hessian matrix ";
    case kOptBigLambda:
      return "Too high Marquardt's parameter";
    case kOptNonConv:
      return "Non-convergence";
    default:
      // An empty message makes Minimize report nothing.
      return {};
  }
}

void TMinimi::WriteBack(std::span<const double> P) {
  if (!flist) return;
  for (TEvalFunction* f : *flist) {
    // Only as many parameters as both the function's count and its index list allow are set; an
    // index outside P, e.g. a negative one, leaves that parameter unchanged.
    const int pc = std::min(f->GetParCount(), static_cast<int>(f->ParInds.size()));
    for (int k = 0; k < pc; ++k) {
      const int idx = f->ParInds[k];
      if (idx >= 0 && idx < static_cast<int>(P.size())) f->SetPar(k, P[idx]);
    }
  }
}

void TMinimi::Model(std::span<const double> X, std::span<const double> P, std::span<double> Yt, TMatrix* dY) {
  // Writing P back first makes each function evaluate at the trial parameters.
  WriteBack(P);
  std::fill(Yt.begin(), Yt.end(), 0.0);
  // Cleared before the functions are added in, so disabled functions or an empty list leave zeros.
  if (dY) dY->Fill(0.0);
  if (!flist) return;
  for (TEvalFunction* f : *flist)
    if (f->GetEnabled()) f->AddEval(X, Yt, dY);
}

bool TMinimi::Minimize(std::span<const double> X, std::span<const double> Y, TFunctionList& funcs) {
  flist = &funcs;
  pars = funcs.GetPars(amin, amax);
  // Every flattened parameter is marked free for the chi-square fitter.
  pr.assign(pars.size(), true);
  LastError.clear();
  Covariance.Resize(0, 0);
  const TModelFunc model = [this](std::span<const double> x, std::span<const double> p, std::span<double> yt,
                                  TMatrix* dy) { Model(x, p, yt, dy); };
  bool ok;
  if (X.empty() || X.size() != Y.size()) {
    // Nothing to fit on: every method fails alike, without running.
    LastCode = kChiSquareFailed;
    LastIterations = 0;
    ok = false;
  } else if (const int method = MethodOfKind(Kind >= 0 ? Kind : GetMinimizerKind()); method < 0) {
    int iter = 0;
    LastCode = ChiSquareFit(X, Y, pars, amin, amax, pr, model, OnDemo, iter);
    // A non-negative code is the chi-square iteration count; failure codes count as 0 iterations.
    LastIterations = std::max(LastCode, 0);
    ok = LastCode >= 0;
  } else {
    // Weights apply only when there is one per point. ls lives only for this call, as long as the
    // callbacks bound to it are used.
    TLeastSquares ls(model, Weights.size() == X.size() ? Weights : std::vector<double>{});
    LastCode =
        GeneralFitWith(method, ls.ObjectiveFunc(), ls.GradientFunc(), X, Y, 0, static_cast<int>(X.size()) - 1,
                       kGeneralFitMaxIter, Tol, pars, amin, amax, Covariance, ls.HessGradFunc(),
                       &LastIterations, ls.ResidualFunc(), ObjectiveTol);
    ok = LastCode == kOptOk;
    // With KeepSingular, a Marquardt fit ending on a singular Hessian counts as success, keeps its
    // parameters, drops the covariance and reports no message.
    if (!ok && LastCode == kOptSingular && KeepSingular && method == gfMarquardt) {
      ok = true;
      Covariance.Resize(0, 0);
    } else {
      LastError = GeneralFitMessage(LastCode);
      if (!LastError.empty()) ReportError(LastError);
    }
  }
  if (!ok) {
    Covariance.Resize(0, 0);
    // A failed fit leaves each parameter at the value of its range nearest to 0.
    for (size_t k = 0; k < pars.size(); ++k) {
      // E.g. bounds [2, 5] give 2, [−3, 1] give 0, [−5, −1] give −1.
      double v = 0;
      if (v < amin[k]) v = amin[k];
      if (v > amax[k]) v = amax[k];
      pars[k] = v;
    }
  }
  // Runs on success and failure alike.
  WriteBack(pars);
  return ok;
}

}  // namespace quorix
