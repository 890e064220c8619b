// How often the 95% intervals of small runs hold the value of a very large
// run, at points where the events an interval rests on are few.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "batch/engine/engine.hpp"
#include "batch/testing/sample_studies.hpp"

namespace cbmsim {
namespace {

/// The indicators that have an interval (HT has none).
std::vector<const IndicatorInfo*> estimated_indicators() {
  std::vector<const IndicatorInfo*> list;
  for (const IndicatorInfo& info : kIndicators) {
    if (info.member != &Indicators::HT) list.push_back(&info);
  }
  return list;
}

/// The fewest expected events among those an indicator's interval rests on,
/// of a run of n replications at the point of the reference `truth`: KO and
/// TRSKON are means over all replications; TOT and TRE means over the
/// failures; TBB and TBE over the planned maintenances; every other
/// indicator has the failure probability in it, whose interval rests on the
/// rarer of the two endings.
double expected_events(const IndicatorInfo& info, const PointEstimate& truth, double n) {
  const double failures = truth.value.RE * n;
  const double maintenances = truth.value.MA * n;
  if (info.member == &Indicators::KO || info.member == &Indicators::TRSKON) return n;
  if (info.rests_on == RestsOn::failures) return failures;
  if (info.member == &Indicators::TBB || info.member == &Indicators::TBE) return maintenances;
  return std::min(failures, maintenances);
}

/// The expected count of what an indicator divides by (all replications,
/// the failures, or the planned maintenances).
double expected_divisor(const IndicatorInfo& info, const PointEstimate& truth, double n) {
  switch (info.rests_on) {
    case RestsOn::failures: return truth.value.RE * n;
    case RestsOn::maintenance: return truth.value.MA * n;
    case RestsOn::replications: break;
  }
  return n;
}

/// Per point and indicator: how many small runs held the reference value.
struct CoverageTable {
  std::vector<PointEstimate> truth;
  std::vector<std::vector<int>> covered;  ///< [point][indicator]
  std::vector<std::vector<int>> above;    ///< the reference value above the upper bound
  int runs = 0;
  double replications = 0;
};

/// `runs` runs of `replications` per point on the grid of `points`, seeds 0
/// to runs - 1, against a reference run of `reference` replications.
CoverageTable measure(const STUDY& study, int points, std::uint64_t replications, int runs, std::uint64_t reference,
                      int threads) {
  CoverageTable table;
  BatchPlan plan;
  plan.points = points;
  plan.threads = threads;
  plan.seed = 1000000007;
  plan.replications = reference;
  table.truth = run_batch(study, plan);
  table.runs = runs;
  table.replications = static_cast<double>(replications);
  const std::vector<const IndicatorInfo*> indicators = estimated_indicators();
  table.covered.assign(static_cast<std::size_t>(points), std::vector<int>(indicators.size(), 0));
  table.above = table.covered;

  LAWPAR lawpar;
  LAWSETUP(study.ZZZZ, study.NK, study.LOMA, lawpar);
  for (int run = 0; run < runs; ++run) {
    for (int p = 0; p < points; ++p) {
      const double HT = table.truth[static_cast<std::size_t>(p)].value.HT;
      const BlockSums block = run_block(study, lawpar, HT, static_cast<std::uint64_t>(run), 0, replications);
      const PointEstimate small = estimate_point(p + 1, HT, block.sums, block.moments, study);
      for (std::size_t m = 0; m < indicators.size(); ++m) {
        const double Indicators::*member = indicators[m]->member;
        const double value = table.truth[static_cast<std::size_t>(p)].value.*member;
        // A bound not estimated holds nothing.
        table.covered[static_cast<std::size_t>(p)][m] += small.lo.*member <= value && value <= small.hi.*member;
        table.above[static_cast<std::size_t>(p)][m] += value > small.hi.*member;
      }
    }
  }
  return table;
}

/// One line per indicator: pooled coverage over the points with at least
/// `min_events` expected events, and the worst of those points.
void print(const CoverageTable& table, const char* title, double min_events) {
  const std::vector<const IndicatorInfo*> indicators = estimated_indicators();
  std::printf("%s: %d runs of %.0f replications\n", title, table.runs, table.replications);
  std::printf("  point   HT      failures maintenances\n");
  for (std::size_t p = 0; p < table.truth.size(); ++p) {
    std::printf("  %5zu %7.4f %9.1f %9.1f\n", p + 1, table.truth[p].value.HT,
                table.truth[p].value.RE * table.replications, table.truth[p].value.MA * table.replications);
  }
  for (std::size_t m = 0; m < indicators.size(); ++m) {
    int covered = 0, total = 0;
    double worst = 1;
    std::size_t worst_point = 0;
    std::string all;
    for (std::size_t p = 0; p < table.truth.size(); ++p) {
      const double share = static_cast<double>(table.covered[p][m]) / table.runs;
      char cell[32];
      std::snprintf(cell, sizeof cell, " %5.1f/%.1f", 100 * share, 100.0 * table.above[p][m] / table.runs);
      all += cell;
      if (expected_events(*indicators[m], table.truth[p], table.replications) < min_events) {
        all += "*";
        continue;
      }
      covered += table.covered[p][m];
      total += table.runs;
      if (share < worst) worst = share, worst_point = p + 1;
    }
    std::printf("  %-6s pooled %5.1f%%  worst %5.1f%% (point %zu)  all:%s\n", std::string(indicators[m]->name).c_str(),
                total > 0 ? 100.0 * covered / total : 0.0, 100 * worst, worst_point, all.c_str());
  }
}

/// Variant 1, normal rates, a grid from frequent inspection (failures rare)
/// to rare inspection (planned maintenance rare).
STUDY few_events_study() {
  STUDY s;
  s.VV = 1;
  s.NN = 0.05;
  s.DS = 0.5;
  s.NK = 0.3;
  s.ZZZZ = 1;
  s.AP = 0.8;
  s.TKON = 0.01;
  s.TMN = 0.05;
  s.TVOS = 0.2;
  s.TRKON = 1;
  s.TRTO = 2;
  s.TRREM = 10;
  s.ZAW = 0.2;
  return s;
}

/// Variant 3, Weibull rates (k 0.9).
STUDY weibull_study() { return example_study("variant3-weibull.study"); }

/// Variant 4, lognormal rates.
STUDY lognormal_study() { return example_study("variant4-lognormal.study"); }

/// Asserts the coverage of every indicator: within 90-99% at every point
/// where the events its interval rests on are at least 10 expected, and
/// 93.5-96% pooled over those points; at least 90% wherever what the
/// indicator divides by is at least 10 expected (a probability with fewer
/// expected events of the rarer ending covers more than 99% by the
/// discreteness of its count, so only the lower limit holds there).
void expect_coverage(const CoverageTable& table, const char* title) {
  const std::vector<const IndicatorInfo*> indicators = estimated_indicators();
  for (std::size_t m = 0; m < indicators.size(); ++m) {
    int covered = 0, total = 0;
    for (std::size_t p = 0; p < table.truth.size(); ++p) {
      const double share = static_cast<double>(table.covered[p][m]) / table.runs;
      const PointEstimate& truth = table.truth[p];
      if (expected_divisor(*indicators[m], truth, table.replications) >= 10) {
        EXPECT_GE(share, 0.90) << title << " " << indicators[m]->name << " point " << p + 1;
      }
      if (expected_events(*indicators[m], truth, table.replications) < 10) continue;
      EXPECT_LE(share, 0.99) << title << " " << indicators[m]->name << " point " << p + 1;
      covered += table.covered[p][m];
      total += table.runs;
    }
    if (total == 0) continue;
    const double pooled = static_cast<double>(covered) / total;
    EXPECT_GE(pooled, 0.935) << title << " " << indicators[m]->name;
    EXPECT_LE(pooled, 0.96) << title << " " << indicators[m]->name;
  }
}

TEST(Coverage, HoldsAtPointsWithFewFailuresOrFewMaintenances) {
  // 100 replications a point: from under one failure to some 36 of them.
  STUDY study = few_events_study();
  study.NN = 0.1;
  study.DS = 0.3;
  const CoverageTable table = measure(study, 8, 100, 2000, 400000, 3);
  // The grid spans what the test is for: points where failures are few and
  // points where they are many enough to be asserted.
  EXPECT_LT(table.truth.front().value.RE * 100, 2);
  EXPECT_GT(table.truth.back().value.RE * 100, 30);
  expect_coverage(table, "variant 1");
}

TEST(Coverage, HoldsWithoutFailuresAndForSkewedMaintenance) {
  // Under the lognormal rate of variant 4 failures are all but absent, and
  // the parameter at planned maintenance is skewed.
  const CoverageTable table = measure(lognormal_study(), 8, 100, 2000, 400000, 3);
  EXPECT_LT(table.truth.back().value.RE * 100, 1);
  expect_coverage(table, "variant 4");
}

TEST(Coverage, HoldsForTheTimeAfterInspectionWhoseLongTailIsRare) {
  // Under the Weibull rate of variant 3 a few failures in a hundred come a
  // full interval after the last inspection, the others within a reduced
  // one: a run of 10 to 35 failures often sees none of the long ones.
  const CoverageTable table = measure(weibull_study(), 8, 100, 2000, 400000, 3);
  EXPECT_GT(table.truth.back().value.RE * 100, 30);
  expect_coverage(table, "variant 3");
}

// The long measurement behind the coverage figures quoted in README.md: the
// tests above at other run counts and sample sizes (CBMSIM_COVERAGE_RUNS,
// default 2000; CBMSIM_COVERAGE_N replications, default 200), against a
// reference ten times larger. It prints each table and asserts the same
// bounds as the tests above, whose per-point limits assume some 2000 runs
// or more. Too long for every build, hence disabled.
TEST(CoverageReport, DISABLED_LongRunsHoldTheSameBounds) {
  const char* env = std::getenv("CBMSIM_COVERAGE_RUNS");
  const int runs = env != nullptr ? std::atoi(env) : 2000;
  const char* nenv = std::getenv("CBMSIM_COVERAGE_N");
  const std::uint64_t n = nenv != nullptr ? std::strtoull(nenv, nullptr, 10) : 200;
  STUDY normal = few_events_study();
  normal.NN = 0.1;
  normal.DS = 0.3;
  const struct {
    const char* title;
    STUDY study;
  } cases[] = {
      {"variant 1 normal", normal},
      {"variant 3 Weibull", weibull_study()},
      {"variant 4 lognormal", lognormal_study()},
  };
  for (const auto& c : cases) {
    const CoverageTable table = measure(c.study, 8, n, runs, 4000000, 3);
    print(table, c.title, 10);
    expect_coverage(table, c.title);
  }
}

}  // namespace
}  // namespace cbmsim
