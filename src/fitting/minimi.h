#pragma once
// TMinimi fits a list of TEvalFunctions jointly to (x, y) data: it flattens their free
// parameters, runs the minimizer chosen for the whole process and writes the result back.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fitting/chi_square_fit.h"
#include "fitting/eval_function.h"

namespace quorix {

// The process-wide minimizer choice: 0 "Chi Square", 1 "Marquardt", 3 "Simplex", 4 "BFGS"
// (the combo box items 0..3), 5 simulated annealing and 6 Metropolis-Hastings (no item).
// Any other value fits with "Chi Square".
void SetMinimizerKind(int kind);
int GetMinimizerKind();
inline constexpr std::string_view kMinimizerNames[4] = {"Chi Square", "Marquardt", "Simplex", "BFGS"};
// The MinimizerKind of a combo box item (0..3 → 0, 1, 3, 4); 0 for anything else.
int MinimizerKindOfItem(int item);

// Messages of the general fitter's codes (−1, −2, −3); empty for any other code.
std::string GeneralFitMessage(int code);

class TMinimi {
 public:
  // Fits funcs to (X, Y); true on success. On failure every flattened parameter is set to 0
  // clamped into its bounds. Either way the flattened parameters are written back into funcs.
  bool Minimize(std::span<const double> X, std::span<const double> Y, TFunctionList& funcs);

  TFunctionList* flist = nullptr;
  std::vector<double> pars, amin, amax;  // the flattened parameters and bounds
  std::vector<bool> pr;                  // free flag per flattened parameter
  std::string LastError;                 // the last optimiser message, empty when none
  TFitDemoFunc OnDemo;                   // (iteration, χ², points − 1) after each chi-square iteration
  int LastCode = 0;                      // chi-square iterations or a negative code of the last fit
  int LastIterations = 0;                // iterations of the last fit
  // The minimizer kind of this object's fits (−1: the process-wide choice), and a weight per point
  // (empty: 1 each) for the general fitter's least squares.
  int Kind = -1;
  std::vector<double> Weights;
  // The general fitter's tolerance on parameter changes (relative above 1), and its tolerance on
  // the objective's decrease with residuals (0: none).
  double Tol = 1e-6;
  double ObjectiveTol = 0;
  // The covariance of the flattened parameters from the last fit of the general fitter: the
  // inverse Hessian of its objective (empty after the chi-square fitter or a failure).
  TMatrix Covariance;
  // A fit whose only fault is a singular Hessian at its end (parameters that the data do not
  // determine) keeps its parameters and counts as done, with an empty covariance.
  bool KeepSingular = false;

  // The model of the joint fit: writes P back into the functions, then fills Yt with the sum of
  // the enabled functions at X and dY (when given) with the derivatives per flattened parameter.
  void Model(std::span<const double> X, std::span<const double> P, std::span<double> Yt, TMatrix* dY);

 private:
  void WriteBack(std::span<const double> P);
};

}  // namespace quorix
