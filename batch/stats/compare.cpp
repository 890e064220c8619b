/*
 * Turns paired replications into a verdict on how far each point lies from the best one. Outcome
 * vectors are centred a run at a time, multiplied pair by pair and merged into running co-moments;
 * `pair_variances` later weighs these with the gradients from `pair_setup` to get the variance of
 * each difference. `decide` then turns differences and variances into intervals and set
 * membership, whether the variances came from pairs or from a second pass. Points are known by
 * their index throughout, so estimates, gradients, variances and pair slots must all keep the same
 * order.
 */
#include "batch/stats/compare.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

#include "batch/stats/quantiles.hpp"

namespace cbmsim {

namespace {

/// The sums in the order of the outcome vector, and the relative step of
/// the central differences: the same as the points' own intervals take.
constexpr std::array<double SumValues::*, kOutcomes> kSumFields = [] {
  // Taken from kSums by position, so component j of a gradient and sum j always mean the same
  // outcome.
  std::array<double SumValues::*, kOutcomes> fields{};
  for (int j = 0; j < kOutcomes; ++j) fields[j] = kSums[j].value;
  return fields;
}();
constexpr double kDifferenceStep = 1e-6;

// One NaN or infinity in a gradient is enough for `decide` to give the comparison up.
bool finite(const OutcomeVector& v) {
  for (double x : v) {
    if (!std::isfinite(x)) return false;
  }
  return true;
}

/// Not estimated.
Comparison unknown() {
  // NaN in the figures and false for membership: a point that could not be compared is not counted
  // among the possible best.
  const double nan = std::nan("");
  return {nan, nan, nan, false};
}

}  // namespace

std::size_t best_point(const std::vector<PointEstimate>& points, double Indicators::*member, bool highest) {
  std::size_t best = kNoPoint;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double value = points[i].value.*member;
    if (!std::isfinite(value)) continue;
    // The first finite value seeds the search, so no sentinel value is needed for either
    // direction.
    if (best == kNoPoint) {
      best = i;
      continue;
    }
    const double held = points[best].value.*member;
    // Strict comparisons keep the earlier point on a tie: for NaN, 3, 5, 5 with `highest` the
    // result is index 2.
    if (highest ? value > held : value < held) best = i;
  }
  return best;
}

// Each outcome's sum is moved up and down in turn while the others, n and HT stay as they are at
// the point, and the indicator formulas are evaluated at both places.
OutcomeVector indicator_gradient(const PointEstimate& point, const STUDY& study, double Indicators::*member) {
  OutcomeVector gradient{};
  const SumValues base = sum_values(point.sums);
  const double n = point.moments.n;
  const double HT = point.value.HT;
  for (int j = 0; j < kOutcomes; ++j) {
    const double variance = point.moments.covariance(j, j);
    // Written as a negation so that a NaN variance is skipped as well as a zero one.
    if (!(variance > 0)) continue;
    const double sum = base.*kSumFields[j];
    // A sum of exactly 0 gives no scale for a relative step and would lead to a division by zero,
    // so the step is then a millionth of a standard deviation in the mean. Otherwise it is
    // relative: with n = 1000 and a sum of 200, delta is 2e-4, the mean moves by 2e-7 each way and
    // the divisor below is 4e-7.
    const double delta = sum != 0 ? kDifferenceStep * std::fabs(sum) : kDifferenceStep * n * std::sqrt(variance);
    SumValues up = base;
    SumValues down = base;
    up.*kSumFields[j] = sum + delta;
    down.*kSumFields[j] = sum - delta;
    const double above = point_indicators(up, n, HT, study).*member;
    const double below = point_indicators(down, n, HT, study).*member;
    // The step in the mean is delta / n.
    gradient[j] = (above - below) / ((2 * delta) / n);
  }
  return gradient;
}

PairSetup pair_setup(const std::vector<PointEstimate>& points, const STUDY& study) {
  PairSetup setup;
  // A larger KTI1 is better but a smaller TREL is; `screened_candidates` repeats these directions
  // and must agree with them.
  setup.best_KTI1 = best_point(points, &Indicators::KTI1, true);
  setup.best_TREL = best_point(points, &Indicators::TREL, false);
  setup.gradient_KTI1.reserve(points.size());
  setup.gradient_TREL.reserve(points.size());
  for (const PointEstimate& point : points) {
    setup.gradient_KTI1.push_back(indicator_gradient(point, study, &Indicators::KTI1));
    setup.gradient_TREL.push_back(indicator_gradient(point, study, &Indicators::TREL));
  }
  return setup;
}

// A linear search, since candidates stand in the order they were added and need not be sorted.
std::size_t Pairing::slot_of(std::size_t point) const {
  const auto at = std::find(candidates.begin(), candidates.end(), point);
  return at != candidates.end() ? static_cast<std::size_t>(at - candidates.begin()) : kNoPoint;
}

// With candidates {3, 7}, point 5 keeps a pair in both slots, point 7 keeps one in slot 0, and
// point 3 keeps none. A point never pairs with itself.
bool Pairing::keeps(std::size_t point, std::size_t slot) const {
  if (candidates[slot] == point) return false;
  const std::size_t own = slot_of(point);
  return own == kNoPoint || own > slot;
}

std::vector<std::size_t> screened_candidates(const std::vector<PointEstimate>& pilot, const PairSetup& setup,
                                             const std::vector<std::array<double, 2>>& variances, double z,
                                             std::size_t most) {
  struct Criterion {
    double Indicators::*member;
    bool highest;
    std::size_t best;
  };
  std::vector<std::size_t> candidates;
  for (const Criterion& c :
       {Criterion{&Indicators::KTI1, true, setup.best_KTI1}, Criterion{&Indicators::TREL, false, setup.best_TREL}}) {
    if (c.best == kNoPoint) return {};
    // Column of `variances` for this criterion: 0 for KTI1, 1 for TREL.
    const std::size_t k = c.highest ? 0 : 1;
    std::size_t kept = 0;
    for (std::size_t p = 0; p < pilot.size(); ++p) {
      const double value = pilot[p].value.*c.member;
      if (!std::isfinite(value)) continue;
      const double diff = value - pilot[c.best].value.*c.member;
      // Turned so that a positive number means worse in both directions. For a best KTI1 of 0.90,
      // a point at 0.87 is worse by 0.03; with a variance of 0.0001 and z = 2 the limit is 0.02,
      // and the point is dropped.
      const double worse = c.highest ? -diff : diff;
      const double variance = variances[p][k];
      // A difference whose spread is unknown cannot rule the point out.
      const bool ruled_out = std::isfinite(variance) && worse > z * std::sqrt(std::max(0.0, variance));
      if (p != c.best && ruled_out) continue;
      candidates.push_back(p);
      ++kept;
    }
    // Too many survivors empty the whole answer instead of shortening it. The limit holds for each
    // indicator apart, so the joined list may be longer than `most`.
    if (kept > most) return {};
  }
  // A point can survive under both indicators; sorting first brings the copies together, as
  // std::unique removes adjacent ones only.
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  return candidates;
}

namespace {

using Lanes = CentredOutcomes::Lanes;
static_assert(kOutcomes == 7, "the pair products take the outcome vector in 8 lanes, the last one 0");

/// Two and four lanes, as an SSE2 and an AVX2 register hold them. Every sum
/// and product below is lane by lane, each lane's in replication order, so
/// that the bits do not depend on the width.
using Two = double __attribute__((vector_size(16)));
using Four = double __attribute__((vector_size(32)));

// 4 vectors of two lanes or 2 of four to cover the 8 lanes.
template <class V>
inline constexpr int kVectors = static_cast<int>(sizeof(Lanes) / sizeof(V));

template <class V>
[[gnu::always_inline]] inline void load(V& v, const double* p) {
  // Copied with memcpy because the addresses need not be aligned to the vector: rows of 7 doubles
  // and the local D array promise no more than a double's alignment.
  std::memcpy(&v, p, sizeof v);
}

template <class V>
[[gnu::always_inline]] inline void store(double* p, const V& v) {
  std::memcpy(p, &v, sizeof v);
}

/// f(0), f(1), ... f(N - 1), unrolled, so that what they accumulate stays
/// in registers.
template <int N, class F>
[[gnu::always_inline]] inline void unrolled(F&& f) {
  // The index arrives as an integral_constant, so a caller can use it in `if constexpr` as well as
  // in arithmetic.
  [&]<int... K>(std::integer_sequence<int, K...>) { (f(std::integral_constant<int, K>{}), ...); }
  (std::make_integer_sequence<int, N>{});
}

}  // namespace

// Two sweeps: the first copies the values into lanes while summing them, the second subtracts the
// finished means. The run must not be empty. Rows past `count` keep whatever an earlier call left
// there, so readers must stop at `count`.
void CentredOutcomes::assign(const OutcomeVector* y, std::size_t replications) {
  assert(replications > 0 && replications <= kPairRun);
  count = replications;
  Two sum[4] = {};
  for (std::size_t r = 0; r < count; ++r) {
    unrolled<4>([&](auto k) {
      Two x;
      // The fourth vector holds outcome 6 and a 0; loading two doubles there would read past the
      // end of the outcome vector.
      if constexpr (k < 3) {
        load(x, &y[r][2 * k]);
      } else {
        x = Two{y[r][6], 0};
      }
      store(&value[r][2 * k], x);
      sum[k] += x;
    });
  }
  Two means[4];
  Lanes lanes;
  unrolled<4>([&](auto k) {
    means[k] = sum[k] / static_cast<double>(count);
    store(&lanes[2 * k], means[k]);
  });
  // Leaves out the eighth lane, which is padding.
  std::copy_n(lanes.begin(), kOutcomes, mean.begin());
  for (std::size_t r = 0; r < count; ++r) {
    unrolled<4>([&](auto k) {
      Two x;
      load(x, &value[r][2 * k]);
      store(&deviation[r][2 * k], x - means[k]);
    });
  }
}

namespace {

/// The products of a run of replications, at lanes of type V: D = u - v and
/// its sum over the run; D less its mean; then row I of the sums of
/// D_I * D_j (from the vector holding I) and of D_I * C_j for every j,
/// C being v less its mean.
template <class V>
[[gnu::always_inline]] inline void run_products(const CentredOutcomes& u, const CentredOutcomes& v, Lanes* D,
                                                Lanes& mean_D, std::array<Lanes, kOutcomes>& DD,
                                                std::array<Lanes, kOutcomes>& DC) {
  // N vectors of W lanes: 4 of 2 for Two, 2 of 4 for Four.
  constexpr int N = kVectors<V>;
  constexpr int W = 8 / N;
  const std::size_t count = u.count;
  V sum[N] = {};
  for (std::size_t r = 0; r < count; ++r) {
    unrolled<N>([&](auto k) {
      V a, b;
      load(a, &u.value[r][W * k]);
      load(b, &v.value[r][W * k]);
      const V d = a - b;
      store(&D[r][W * k], d);
      sum[k] += d;
    });
  }
  V mean[N];
  unrolled<N>([&](auto k) {
    mean[k] = sum[k] / static_cast<double>(count);
    store(&mean_D[W * k], mean[k]);
  });
  // D is overwritten by its deviations, so from here on it no longer holds the plain differences.
  for (std::size_t r = 0; r < count; ++r) {
    unrolled<N>([&](auto k) {
      V d;
      load(d, &D[r][W * k]);
      store(&D[r][W * k], d - mean[k]);
    });
  }
  const Lanes* C = v.deviation.data();
  [&]<int... I>(std::integer_sequence<int, I...>) {
    (
        [&] {
          // Vectors before this one hold only columns left of the diagonal and stay 0. For I = 5
          // the first is vector 2 with two lanes and vector 1 with four; both start at column 4,
          // whose extra product is not used later. DC is not symmetric and takes every column.
          constexpr int kFirst = I / W;
          V dd[N] = {}, dc[N] = {};
          for (std::size_t r = 0; r < count; ++r) {
            const double d = D[r][I];
            [&]<int... K>(std::integer_sequence<int, K...>) {
              V x;
              ((K >= kFirst ? (load(x, &D[r][W * K]), void(dd[K] += d * x)) : void()), ...);
              ((load(x, &C[r][W * K]), void(dc[K] += d * x)), ...);
            }
            (std::make_integer_sequence<int, N>{});
          }
          unrolled<N>([&](auto k) {
            store(&DD[I][W * k], dd[k]);
            store(&DC[I][W * k], dc[k]);
          });
        }(),
        ...);
  }
  (std::make_integer_sequence<int, kOutcomes>{});
}

void run_products_two(const CentredOutcomes& u, const CentredOutcomes& v, Lanes* D, Lanes& mean_D,
                      std::array<Lanes, kOutcomes>& DD, std::array<Lanes, kOutcomes>& DC) {
  run_products<Two>(u, v, D, mean_D, DD, DC);
}

// The always_inline body takes on this function's instruction set, so it may be called only where
// AVX2 exists. Enabling FMA here as well could let products and sums be fused, and their rounding
// would part from the two-lane version.
[[gnu::target("avx2")]] void run_products_four(const CentredOutcomes& u, const CentredOutcomes& v, Lanes* D,
                                               Lanes& mean_D, std::array<Lanes, kOutcomes>& DD,
                                               std::array<Lanes, kOutcomes>& DC) {
  run_products<Four>(u, v, D, mean_D, DD, DC);
}

// Needs i <= j. With 7 outcomes, rows 0 and 1 take 7 + 6 places, so (2, 4) is at 14 - 1 + 2 = 15,
// and the last, (6, 6), at 27.
constexpr int triangle_at(int i, int j) { return i * kOutcomes - i * (i - 1) / 2 + (j - i); }

}  // namespace

void PairCoMoments::add(const CentredOutcomes& u, const CentredOutcomes& v) {
  // The processor is asked once, at the first call.
  static const int lanes = __builtin_cpu_supports("avx2") ? 4 : 2;
  add(u, v, lanes);
}

void PairCoMoments::add(const CentredOutcomes& u, const CentredOutcomes& v, int lanes) {
  // Equal counts are all that can be checked here; the caller must also see that row r is the same
  // replication in both.
  assert(u.count == v.count && (lanes == 2 || lanes == 4));
  // D from the values themselves: a close neighbour's difference is then
  // exact (the two values lie within a factor 2), and so is its spread,
  // where the difference of the two means would carry their rounding.
  std::array<Lanes, kPairRun> D;
  Lanes mean;
  std::array<Lanes, kOutcomes> DD_rows, DC_rows;
  if (lanes == 4) {
    run_products_four(u, v, D.data(), mean, DD_rows, DC_rows);
  } else {
    run_products_two(u, v, D.data(), mean, DD_rows, DC_rows);
  }
  // The run's products become a small PairCoMoments of their own, so joining runs and joining
  // blocks share the arithmetic of `merge`.
  PairCoMoments run;
  run.n = static_cast<double>(u.count);
  for (int i = 0; i < kOutcomes; ++i) {
    run.mean_D[i] = mean[i];
    run.mean_C[i] = v.mean[i];
    // Only the upper triangle is taken, as the rows are incomplete left of the diagonal.
    for (int j = i; j < kOutcomes; ++j) run.DD[triangle_at(i, j)] = DD_rows[i][j];
    for (int j = 0; j < kOutcomes; ++j) run.DC[i][j] = DC_rows[i][j];
  }
  merge(run);
}

void PairCoMoments::merge(const PairCoMoments& other) {
  if (other.n == 0) return;
  // The first part is copied as it stands, without passing through the update formulas.
  if (n == 0) {
    *this = other;
    return;
  }
  const double total = n + other.n;
  // Two parts of 64 give a weight of 32. If their means of D_i are 1 and 3, the gap of 2 adds 2 *
  // 2 * 32 = 128 to the co-moment of D_i with itself, and the joint mean becomes 1 + 2 * 0.5 = 2.
  const double weight = (n * other.n) / total;
  OutcomeVector dD, dC;
  for (int i = 0; i < kOutcomes; ++i) {
    // The gaps are taken before any mean changes, since both the products and the new means depend
    // on the old ones.
    dD[i] = other.mean_D[i] - mean_D[i];
    dC[i] = other.mean_C[i] - mean_C[i];
  }
  for (int i = 0; i < kOutcomes; ++i) {
    for (int j = i; j < kOutcomes; ++j) {
      const int at = triangle_at(i, j);
      DD[at] = (DD[at] + other.DD[at]) + (dD[i] * dD[j]) * weight;
    }
    for (int j = 0; j < kOutcomes; ++j) DC[i][j] = (DC[i][j] + other.DC[i][j]) + (dD[i] * dC[j]) * weight;
  }
  for (int i = 0; i < kOutcomes; ++i) {
    mean_D[i] = mean_D[i] + dD[i] * (other.n / total);
    mean_C[i] = mean_C[i] + dC[i] * (other.n / total);
  }
  n = total;
}

double PairCoMoments::comoment_DD(int i, int j) const { return DD[triangle_at(std::min(i, j), std::max(i, j))]; }

double pair_variance_of_mean(const PairCoMoments& pair, const Moments& second, const OutcomeVector& a,
                             const OutcomeVector& h) {
  // A single replication shows no spread and would divide by zero; the result is then 0.
  if (pair.n < 2) return 0;
  // a' DD a + 2 a' DC h + h' CC h: the co-moments of a.D + h.C.
  double DD = 0, DC = 0, CC = 0;
  for (int i = 0; i < kOutcomes; ++i) {
    double row_DD = 0, row_DC = 0, row_CC = 0;
    for (int j = 0; j < kOutcomes; ++j) {
      row_DD = row_DD + pair.comoment_DD(i, j) * a[j];
      row_DC = row_DC + pair.DC[i][j] * h[j];
      // The moments are read from their upper triangle, hence the ordered indices.
      row_CC = row_CC + second.comoment[std::min(i, j)][std::max(i, j)] * h[j];
    }
    DD = DD + a[i] * row_DD;
    DC = DC + a[i] * row_DC;
    CC = CC + h[i] * row_CC;
  }
  const double comoment = (DD + 2 * DC) + CC;
  // The first division gives the variance per replication, the second that of the mean: a
  // co-moment of 396 over 100 replications gives 4, then 0.04. Rounding can leave a tiny negative,
  // which callers clamp to 0 before taking a root.
  return (comoment / (pair.n - 1)) / pair.n;
}

std::vector<double> pair_variances(const std::vector<PointEstimate>& points, std::size_t best,
                                   const std::vector<OutcomeVector>& gradients, const Pairing& pairing,
                                   const std::vector<std::span<const PairCoMoments>>& by_slot) {
  std::vector<double> variances(points.size(), 0.0);
  if (best == kNoPoint) return variances;
  assert(pairing.covers(best));
  // If p is a candidate in an earlier slot than the best, the pair is held at the best in p's
  // slot: with candidates {3, 7} and best 7, point 3 is found at by_slot[0][7].
  const std::size_t best_slot = pairing.slot_of(best);
  for (std::size_t p = 0; p < points.size(); ++p) {
    if (p == best) continue;
    // value(p) - value(best) moves with g_p.y_p - g_best.y_best. The pair of
    // u < v holds D = y_u - y_v and C = y_v; with h = g_p - g_best the
    // difference is g_p.D + h.C when u is p, and -g_best.D + h.C when u is
    // the best.
    const PairCoMoments& pair = pairing.keeps(p, best_slot) ? by_slot[best_slot][p] : by_slot[pairing.slot_of(p)][best];
    OutcomeVector a, h;
    for (int j = 0; j < kOutcomes; ++j) {
      h[j] = gradients[p][j] - gradients[best][j];
      // For p = 2 and best = 5, g_2.(y_2 - y_5) + (g_2 - g_5).y_5 leaves g_2.y_2 - g_5.y_5. For p
      // = 8 the pair is (5, 8), and -g_5.(y_5 - y_8) + (g_8 - g_5).y_8 leaves g_8.y_8 - g_5.y_5.
      a[j] = p < best ? gradients[p][j] : -gradients[best][j];
    }
    // C belongs to the later point of the pair, so its moments must be that point's, whichever of
    // the two is the best.
    variances[p] = pair_variance_of_mean(pair, points[std::max(p, best)].moments, a, h);
  }
  return variances;
}

PairVariances second_pass_variances(const std::vector<PairMoments>& moments) {
  PairVariances variances;
  variances.reserve(moments.size());
  for (const PairMoments& m : moments) variances.push_back({m.variance_of_mean(0), m.variance_of_mean(1)});
  return variances;
}

void decide(SliceResult& slice, const PairSetup& setup, const PairVariances& variances) {
  const std::vector<PointEstimate>& points = slice.points;
  slice.best_KTI1 = setup.best_KTI1;
  slice.best_TREL = setup.best_TREL;
  // Every decision starts as unknown, replacing whatever the slice held before.
  slice.decisions.assign(points.size(), PointDecision{unknown(), unknown()});
  // The set of points that may be best: each point's difference tested
  // against every other point of the grid at once.
  const double z_set = bonferroni_z(static_cast<int>(points.size()) - 1);
  auto compare = [&](std::size_t p, std::size_t best, double Indicators::*member,
                     const std::vector<OutcomeVector>& gradients, int k) -> Comparison {
    if (best == kNoPoint) return unknown();
    // The best differs from itself by exactly 0 and always belongs to the set.
    if (p == best) return {0, 0, 0, true};
    const double diff = points[p].value.*member - points[best].value.*member;
    const double variance = variances[p][static_cast<std::size_t>(k)];
    // The gradients are tested too, because a variance can be finite although the gradient behind
    // it is not known here to be.
    if (!std::isfinite(diff) || !std::isfinite(variance) || !finite(gradients[p]) || !finite(gradients[best])) {
      return unknown();
    }
    const double se = std::sqrt(std::max(0.0, variance));
    const double half = kZ95 * se;
    // The interval is for this one difference, while membership uses the limit for the whole grid.
    // With diff -0.025, se 0.01 and a z_set of 2.8, the 95% interval excludes 0, yet 0.025 <=
    // 0.028 keeps the point in the set. With se 0 only an exact tie stays in.
    return {diff, diff - half, diff + half, std::fabs(diff) <= z_set * se};
  };
  for (std::size_t p = 0; p < points.size(); ++p) {
    // The last argument picks the variance column and must match the indicator: 0 with KTI1, 1
    // with TREL.
    slice.decisions[p].KTI1 = compare(p, setup.best_KTI1, &Indicators::KTI1, setup.gradient_KTI1, 0);
    slice.decisions[p].TREL = compare(p, setup.best_TREL, &Indicators::TREL, setup.gradient_TREL, 1);
  }
}

}  // namespace cbmsim
