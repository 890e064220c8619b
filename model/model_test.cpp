#include "model/model.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <utility>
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

TEST(LawSetupTest, WorkedParameters) {
  // Lognormal, NK 0.5: sigma = sqrt(ln(1 + NK^2)) = sqrt(ln 1.25), and the
  // multiplier exp(-sigma^2 / 2) = 1 / sqrt(1.25) that gives the law mean 1.
  const LAWPAR lognormal = set_up(2, 0.5);
  EXPECT_NEAR(lognormal.BNL, 0.47238072707743883, 1e-15);
  EXPECT_NEAR(lognormal.ANL, 0.8944271909999159, 1e-15);

  // Uniform, NK 0.2: 1 -+ sqrt(3) NK.
  const LAWPAR uniform = set_up(4, 0.2);
  EXPECT_NEAR(uniform.CR, 0.6535898384862245, 1e-15);
  EXPECT_NEAR(uniform.DR, 1.3464101615137753, 1e-15);

  // Weibull: the scale is 1 / LOMA; NK 1 gives shape 1, the exponential
  // law, whose coefficient of variation is 1.
  EXPECT_EQ(set_up(3, 1, 4).DR, 0.25);
  EXPECT_NEAR(set_up(3, 0.3, 0.9).DR, 1.1111111111111112, 1e-15);
  EXPECT_EQ(set_up(3, 1, 1).CR, 1.0);
}

TEST(LawSetupTest, LognormalAndUniformHaveMeanOneAndCoefficientOfVariationNK) {
  for (double NK : {0.05, 0.3, 0.5, 1.0, 2.0}) {
    // ANL exp(-BNL F) with F standard normal: mean ANL exp(BNL^2 / 2),
    // coefficient of variation sqrt(exp(BNL^2) - 1).
    const LAWPAR lognormal = set_up(2, NK);
    const double s2 = lognormal.BNL * lognormal.BNL;
    EXPECT_NEAR(lognormal.ANL * std::exp(s2 / 2), 1, 1e-15) << NK;
    EXPECT_NEAR(std::sqrt(std::expm1(s2)), NK, 1e-12 * NK) << NK;
    // Uniform on [CR, DR]: mean (CR + DR) / 2, standard deviation (DR - CR) / sqrt 12.
    const LAWPAR uniform = set_up(4, NK);
    EXPECT_NEAR((uniform.CR + uniform.DR) / 2, 1, 1e-15) << NK;
    EXPECT_NEAR((uniform.DR - uniform.CR) / std::sqrt(12.0), NK, 1e-15) << NK;
  }
}

TEST(LawSetupTest, WeibullShapeGivesACoefficientOfVariationCloseToNK) {
  // The Weibull law of shape k has, whatever its scale, the coefficient of
  // variation sqrt(Gamma(1 + 2/k) / Gamma(1 + 1/k)^2 - 1). The shape is an
  // empirical fit to it in two pieces, within 5% of NK from 0.05 to 1 (4%
  // just above the branch point, at 0.23).
  for (double NK : {0.05, 0.1, 0.2, 0.229999, 0.23, 0.3, 0.5, 0.7, 0.9, 1.0}) {
    const double k = set_up(3, NK, 1).CR;
    const double cv = std::sqrt(std::tgamma(1 + 2 / k) / std::pow(std::tgamma(1 + 1 / k), 2) - 1);
    EXPECT_NEAR(cv, NK, 0.05 * NK) << NK;
  }
  // The pieces do not meet: at 0.23 the second takes over, and the shape
  // jumps from 4.997 to 5.208. Which piece holds at 0.23 itself changes the
  // results of a study there.
  EXPECT_GT(set_up(3, 0.23, 1).CR - set_up(3, 0.229999, 1).CR, 0.2);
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

// The distribution functions of the four laws, written from the definition
// of each draw rather than from the model's code.

// The sum S of twelve independent uniforms on [0, 1) follows the Irwin-Hall
// law: P(S <= s) = (1/12!) sum over k = 0..floor(s) of (-1)^k C(12, k) (s - k)^12.
// The law is symmetric about 6; taking the lower half keeps the alternating
// sum short, so it loses no accuracy to cancellation.
double irwin_hall_12_cdf(double s) {
  if (s <= 0) return 0;
  if (s >= 12) return 1;
  if (s > 6) return 1 - irwin_hall_12_cdf(12 - s);
  double sum = 0;
  double binomial = 1;  // C(12, k)
  for (int k = 0; k <= static_cast<int>(std::floor(s)); ++k) {
    sum += (k % 2 == 0 ? 1 : -1) * binomial * std::pow(s - k, 12);
    binomial = binomial * (12 - k) / (k + 1);
  }
  return sum / 479001600.0;  // 12!
}

// Law 1: the rate is 1 + NK F with F = S - 6.
double normal_rate_cdf(double x, double NK, double /*unused*/) { return irwin_hall_12_cdf((x - 1) / NK + 6); }

// Law 2: the rate is m exp(-sigma F); it is at most x when F is at least
// -ln(x / m) / sigma.
double lognormal_rate_cdf(double x, double sigma, double m) {
  if (x <= 0) return 0;
  return 1 - irwin_hall_12_cdf(6 - std::log(x / m) / sigma);
}

// Law 3: the Weibull law of the given shape and scale.
double weibull_rate_cdf(double x, double shape, double scale) {
  if (x <= 0) return 0;
  return 1 - std::exp(-std::pow(x / scale, shape));
}

// Law 4: the uniform law on [lower, upper].
double uniform_rate_cdf(double x, double lower, double upper) {
  return std::clamp((x - lower) / (upper - lower), 0.0, 1.0);
}

TEST(LawDrawTest, IrwinHallDistributionFunction) {
  // The values the shape test below relies on, checked against facts about
  // the law: it is 1/12! at 1, (2^12 - 12)/12! at 2, a half at the centre,
  // symmetric, and within 0.0024 of the standard normal once centred (its
  // variance is 1; the largest gap, from its lighter tails, is 0.00234).
  EXPECT_DOUBLE_EQ(irwin_hall_12_cdf(1), 1 / 479001600.0);
  EXPECT_DOUBLE_EQ(irwin_hall_12_cdf(2), 4084 / 479001600.0);
  EXPECT_DOUBLE_EQ(irwin_hall_12_cdf(6), 0.5);
  EXPECT_DOUBLE_EQ(irwin_hall_12_cdf(11), 1 - 1 / 479001600.0);
  double largest_gap = 0;
  for (double z = -6; z <= 6; z += 0.01) {
    EXPECT_NEAR(irwin_hall_12_cdf(6 + z) + irwin_hall_12_cdf(6 - z), 1, 1e-12) << "z " << z;
    largest_gap = std::max(largest_gap, std::abs(irwin_hall_12_cdf(6 + z) - 0.5 * std::erfc(-z / std::sqrt(2.0))));
  }
  EXPECT_GT(largest_gap, 0.0022);
  EXPECT_LT(largest_gap, 0.0024);
}

struct ShapeCase {
  int law;
  double NK;
  double LOMA;
  // The law's distribution function with its two parameters, typed by hand
  // from their closed forms.
  double (*cdf)(double x, double a, double b);
  double a;
  double b;
};

// The Kolmogorov-Smirnov distance between the sample and the distribution
// function: the largest gap between the sample's step function and F.
double ks_distance(std::vector<double> sample, double (*cdf)(double, double, double), double a, double b) {
  std::sort(sample.begin(), sample.end());
  const double n = static_cast<double>(sample.size());
  double D = 0;
  for (std::size_t i = 0; i < sample.size(); ++i) {
    const double F = cdf(sample[i], a, b);
    D = std::max({D, (i + 1) / n - F, F - i / n});
  }
  return D;
}

TEST(LawDrawTest, ShapeFromAFixedKey) {
  // The moments above leave the form of each law open; this compares the
  // whole distribution of the rates drawn with the law's distribution
  // function. Laws 1 and 2 are compared with the exact law of their sum of
  // twelve uniforms, not with the normal law it approximates, so the test
  // has no approximation error to allow for.
  //
  // One-sample Kolmogorov-Smirnov test at a false-alarm rate of 0.001: the
  // critical distance is sqrt(ln(2 / 0.001) / 2) / sqrt(n) = 1.9495 / sqrt(n),
  // 0.00616 for n = 100000. All cases draw from the same key, and each law's
  // rate is a monotone function of the same sums (laws 1, 2) or the same
  // uniforms (laws 3, 4), so a correct model gives one distance for laws 1
  // and 2 and one for laws 3 and 4: two tests, false alarm at most 0.002 for
  // a given key, and the key is fixed, so the outcome never changes from run
  // to run. n is this large so that a sum of eleven uniforms (distance about
  // 0.011) fails; a Weibull shape 10% off gives about 0.025.
  const ShapeCase cases[] = {
      {1, 0.2, 0, normal_rate_cdf, 0.2, 0},
      {1, 0.5, 0, normal_rate_cdf, 0.5, 0},
      // sigma = sqrt(ln(1 + NK^2)), m = exp(-sigma^2 / 2) = 1 / sqrt(1 + NK^2): mean 1, CV NK.
      {2, 0.3, 0, lognormal_rate_cdf, 0.29356037920852385, 0.9578262852211514},
      {2, 0.5, 0, lognormal_rate_cdf, 0.47238072707743883, 0.8944271909999159},
      // Shape 1.037 NK^-1.07 below NK 0.23, 0.953 / (NK - 0.047) from it on; scale 1 / LOMA.
      {3, 0.1, 1, weibull_rate_cdf, 12.183687644722921, 1},
      {3, 0.3, 0.9, weibull_rate_cdf, 3.766798418972332, 1.1111111111111112},
      {3, 1, 0.9, weibull_rate_cdf, 1, 1.1111111111111112},
      // 1 -+ sqrt(3) NK: mean 1, CV NK.
      {4, 0.2, 0, uniform_rate_cdf, 0.6535898384862245, 1.3464101615137753},
      {4, 0.5, 0, uniform_rate_cdf, 0.1339745962155614, 1.8660254037844386},
  };
  const std::size_t n = 100000;
  const double critical = 1.9494746035204051 / std::sqrt(static_cast<double>(n));
  for (const ShapeCase& c : cases) {
    const LAWPAR lawpar = set_up(c.law, c.NK, c.LOMA);
    UniformSource source(20240917);
    double CCA = 0;
    std::vector<double> sample(n);
    for (double& ALFA : sample) ALFA = DRAWRATE(static_cast<std::int16_t>(c.law), c.NK, lawpar, source, CCA);
    const double D = ks_distance(std::move(sample), c.cdf, c.a, c.b);
    EXPECT_LT(D, critical) << "law " << c.law << " NK " << c.NK << " LOMA " << c.LOMA;
  }
}

}  // namespace
}  // namespace cbmsim
