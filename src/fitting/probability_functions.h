#pragma once
// Functions the statistical tests stand on: log-gamma, the regularised lower incomplete gamma
// function, the error function, the inverse standard normal distribution and polynomial
// evaluation. Invalid arguments raise EStatError (a statistics error with its kind).

#include <span>
#include <stdexcept>
#include <string>

namespace quorix {

enum class TStatErrorKind { sekInvalidArgument, sekOverflow };

// The statistics error family: what() is the message, Kind() tells invalid argument from overflow.
class EStatError : public std::runtime_error {
 public:
  EStatError(TStatErrorKind kind, const std::string& msg) : std::runtime_error(msg), fKind(kind) {}
  TStatErrorKind Kind() const { return fKind; }

 private:
  TStatErrorKind fKind;
};

// ln Γ(x) for x > 0 (Lanczos approximation, about 15 significant digits).
double GammaLn(double x);

// Regularised lower incomplete gamma function P(a, x) = γ(a, x)/Γ(a), a > 0, x >= 0.
// Series below x = a + 1, continued fraction (relative tolerance 3e-7) above.
double GammaP(double a, double x);

// Q(a, x) = 1 - P(a, x), computed directly so that small upper tails keep their digits.
double GammaQ(double a, double x);

// erf(x) = sign(x) · P(1/2, x²).
double Erf(double x);

// Inverse of the standard normal distribution function, 0 < p < 1.
double InvNormal01(double p);

// Horner evaluation of coef[0]·x^(n-1) + coef[1]·x^(n-2) + … + coef[n-1] (highest power first);
// n is the number of coefficients (0 gives 0, negative raises).
double PolyEval(double x, const double* coef, int n);
inline double PolyEval(double x, std::span<const double> coef) {
  return PolyEval(x, coef.data(), static_cast<int>(coef.size()));
}

}  // namespace quorix
