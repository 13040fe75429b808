#include "fitting/probability_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/test_support.h"

namespace quorix {
namespace {

using test::Near;

// Expects fn() to raise EStatError of the given kind with exactly that message.
template <typename Fn>
void ExpectStatError(Fn fn, TStatErrorKind kind, const std::string& message) {
  try {
    fn();
    ADD_FAILURE() << "no error raised, expected \"" << message << "\"";
  } catch (const EStatError& e) {
    EXPECT_EQ(e.what(), message);
    EXPECT_EQ(e.Kind(), kind);
  }
}

// erf from Abramowitz & Stegun, table 7.1 (10 decimals). The continued fraction of the upper
// range stops at a relative change of 3e-7 of the complement, which leaves erf good to ~3e-8.
TEST(Erf, MatchesAbramowitzStegunTable) {
  const struct {
    double x, erf;
  } table[] = {
      {0.05, 0.0563719778}, {0.1, 0.1124629160}, {0.2, 0.2227025892}, {0.3, 0.3286267595},
      {0.4, 0.4283923550},  {0.5, 0.5204998778}, {0.6, 0.6038560908}, {0.7, 0.6778011938},
      {0.8, 0.7421009647},  {0.9, 0.7969082124}, {1.0, 0.8427007929}, {1.1, 0.8802050696},
      {1.2, 0.9103139782},  {1.3, 0.9340079449}, {1.4, 0.9522851198}, {1.5, 0.9661051465},
      {1.6, 0.9763483833},  {1.7, 0.9837904586}, {1.8, 0.9890905016}, {1.9, 0.9927904292},
      {2.0, 0.9953222650},  {2.5, 0.9995930480}, {3.0, 0.9999779095}, {3.5, 0.9999992569},
  };
  for (const auto& t : table) {
    EXPECT_TRUE(Near(Erf(t.x), t.erf, 0, 5e-8)) << "x=" << t.x;
    EXPECT_EQ(Erf(-t.x), -Erf(t.x)) << "x=" << t.x;
  }
  EXPECT_EQ(Erf(0.0), 0.0);
  EXPECT_EQ(Erf(std::numeric_limits<double>::infinity()), 1.0);
  EXPECT_EQ(Erf(-std::numeric_limits<double>::infinity()), -1.0);
  // A dense sweep against the C library: no region of the two branches is off.
  for (double x = -6; x <= 6; x += 0.01) EXPECT_TRUE(Near(Erf(x), std::erf(x), 0, 5e-8)) << "x=" << x;
}

TEST(GammaP, MatchesClosedFormsAndChiSquareQuantiles) {
  for (double x : {0.0, 0.1, 0.5, 1.0, 1.9, 2.0, 5.0, 20.0, 80.0}) {
    // P(1, x) = 1 − e^−x; P(3, x) = 1 − e^−x (1 + x + x²/2); P(1/2, x) = erf(√x).
    EXPECT_TRUE(Near(GammaP(1, x), -std::expm1(-x), 1e-12, 1e-9)) << x;
    EXPECT_TRUE(Near(GammaP(3, x), 1 - std::exp(-x) * (1 + x + x * x / 2), 1e-12, 1e-9)) << x;
    EXPECT_TRUE(Near(GammaP(0.5, x), std::erf(std::sqrt(x)), 1e-12, 1e-8)) << x;
  }
  // Upper 5% points of the chi-square distribution with 1, 2, 5 and 10 degrees of freedom.
  EXPECT_TRUE(Near(GammaP(0.5, 3.841458820694124 / 2), 0.95, 0, 1e-8));
  EXPECT_TRUE(Near(GammaP(1.0, 5.991464547107979 / 2), 0.95, 0, 1e-8));
  EXPECT_TRUE(Near(GammaP(2.5, 11.070497693516351 / 2), 0.95, 0, 1e-8));
  EXPECT_TRUE(Near(GammaP(5.0, 18.307038053275146 / 2), 0.95, 0, 1e-8));
  EXPECT_EQ(GammaP(2, std::numeric_limits<double>::infinity()), 1.0);
  // The complement keeps its digits far out where 1 − P has none.
  EXPECT_TRUE(Near(GammaQ(1, 50), std::exp(-50.0), 1e-6));
  EXPECT_TRUE(Near(GammaQ(0.5, 0.25), std::erfc(0.5), 1e-12));
}

TEST(GammaP, RejectsInvalidArgumentsAndReportsSeriesOverflow) {
  const auto inv = TStatErrorKind::sekInvalidArgument;
  ExpectStatError([] { GammaP(1, -1); }, inv, "Gamma: GAMMP: Invalid argument");
  ExpectStatError([] { GammaP(0, 1); }, inv, "Gamma: GAMMP: Invalid argument");
  ExpectStatError([] { GammaP(-2, 1); }, inv, "Gamma: GAMMP: Invalid argument");
  ExpectStatError([] { GammaP(1, std::nan("")); }, inv, "Gamma: GAMMP: Invalid argument");
  ExpectStatError([] { Erf(std::nan("")); }, inv, "Gamma: GAMMP: Invalid argument");
  // x just below a + 1 with a huge a needs far more series terms than allowed.
  ExpectStatError([] { GammaP(1e7, 1e7); }, TStatErrorKind::sekOverflow,
                  "Gamma: GSER: Overflow: Argument a is too large or itmax is too small");
}

TEST(GammaLn, MatchesKnownValues) {
  const double sqrtPi = 1.7724538509055160;
  const struct {
    double x, lng;
  } table[] = {
      {1, 0},
      {2, 0},
      {0.5, std::log(sqrtPi)},
      {1.5, std::log(sqrtPi / 2)},
      {6, std::log(120.0)},
      {10, std::log(362880.0)},
      {0.1, 2.252712651734206},  // ln Γ(0.1), Γ(0.1) = 9.513507698668732
      {100, 359.1342053695754},  // ln 99!
      {171.5, 709.1431630309282},
  };
  for (const auto& t : table) EXPECT_TRUE(Near(GammaLn(t.x), t.lng, 1e-13, 1e-14)) << "x=" << t.x;
  for (double x = 1e-3; x < 1e4; x *= 1.07)
    EXPECT_TRUE(Near(GammaLn(x), std::lgamma(x), 1e-13, 1e-13)) << "x=" << x;
}

TEST(GammaLn, RejectsArgumentsOutsideItsDomain) {
  for (double x : {0.0, -1.0, -0.5, std::nan(""), std::numeric_limits<double>::infinity()})
    ExpectStatError([x] { GammaLn(x); }, TStatErrorKind::sekInvalidArgument, "GammaLn");
}

TEST(InvNormal01, MatchesStandardNormalQuantiles) {
  const struct {
    double p, z;
  } table[] = {
      {0.5, 0.0},
      {0.975, 1.959963984540054},
      {0.95, 1.644853626951472},
      {0.99, 2.326347874040841},
      {0.995, 2.575829303548901},
      {0.999, 3.090232306167813},
      {0.9999, 3.719016485455709},
      {0.8413447460685429, 1.0},  // Φ(1)
      {0.15865525393145707, -1.0},
      {0.02275013194817921, -2.0},  // Φ(−2), a tail point
      {1e-10, -6.361340902404056},
  };
  for (const auto& t : table) EXPECT_TRUE(Near(InvNormal01(t.p), t.z, 1e-13, 1e-15)) << "p=" << t.p;
  // Round trips through the C library's erfc across the centre and both tails, down to 1e-300.
  for (double p = 1e-300; p < 0.5; p *= 1.7) {
    const double z = InvNormal01(p);
    EXPECT_TRUE(Near(0.5 * std::erfc(-z / std::sqrt(2.0)), p, 1e-12)) << "p=" << p;
    // Symmetry, where 1 − p still carries p to about 1e-6.
    if (p > 1e-10) {
      EXPECT_TRUE(Near(InvNormal01(1 - p), -z, 1e-6, 1e-12)) << "p=" << p;
    }
  }
}

TEST(InvNormal01, RejectsProbabilitiesOutsideTheOpenUnitInterval) {
  for (double p : {0.0, 1.0, -0.1, 1.5, std::nan("")})
    ExpectStatError([p] { InvNormal01(p); }, TStatErrorKind::sekInvalidArgument,
                    "InvCummNormal01: Invalid argument");
}

TEST(PolyEval, EvaluatesHighestPowerFirst) {
  const double c[] = {2, -3, 0, 5};  // 2x³ − 3x² + 5
  EXPECT_EQ(PolyEval(2.0, c, 4), 16 - 12 + 5);
  EXPECT_EQ(PolyEval(-1.0, std::span<const double>(c)), -2 - 3 + 5);
  EXPECT_EQ(PolyEval(3.0, c, 1), 2);
  EXPECT_EQ(PolyEval(3.0, c, 0), 0);
  ExpectStatError([&] { PolyEval(1.0, c, -1); }, TStatErrorKind::sekInvalidArgument,
                  "PolyEval: Invalid number of coefficients");
}

}  // namespace
}  // namespace quorix
