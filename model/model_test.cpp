#include "model/model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "model/scripted_source.hpp"

namespace cbmsim {
namespace {

LAWPAR set_up(std::int16_t ZZZZ, double NK, double LOMA = 0) {
  LAWPAR lawpar;
  LAWSETUP(ZZZZ, NK, LOMA, lawpar);
  return lawpar;
}

TEST(UniformSourceTest, ReferenceOutputsFromKeyZero) {
  UniformSource source(0);
  EXPECT_EQ(source.next(), 0xdaac60e1ed6a4f9bULL);
  EXPECT_EQ(source.next(), 0x3156a1da0dc08435ULL);
  EXPECT_EQ(source.next(), 0xf9ba3e3285d046abULL);
}

TEST(UniformSourceTest, UniformIsTheTop53BitsAndReseedingRestarts) {
  UniformSource source(0);
  // 0xdaac60e1ed6a4f9b >> 11 = 0x1b558c1c3dad49, scaled by 2^-53.
  EXPECT_EQ(source.uniform(), 0x1b558c1c3dad49 * 0x1.0p-53);
  source.seed(0);
  EXPECT_EQ(source.next(), 0xdaac60e1ed6a4f9bULL);
  UniformSource other(1);
  EXPECT_NE(other.next(), 0xdaac60e1ed6a4f9bULL);
}

TEST(LawSetupTest, DerivedParameters) {
  const LAWPAR lognormal = set_up(2, 0.5);
  EXPECT_NEAR(lognormal.BNL, 0.47238072707743883, 1e-15);  // sqrt(ln 1.25)
  EXPECT_NEAR(lognormal.ANL, 0.8944271909999159, 1e-15);   // 1 / sqrt(1.25)

  const LAWPAR uniform = set_up(4, 0.2);
  EXPECT_NEAR(uniform.CR, 0.6535898384862245, 1e-15);  // 1 - 0.2 sqrt 3
  EXPECT_NEAR(uniform.DR, 1.3464101615137753, 1e-15);  // 1 + 0.2 sqrt 3

  // The Weibull shape: 1.037 NK^-1.07 below 0.23, 0.953 / (NK - 0.047) from it on.
  EXPECT_NEAR(set_up(3, 0.1, 1).CR, 12.183687644722921, 1e-12);
  EXPECT_NEAR(set_up(3, 0.23, 1).CR, 5.2076502732240435, 1e-12);
  EXPECT_NEAR(set_up(3, 0.229999, 1).CR, 5.0, 0.01);
  EXPECT_EQ(set_up(3, 1, 1).CR, 1.0);
  EXPECT_EQ(set_up(3, 1, 4).DR, 0.25);

  // Law 1 derives nothing: the fields keep whatever they held.
  LAWPAR untouched{7, 7, 7, 7};
  LAWSETUP(1, 0.3, 0, untouched);
  EXPECT_EQ(untouched.BNL, 7);
  EXPECT_EQ(untouched.ANL, 7);
  EXPECT_EQ(untouched.CR, 7);
  EXPECT_EQ(untouched.DR, 7);
}

TEST(LawDrawTest, NormalAndLognormalTakeTwelveUniformsAndLeaveTheTwelfth) {
  // Eleven uniforms 0.75 and a twelfth 0.625: F = 11 x 0.25 + 0.125 = 2.875.
  std::vector<double> script(11, 0.75);
  script.push_back(0.625);
  script.push_back(0.125);  // belongs to the next draw

  ScriptedSource normal_source{script};
  double CCA = -1;
  EXPECT_EQ(DRAWRATE<1>(0.5, set_up(1, 0.5), normal_source, CCA), 2.4375);
  EXPECT_EQ(normal_source.taken, 12u);
  EXPECT_EQ(CCA, 0.625);

  ScriptedSource lognormal_source{script};
  CCA = -1;
  // exp(-sqrt(ln 1.25) x 2.875) / sqrt(1.25)
  EXPECT_NEAR(DRAWRATE<2>(0.5, set_up(2, 0.5), lognormal_source, CCA), 0.23000220894307338, 1e-15);
  EXPECT_EQ(lognormal_source.taken, 12u);
  EXPECT_EQ(CCA, 0.625);
}

TEST(LawDrawTest, WeibullAndUniformTakeOneUniformAndLeaveTheDeviationAlone) {
  double CCA = 0.375;
  ScriptedSource uniform_source{{0.25, 0.5}};
  // CR + (DR - CR) / 4 = 1 - 0.1 sqrt 3
  EXPECT_NEAR(DRAWRATE<4>(0.2, set_up(4, 0.2), uniform_source, CCA), 0.8267949192431123, 1e-15);
  EXPECT_EQ(uniform_source.taken, 1u);

  // NK 1 gives shape 1, an exponential law: -ln(0.5) / LOMA.
  ScriptedSource weibull_source{{0.5, 0.5}};
  EXPECT_NEAR(DRAWRATE<3>(1, set_up(3, 1, 2), weibull_source, CCA), 0.34657359027997264, 1e-15);
  EXPECT_EQ(weibull_source.taken, 1u);
  EXPECT_EQ(CCA, 0.375);
}

TEST(LawDrawTest, WeibullDrawsAgainOnAUniformOfExactlyZero) {
  ScriptedSource source{{0.0, 0.0, 0.5, 0.9}};
  double CCA = 0;
  const double ALFA = DRAWRATE<3>(1, set_up(3, 1, 1), source, CCA);
  EXPECT_NEAR(ALFA, 0.6931471805599453, 1e-15);  // ln 2
  EXPECT_EQ(source.taken, 3u);
}

TEST(LawDrawTest, ZeroVariationGivesExactlyOne) {
  for (int law : {1, 2, 4}) {
    const LAWPAR lawpar = set_up(law, 0);
    UniformSource source(42);
    double CCA = 0;
    for (int i = 0; i < 1000; ++i) {
      ASSERT_EQ(DRAWRATE(static_cast<std::int16_t>(law), 0.0, lawpar, source, CCA), 1.0) << "law " << law;
    }
  }
}

struct MomentCase {
  int law;
  double NK;
  double LOMA;
  double mean;  // the law's mean, known independently of the draw
  double cv;    // the law's coefficient of variation
  double tolerance;
};

TEST(LawDrawTest, MomentsFromAFixedKey) {
  const double weibull_shape = 0.953 / (0.5 - 0.047);
  const MomentCase cases[] = {
      {1, 0.3, 0, 1, 0.3, 0.01},
      {1, 0.05, 0, 1, 0.05, 0.005},
      {2, 0.5, 0, 1, 0.5, 0.02},
      {2, 0.2, 0, 1, 0.2, 0.01},
      {4, 0.3, 0, 1, 0.3, 0.01},
      {4, 0.9, 0, 1, 0.9, 0.02},
      // Weibull: mean Gamma(1 + 1/CR) / LOMA; its CV is what the shape rule aims at.
      {3, 0.5, 2, std::tgamma(1 + 1 / weibull_shape) / 2, 0.5, 0.02},
      {3, 1, 0.5, 2, 1, 0.03},
  };
  for (const MomentCase& c : cases) {
    const LAWPAR lawpar = set_up(c.law, c.NK, c.LOMA);
    UniformSource source(20240601);
    double CCA = 0;
    const int n = 200000;
    double sum = 0, sum2 = 0;
    for (int i = 0; i < n; ++i) {
      const double ALFA = DRAWRATE(static_cast<std::int16_t>(c.law), c.NK, lawpar, source, CCA);
      sum += ALFA;
      sum2 += ALFA * ALFA;
    }
    const double mean = sum / n;
    const double sd = std::sqrt(sum2 / n - mean * mean);
    EXPECT_NEAR(mean, c.mean, c.tolerance * c.mean) << "law " << c.law << " NK " << c.NK;
    EXPECT_NEAR(sd / mean, c.cv, c.tolerance * 2) << "law " << c.law << " NK " << c.NK;
  }
}

}  // namespace
}  // namespace cbmsim
