#include "fitting/probability_functions.h"

#include <cmath>

namespace quorix {

namespace {

[[noreturn]] void Invalid(const char* msg) { throw EStatError(TStatErrorKind::sekInvalidArgument, msg); }

// Lanczos coefficients for g = 671/128 with 14 terms (Numerical Recipes, 3rd edition).
constexpr double kLanczosG = 5.24218750000000000;
constexpr double kLanczosCof[14] = {57.1562356658629235,     -59.5979603554754912,    14.1360979747417471,
                                    -0.491913816097620199,   .339946499848118887e-4,  .465236289270485756e-4,
                                    -.983744753048795646e-4, .158088703224912494e-3,  -.210264441724104883e-3,
                                    .217439618115212643e-3,  -.164318106536763890e-3, .844182239838527433e-4,
                                    -.261908384015814087e-4, .368991826595316234e-5};

// Series of P(a, x), good for x < a + 1. Terms shrink like x/(a + n); large a needs more terms.
double GammaSeries(double a, double x) {
  if (x < 0) Invalid("Gamma: GSER: Invalid argument");
  if (x == 0) return 0;
  constexpr int kItMax = 1000;
  constexpr double kEps = 1e-16;
  double ap = a;
  double del = 1.0 / a;
  double sum = del;
  for (int n = 0; n < kItMax; ++n) {
    ap += 1;
    del *= x / ap;
    sum += del;
    if (std::fabs(del) < std::fabs(sum) * kEps) return sum * std::exp(-x + a * std::log(x) - GammaLn(a));
  }
  throw EStatError(TStatErrorKind::sekOverflow,
                   "Gamma: GSER: Overflow: Argument a is too large or itmax is too small");
}

// Continued fraction of Q(a, x) = 1 - P(a, x) in the modified Lentz form, good for x >= a + 1.
double GammaContinuedFraction(double a, double x) {
  constexpr int kItMax = 100;
  constexpr double kEps = 3e-7;
  constexpr double kTiny = 1e-280;
  double b = x + 1 - a;
  double c = 1 / kTiny;
  double d = 1 / b;
  double h = d;
  for (int i = 1; i <= kItMax; ++i) {
    const double an = -i * (i - a);
    b += 2;
    d = an * d + b;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = b + an / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1 / d;
    const double del = d * c;
    h *= del;
    if (std::fabs(del - 1) < kEps) break;
  }
  return std::exp(-x + a * std::log(x) - GammaLn(a)) * h;
}

// Rational approximations of the inverse normal distribution (Cephes ndtri coefficients),
// highest power first; the Q tables carry their leading 1.
constexpr double kP0[5] = {-5.99633501014107895267E1, 9.80010754185999661536E1, -5.66762857469070293439E1,
                           1.39312609387279679503E1, -1.23916583867381258016E0};
constexpr double kQ0[9] = {1.0,
                           1.95448858338141759834E0,
                           4.67627912898881538453E0,
                           8.63602421390890590575E1,
                           -2.25462687854119370527E2,
                           2.00260212380060660359E2,
                           -8.20372256168333339912E1,
                           1.59056225126211695515E1,
                           -1.18331621121330003142E0};
// Tails with z = sqrt(-2 ln p) from 2 to 8 (p down to exp(-32)).
constexpr double kP1[9] = {
    4.05544892305962419923E0,   3.15251094599893866154E1,   5.71628192246421288162E1,
    4.40805073893200834700E1,   1.46849561928858024014E1,   2.18663306850790267539E0,
    -1.40256079171354495875E-1, -3.50424626827848203418E-2, -8.57456785154685413611E-4};
constexpr double kQ1[9] = {1.0,
                           1.57799883256466749731E1,
                           4.53907635128879210584E1,
                           4.13172038254672030440E1,
                           1.50425385692907503408E1,
                           2.50464946208309415979E0,
                           -1.42182922854787788574E-1,
                           -3.80806407691578277194E-2,
                           -9.33259480895457427372E-4};
// Far tails, z from 8 to 64.
constexpr double kP2[9] = {3.23774891776946035970E0,  6.91522889068984211695E0,  3.93881025292474443415E0,
                           1.33303460815807542389E0,  2.01485389549179081538E-1, 1.23716634817820021358E-2,
                           3.01581553508235416007E-4, 2.65806974686737550832E-6, 6.23974539184983293730E-9};
constexpr double kQ2[9] = {1.0,
                           6.02427039364742014255E0,
                           3.67983563856160859403E0,
                           1.37702099489081330271E0,
                           2.16236993594496635890E-1,
                           1.34204006088543189037E-2,
                           3.28014464682127739104E-4,
                           2.89247864745380683936E-6,
                           6.79019408009981274425E-9};

constexpr double kExpMinus2 = 0.1353352832366127;  // exp(-2)
constexpr double kOneMinusExpMinus2 = 0.8646647167633873;
constexpr double kSqrt2Pi = 2.50662827463100050242;

}  // namespace

double GammaLn(double x) {
  if (!(x > 0) || std::isinf(x)) Invalid("GammaLn");
  double y = x;
  const double tmp0 = x + kLanczosG;
  const double tmp = (x + 0.5) * std::log(tmp0) - tmp0;
  double ser = 0.999999999999997092;
  for (double c : kLanczosCof) ser += c / ++y;
  return tmp + std::log(2.5066282746310005 * ser / x);
}

double GammaP(double a, double x) {
  if (!(x >= 0) || !(a > 0)) Invalid("Gamma: GAMMP: Invalid argument");
  if (std::isinf(x)) return 1;
  if (x < a + 1) return GammaSeries(a, x);
  return 1 - GammaContinuedFraction(a, x);
}

double GammaQ(double a, double x) {
  if (!(x >= 0) || !(a > 0)) Invalid("Gamma: GAMMQ: Invalid argument");
  if (std::isinf(x)) return 0;
  if (x < a + 1) return 1 - GammaSeries(a, x);
  return GammaContinuedFraction(a, x);
}

double Erf(double x) {
  const double p = GammaP(0.5, x * x);
  return x < 0 ? -p : p;
}

double PolyEval(double x, const double* coef, int n) {
  if (n < 0) Invalid("PolyEval: Invalid number of coefficients");
  double r = 0;
  for (int i = 0; i < n; ++i) r = r * x + coef[i];
  return r;
}

double InvNormal01(double p) {
  if (!(p > 0 && p < 1)) Invalid("InvCummNormal01: Invalid argument");
  if (p > kExpMinus2 && p < kOneMinusExpMinus2) {
    const double y = p - 0.5;
    const double y2 = y * y;
    const double x = y + y * (y2 * PolyEval(y2, kP0, 5) / PolyEval(y2, kQ0, 9));
    return x * kSqrt2Pi;
  }
  const bool upper = p >= kOneMinusExpMinus2;
  const double q = upper ? 1 - p : p;
  const double z = std::sqrt(-2 * std::log(q));
  const double x0 = z - std::log(z) / z;
  const double r = 1 / z;
  const double x1 =
      z < 8 ? r * PolyEval(r, kP1, 9) / PolyEval(r, kQ1, 9) : r * PolyEval(r, kP2, 9) / PolyEval(r, kQ2, 9);
  const double x = x0 - x1;
  return upper ? x : -x;
}

}  // namespace quorix
