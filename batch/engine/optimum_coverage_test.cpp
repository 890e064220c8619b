// How often the 95% interval of a search's optimal periodicity holds the
// optimum of a far larger run, for studies of every variant: a sharp and a
// flat optimum, an optimum past DS, and one close inside DS with the search
// kept within NN..DS.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "batch/engine/optimize.hpp"
#include "batch/testing/sample_studies.hpp"

namespace cbmsim {
namespace {

/// examples/variant1-normal.study as variant 2.
STUDY variant2_study() {
  STUDY s = example_study("variant1-normal.study");
  s.VV = 2;
  return s;
}

/// examples/variant3-weibull.study with DS just past its highest KTI1.
STUDY variant3_short_study() {
  STUDY s = example_study("variant3-weibull.study");
  s.DS = 0.207;
  return s;
}

/// One study and indicator, and the optimum of the far larger run
/// (CoverageReference below: its quartic on a grid of 31 periodicities at
/// 2^24 replications each, in four runs of other seeds; the reference's own
/// standard error is under a fifth of a search's).
struct Case {
  const char* name;
  STUDY (*study)();
  OptimumOf indicator;
  bool fixed_range;
  double optimum;  ///< the reference
  double centre;   ///< where the reference's grid is centred
};

const Case kCases[] = {
    {"variant 1, KTI1, sharp", [] { return example_study("variant1-normal.study"); }, OptimumOf::KTI1, false, 0.11228,
     0.112},
    {"variant 2, TREL, past DS", variant2_study, OptimumOf::TREL, false, 0.78839, 0.79},
    {"variant 3, KTI1", [] { return example_study("variant3-weibull.study"); }, OptimumOf::KTI1, false, 0.19793, 0.2},
    {"variant 3, TREL, flat", [] { return example_study("variant3-weibull.study"); }, OptimumOf::TREL, false, 0.30418,
     0.31},
    {"variant 4, KTI1, flat", [] { return example_study("variant4-lognormal.study"); }, OptimumOf::KTI1, false, 0.39534,
     0.395},
    {"variant 3, KTI1, close inside DS, within NN..DS", variant3_short_study, OptimumOf::KTI1, true, 0.19793, 0.2},
};

struct Coverage {
  int runs = 0;
  int estimated = 0;  ///< runs that found an optimum with an interval
  int covered = 0;
  int below = 0;          ///< the reference below the interval
  double half_width = 0;  ///< mean relative half-width
};

/// Searches of seeds 1 .. runs, each on one thread of its own.
Coverage measure(const Case& c, int runs, double precision) {
  OptimizeRequest request;
  request.slices = {c.study()};
  request.indicator = c.indicator;
  request.fixed_range = c.fixed_range;
  request.precision = precision;
  request.replications = 100000000;
  Coverage coverage;
  coverage.runs = runs;
  std::mutex mutex;
  std::atomic<int> next{1};
  std::vector<std::thread> pool;
  const int threads = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      RunControl control;
      control.threads = 1;
      ThreadRunner runner(control);
      OptimizeRequest mine = request;
      for (int seed = next++; seed <= runs; seed = next++) {
        mine.seed = static_cast<std::uint64_t>(seed);
        const StudyResult result = run_optimize(mine, runner);
        const Optimum& o = *result.slices.front().optimum;
        const std::lock_guard<std::mutex> lock(mutex);
        if (o.state != OptimumState::found || !std::isfinite(o.HT_lo)) continue;
        ++coverage.estimated;
        coverage.covered += o.HT_lo <= c.optimum && c.optimum <= o.HT_hi;
        coverage.below += c.optimum < o.HT_lo;
        coverage.half_width += relative_half_width(o.HT, o.HT_lo, o.HT_hi);
      }
    });
  }
  for (std::thread& thread : pool) thread.join();
  if (coverage.estimated > 0) coverage.half_width /= coverage.estimated;
  return coverage;
}

void print(const Case& c, const Coverage& coverage) {
  std::printf("  %-50s %3d/%3d estimated, covered %5.1f%% (reference below %d, above %d), mean half-width %.4f\n",
              c.name, coverage.estimated, coverage.runs, 100.0 * coverage.covered / std::max(1, coverage.estimated),
              coverage.below, coverage.estimated - coverage.covered - coverage.below, coverage.half_width);
}

TEST(OptimumCoverage, HoldsForEveryVariantAFlatOptimumAndOneNearAnEnd) {
  // 50 searches a case at the default precision: a 95% interval's coverage
  // over 50 runs has a binomial sd of 3.1%, over all 300 of 1.3%. Every
  // search must find its optimum; all together must cover at least 92%
  // (2.4 sd below 95%), and each case at least 40 times (80%: a case whose
  // true coverage were 90% would fall below it once in a hundred seed
  // sets). The long report below holds each case to 90% at 400 runs.
  constexpr int kRuns = 50;
  int covered = 0, runs = 0;
  for (const Case& c : kCases) {
    const Coverage coverage = measure(c, kRuns, 0.05);
    print(c, coverage);
    EXPECT_EQ(coverage.estimated, kRuns) << c.name;
    EXPECT_GE(coverage.covered, 40) << c.name;
    // The default precision asks for a relative half-width of 5% at most.
    EXPECT_LE(coverage.half_width, 0.05) << c.name;
    covered += coverage.covered;
    runs += coverage.runs;
  }
  EXPECT_GE(covered, 0.92 * runs);
}

// The figures quoted for the search: 400 runs a case (CBMSIM_OPTIMUM_RUNS),
// at the precision CBMSIM_OPTIMUM_PRECISION (default 0.05), each case
// asserted at 90% at least. Too long for every build, hence disabled.
// Measured at 0.05 and 400 runs (binomial sd 1.1%): 95.2%, 96.8%, 94.8%,
// 94.2%, 97.5% and 92.0% in the order of the cases; at 0.01 and 100 runs
// (sd 2.2%): 97%, 96%, 93%, 92%, 96% and 89%. The last case, an optimum
// 4.4% inside DS with the window held at DS, misses mostly low: the window
// lies to one side of the optimum, where the curve's terms past the cubic
// pull the fitted optimum down, and the finer the precision, the more that
// pull counts beside the interval.
TEST(OptimumCoverageReport, DISABLED_LongRunsHoldNinetyPercent) {
  const char* env = std::getenv("CBMSIM_OPTIMUM_RUNS");
  const int runs = env != nullptr ? std::atoi(env) : 400;
  const char* penv = std::getenv("CBMSIM_OPTIMUM_PRECISION");
  const double precision = penv != nullptr ? std::atof(penv) : 0.05;
  for (const Case& c : kCases) {
    const Coverage coverage = measure(c, runs, precision);
    print(c, coverage);
    EXPECT_GE(coverage.covered, 0.90 * coverage.estimated) << c.name;
  }
}

/// The stationary point nearest 0 of the least-squares polynomial of degree
/// `degree` through (x, y), by Newton's method from the quadratic's vertex.
double stationary_point(const std::vector<double>& x, const std::vector<double>& y, int degree) {
  const int m = degree + 1;
  std::vector<std::vector<double>> A(m, std::vector<double>(m + 1, 0));
  for (std::size_t i = 0; i < x.size(); ++i) {
    for (int a = 0; a < m; ++a) {
      for (int b = 0; b < m; ++b) A[a][b] += std::pow(x[i], a + b);
      A[a][m] += std::pow(x[i], a) * y[i];
    }
  }
  for (int c = 0; c < m; ++c) {
    int pivot = c;
    for (int r = c + 1; r < m; ++r) {
      if (std::fabs(A[r][c]) > std::fabs(A[pivot][c])) pivot = r;
    }
    std::swap(A[c], A[pivot]);
    for (int r = 0; r < m; ++r) {
      if (r == c) continue;
      const double f = A[r][c] / A[c][c];
      for (int k = c; k <= m; ++k) A[r][k] -= f * A[c][k];
    }
  }
  std::vector<double> p(m);
  for (int c = 0; c < m; ++c) p[c] = A[c][m] / A[c][c];
  double t = -p[1] / (2 * p[2]);
  for (int iteration = 0; iteration < 50; ++iteration) {
    double d1 = 0, d2 = 0;
    for (int k = 1; k < m; ++k) d1 += k * p[k] * std::pow(t, k - 1);
    for (int k = 2; k < m; ++k) d2 += k * (k - 1) * p[k] * std::pow(t, k - 2);
    t -= d1 / d2;
  }
  return t;
}

// The references of the cases above: a grid of 31 periodicities in equal
// ratios over ln(HT / centre) in [-0.3, 0.3], four plain runs of 2^22
// replications each with seeds of their own, and in each the stationary
// point of a quartic in ln(HT / centre) over [-0.2, 0.2]; the reference is
// their mean, its standard error their spread over 2. Several minutes on all
// cores, hence disabled.
TEST(OptimumCoverageReference, DISABLED_OptimaOfFarLargerRuns) {
  for (const Case& c : kCases) {
    std::vector<double> HT, x;
    for (int i = 0; i <= 30; ++i) {
      x.push_back(-0.3 + 0.02 * i);
      HT.push_back(c.centre * std::exp(x.back()));
    }
    std::vector<double> optima;
    for (const std::uint64_t seed : {1000000007u, 1000000009u, 1000000021u, 1000000033u}) {
      EngineRequest request;
      request.slices = {c.study()};
      request.periodicities = HT;
      request.seed = seed;
      request.replications = std::uint64_t{1} << 22;
      request.compare = false;
      RunControl control;
      control.threads = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
      ThreadRunner runner(control);
      const StudyResult result = run_engine(request, runner);
      std::vector<double> xs, ys;
      for (std::size_t i = 0; i < HT.size(); ++i) {
        if (std::fabs(x[i]) > 0.2 + 1e-9) continue;
        xs.push_back(x[i]);
        ys.push_back(result.slices.front().points[i].value.*optimum_member(c.indicator));
      }
      optima.push_back(c.centre * std::exp(stationary_point(xs, ys, 4)));
    }
    double mean = 0, spread = 0;
    for (const double o : optima) mean += o / static_cast<double>(optima.size());
    for (const double o : optima) spread += (o - mean) * (o - mean) / static_cast<double>(optima.size() - 1);
    std::printf("  %-50s reference %.5f, standard error %.5f\n", c.name, mean, std::sqrt(spread) / 2);
    EXPECT_NEAR(mean, c.optimum, 3 * std::sqrt(spread) / 2 + 0.001 * c.optimum) << c.name;
  }
}

}  // namespace
}  // namespace cbmsim
