#include "batch/stats/optimum.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "batch/testing/sample_studies.hpp"

namespace cbmsim {
namespace {

TEST(PeriodicityRange, IsWhatTheStudysChecksAccept) {
  // The range is judged against the study's own checks: a study with NN =
  // DS at either end is accepted, and one a millionth past it refused.
  STUDY weibull = example_study("variant3-weibull.study");
  STUDY weibull_slow = weibull;
  weibull_slow.LOMA = 4;  // a slower mean rate: the limits in mean lives move up
  STUDY reduced = example_study("variant4-lognormal.study");
  reduced.UM = 50;
  const struct {
    const char* name;
    STUDY study;
  } cases[] = {
      {"variant 1", example_study("variant1-normal.study")},
      {"variant 3, Weibull", weibull},
      {"variant 3, slow Weibull", weibull_slow},
      {"variant 4, UM 50", reduced},
  };
  for (const auto& c : cases) {
    const auto [lo, hi] = periodicity_range(c.study);
    for (const auto& [h, accepted] : {std::pair{lo, true}, std::pair{hi, true}, std::pair{lo * (1 - 1e-6), false},
                                      std::pair{hi * (1 + 1e-6), false}}) {
      STUDY s = c.study;
      s.NN = s.DS = h;
      EXPECT_EQ(!check_study(s).has_value(), accepted) << c.name << " at " << h;
    }
  }
  // The limits themselves, where they are plain: 1E-4 and 1000 mean lives,
  // and UM times the least under variant 4.
  EXPECT_NEAR(periodicity_range(cases[0].study).first, 1e-4, 1e-4 * 1e-9);
  EXPECT_NEAR(periodicity_range(cases[0].study).second, 1e3, 1e3 * 1e-9);
  EXPECT_NEAR(periodicity_range(reduced).first, 50e-4, 50e-4 * 1e-9);
}

TEST(GroupedSums, HoldEveryBlockOnceInAtMostTheMostGroups) {
  GroupedSums grouped;
  POINTSUMS total;
  double replications = 0;
  for (int b = 0; b < 1500; ++b) {
    POINTSUMS block;
    block.MAN = b;
    block.REP = 1;
    block.KON = 0.5 * b;
    const double count = b == 1499 ? 100 : 4096;
    grouped.add_block(block, count);
    total.MAN += block.MAN;
    total.KON += block.KON;
    replications += count;
  }
  // 1500 blocks in groups of 4 (the first power of two that leaves at most
  // 512 groups): 375 groups.
  EXPECT_EQ(grouped.blocks_per_group, 4u);
  ASSERT_EQ(grouped.groups.size(), 375u);
  std::int64_t MAN = 0, REP = 0;
  double counted = 0;
  for (std::size_t g = 0; g < grouped.groups.size(); ++g) {
    MAN += grouped.groups[g].MAN;
    REP += grouped.groups[g].REP;
    counted += grouped.counts[g];
  }
  EXPECT_EQ(MAN, total.MAN);
  EXPECT_EQ(REP, 1500);
  EXPECT_EQ(counted, replications);
  // Group 10 is blocks 40 to 43.
  EXPECT_EQ(grouped.groups[10].MAN, 40 + 41 + 42 + 43);
  EXPECT_EQ(grouped.counts.back(), 3 * 4096 + 100);
}

/// A study whose KTI1 is 1 / (1 + KO) at a point where every cycle ends in
/// planned maintenance after one unit of time (TKON 1, TMN 0); its TREL,
/// (TRTO + TRKON KO) / (1 + KO) with TRTO 2 and TRKON 1, is then 1 + KTI1.
STUDY unit_study() {
  STUDY s = example_study("variant1-normal.study");
  s.TKON = 1;
  s.TMN = 0;
  s.TRKON = 1;
  s.TRTO = 2;
  return s;
}

/// A point at HT whose KTI1 is `kti1`, over `groups` groups of 4096
/// replications that all hold the same shares: the jackknife sees no spread.
WindowPoint exact_point(double HT, double kti1, int groups) {
  const double n = 4096.0 * groups;
  WindowPoint p;
  p.HT = HT;
  POINTSUMS sums;
  sums.MAN = static_cast<std::int64_t>(n);
  sums.TTT = n;
  sums.KON = n * (1 / kti1 - 1);
  p.estimate.value = point_indicators(sum_values(sums), n, HT, unit_study());
  p.estimate.sums = sums;
  p.estimate.moments.n = n;
  for (int g = 0; g < groups; ++g) {
    POINTSUMS part;
    part.MAN = 4096;
    part.TTT = 4096;
    part.KON = sums.KON / groups;
    p.groups.add_block(part, 4096);
  }
  return p;
}

/// The nine points of a window from `from` to `to` in equal ratios, KTI1 a
/// function of d = ln(HT / 0.2).
std::vector<WindowPoint> window_of(double from, double to, double (*kti1)(double d)) {
  std::vector<WindowPoint> window;
  for (int i = 0; i < 9; ++i) {
    const double HT = from * std::pow(to / from, i / 8.0);
    window.push_back(exact_point(HT, kti1(std::log(HT / 0.2)), 16));
  }
  return window;
}

double peak(double d) { return 0.8 - 0.1 * d * d + 0.05 * d * d * d; }
double valley(double d) { return 0.8 + 0.1 * d * d - 0.05 * d * d * d; }
double rise(double d) { return 0.8 + 0.05 * d; }

TEST(FitWindow, FindsTheOptimumOfACubicInTheLogarithm) {
  // A peak of KTI1 (its other stationary point, d = 4/3, far outside) is the
  // highest KTI1 at HT = 0.2, where TREL = 1.8; a valley of KTI1 is the
  // lowest TREL there, 1.8, where KTI1 = 0.8. The fitted cubic is the curve
  // itself, in the window's middle or off it.
  const struct {
    double from, to;
    double (*kti1)(double);
    OptimumOf indicator;
    double value, other;
  } cases[] = {
      {0.16, 0.25, peak, OptimumOf::KTI1, 0.8, 1.8},  {0.18, 0.3, peak, OptimumOf::KTI1, 0.8, 1.8},
      {0.12, 0.21, peak, OptimumOf::KTI1, 0.8, 1.8},  {0.16, 0.25, valley, OptimumOf::TREL, 1.8, 0.8},
      {0.18, 0.3, valley, OptimumOf::TREL, 1.8, 0.8},
  };
  for (const auto& c : cases) {
    const WindowFit fit = fit_window(window_of(c.from, c.to, c.kti1), unit_study(), c.indicator);
    ASSERT_TRUE(fit.found) << c.from;
    EXPECT_NEAR(fit.HT, 0.2, 1e-9) << c.from;
    EXPECT_NEAR(fit.value, c.value, 1e-9) << c.from;
    EXPECT_NEAR(fit.other, c.other, 1e-9) << c.from;
    // Every group holds the same shares: the intervals are the points themselves.
    EXPECT_NEAR(fit.HT_lo, 0.2, 1e-9) << c.from;
    EXPECT_NEAR(fit.HT_hi, 0.2, 1e-9) << c.from;
    EXPECT_NEAR(fit.value_hi - fit.value_lo, 0, 1e-9) << c.from;
    const double middle = std::log(std::sqrt(c.from * c.to)), half = std::log(c.to / c.from) / 2;
    EXPECT_NEAR(fit.place, (std::log(0.2) - middle) / half, 1e-9) << c.from;
  }
}

TEST(FitWindow, FindsNoOptimumOnARiseOrTheWrongWay) {
  const struct {
    const char* name;
    double (*kti1)(double);
    OptimumOf indicator;
  } cases[] = {
      {"KTI1 rising", rise, OptimumOf::KTI1},
      {"TREL rising", rise, OptimumOf::TREL},
      {"KTI1 in a valley", valley, OptimumOf::KTI1},
      {"TREL on a peak", peak, OptimumOf::TREL},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(fit_window(window_of(0.16, 0.25, c.kti1), unit_study(), c.indicator).found) << c.name;
  }
}

TEST(PointDifference, IsExactWhereEveryGroupHoldsTheSameShares) {
  const WindowPoint a = exact_point(0.1, 0.8, 16), b = exact_point(0.2, 0.75, 16);
  const Difference d = point_difference(a, b, unit_study(), OptimumOf::KTI1);
  EXPECT_NEAR(d.value, 0.05, 1e-12);
  EXPECT_NEAR(d.se, 0, 1e-12);
  // One group has nothing to leave out.
  EXPECT_TRUE(std::isnan(
      point_difference(exact_point(0.1, 0.8, 1), exact_point(0.2, 0.75, 1), unit_study(), OptimumOf::KTI1).se));
}

}  // namespace
}  // namespace cbmsim
