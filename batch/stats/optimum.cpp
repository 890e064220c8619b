#include "batch/stats/optimum.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "batch/stats/quantiles.hpp"
#include "model/model.hpp"

namespace cbmsim {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

/// Coefficients of the cubic a0 + a1 t + a2 t^2 + a3 t^3.
using Cubic = std::array<double, 4>;

/// The least-squares cubic through (t_i, y_i) is a fixed linear map of y:
/// its rows, one per coefficient, from the normal equations.
using CubicMap = std::array<std::vector<double>, 4>;

CubicMap cubic_map(const std::vector<double>& t) {
  const std::size_t k = t.size();
  // M = X'X, solved for X' by Gauss-Jordan elimination with partial
  // pivoting: t lies in [-1, 1], so M is well conditioned.
  std::array<std::array<double, 4>, 4> M{};
  CubicMap right;
  for (int a = 0; a < 4; ++a) right[a].assign(k, 0.0);
  for (std::size_t i = 0; i < k; ++i) {
    const double power[4] = {1, t[i], t[i] * t[i], t[i] * t[i] * t[i]};
    for (int a = 0; a < 4; ++a) {
      for (int b = 0; b < 4; ++b) M[a][b] += power[a] * power[b];
      right[a][i] = power[a];
    }
  }
  for (int c = 0; c < 4; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 4; ++r) {
      if (std::fabs(M[r][c]) > std::fabs(M[pivot][c])) pivot = r;
    }
    std::swap(M[c], M[pivot]);
    std::swap(right[c], right[pivot]);
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      const double f = M[r][c] / M[c][c];
      for (int b = 0; b < 4; ++b) M[r][b] -= f * M[c][b];
      for (std::size_t i = 0; i < k; ++i) right[r][i] -= f * right[c][i];
    }
  }
  for (int c = 0; c < 4; ++c) {
    for (std::size_t i = 0; i < k; ++i) right[c][i] /= M[c][c];
  }
  return right;
}

Cubic apply(const CubicMap& map, const std::vector<double>& y) {
  Cubic a{};
  for (int c = 0; c < 4; ++c) {
    for (std::size_t i = 0; i < y.size(); ++i) a[c] += map[c][i] * y[i];
  }
  return a;
}

double at(const Cubic& a, double t) { return ((a[3] * t + a[2]) * t + a[1]) * t + a[0]; }

/// The cubic's local maximum, if it has one within kReach: the root of
/// a1 + 2 a2 t + 3 a3 t^2 where the second derivative, 2 sqrt(D) with the
/// sign of the root, is negative. Written as a1 / (sqrt(D) - a2), it does
/// not cancel as a3 goes to 0, where it is the quadratic's vertex.
std::optional<double> maximum_of(const Cubic& a) {
  const double D = a[2] * a[2] - 3 * a[1] * a[3];
  if (!(D >= 0)) return std::nullopt;
  const double denominator = std::sqrt(D) - a[2];
  if (!(denominator > 0)) return std::nullopt;
  const double t = a[1] / denominator;
  if (!(std::fabs(t) <= kReach)) return std::nullopt;
  return t;
}

/// The sums with a group's added (sign 1) or taken away (sign -1).
POINTSUMS combined(const POINTSUMS& total, const POINTSUMS& group, int sign) {
  POINTSUMS s = total;
  for (const SumInfo& sum : kSums) {
    if (sum.real != nullptr) s.*sum.real = s.*sum.real + sign * group.*sum.real;
    else s.*sum.count = s.*sum.count + sign * group.*sum.count;
  }
  return s;
}

POINTSUMS without(const POINTSUMS& total, const POINTSUMS& group) { return combined(total, group, -1); }

}  // namespace

double Indicators::*optimum_member(OptimumOf of) {
  return of == OptimumOf::KTI1 ? &Indicators::KTI1 : &Indicators::TREL;
}

bool optimum_highest(OptimumOf of) { return of == OptimumOf::KTI1; }

OptimumOf other_indicator(OptimumOf of) { return of == OptimumOf::KTI1 ? OptimumOf::TREL : OptimumOf::KTI1; }

std::pair<double, double> periodicity_range(const STUDY& study) {
  // Under law 3 the limits hold in mean lives of the law: h times its mean rate.
  double rate = 1;
  if (study.ZZZZ == 3) {
    LAWPAR lawpar;
    LAWSETUP(study.ZZZZ, study.NK, study.LOMA, lawpar);
    rate = mean_rate(study.ZZZZ, lawpar);
  }
  // The entries' own range holds too, in mean lives of the item.
  double lo = std::max(kMinPeriodicity, kMinPeriodicity / rate);
  const double hi = std::min(kMaxPeriodicity, kMaxPeriodicity / rate);
  if (study.VV == 3 || study.VV == 4) lo = std::max(lo, kMinPeriodicity * study.UM / rate);
  // A limit computed through the rate may round a unit of the last place
  // past the exact one; the checks allow a relative slack of 1e-9.
  return {lo, hi};
}

void GroupedSums::add_block(const POINTSUMS& block, double replications) {
  if (blocks % blocks_per_group == 0) {
    if (groups.size() == kMaxGroups) {
      // Merge neighbours: every group twice as many blocks.
      for (std::size_t g = 0; g < kMaxGroups / 2; ++g) {
        groups[g] = combined(groups[2 * g], groups[2 * g + 1], 1);
        counts[g] = counts[2 * g] + counts[2 * g + 1];
      }
      groups.resize(kMaxGroups / 2);
      counts.resize(kMaxGroups / 2);
      blocks_per_group *= 2;
    }
  }
  if (blocks % blocks_per_group == 0) {
    groups.push_back(block);
    counts.push_back(replications);
  } else {
    groups.back() = combined(groups.back(), block, 1);
    counts.back() += replications;
  }
  ++blocks;
}

WindowFit fit_window(const std::vector<WindowPoint>& points, const STUDY& study, OptimumOf indicator) {
  WindowFit fit;
  fit.curvature_error = kNaN;
  fit.HT_lo = fit.HT_hi = fit.value_lo = fit.value_hi = fit.other_lo = fit.other_hi = kNaN;
  const std::size_t k = points.size();
  if (k < 5) return fit;
  const double Indicators::*member = optimum_member(indicator);
  const double Indicators::*other_member = optimum_member(other_indicator(indicator));
  // The cubic looks for a maximum: a figure to be made low is turned over.
  const double sign = optimum_highest(indicator) ? 1.0 : -1.0;

  const double first = std::log(points.front().HT), last = std::log(points.back().HT);
  const double middle = (first + last) / 2, half = (last - first) / 2;
  if (!(half > 0)) return fit;
  std::vector<double> t(k);
  for (std::size_t i = 0; i < k; ++i) t[i] = (std::log(points[i].HT) - middle) / half;
  const CubicMap map = cubic_map(t);

  std::vector<double> y(k), z(k);
  for (std::size_t i = 0; i < k; ++i) {
    y[i] = sign * (points[i].estimate.value.*member);
    z[i] = points[i].estimate.value.*other_member;
    if (!std::isfinite(y[i])) return fit;
  }
  const Cubic a = apply(map, y);
  const std::optional<double> place = maximum_of(a);
  if (!place) return fit;
  const Cubic b = apply(map, z);
  fit.found = true;
  fit.place = *place;
  const double log_HT = middle + half * *place;
  fit.HT = std::exp(log_HT);
  fit.value = sign * at(a, *place);
  fit.other = at(b, *place);

  // The jackknife: each group of blocks left out in turn. Groups may differ
  // in size (the last one); each deviation is weighted by the share of the
  // replications left, which for equal groups is the usual (G - 1) / G.
  const GroupedSums& shape = points.front().groups;
  const std::size_t G = shape.groups.size();
  for (const WindowPoint& p : points) {
    if (p.groups.groups.size() != G) return fit;
  }
  if (G < 2) return fit;
  const double n = points.front().estimate.moments.n;
  double spread_HT = 0, spread_value = 0, spread_other = 0, spread_curvature = 0;
  const auto curvature = [](const Cubic& c, double t) { return 2 * c[2] + 6 * c[3] * t; };
  const double bend = curvature(a, *place);
  bool other_estimated = true;
  std::vector<double> yg(k), zg(k);
  for (std::size_t g = 0; g < G; ++g) {
    const double left = n - shape.counts[g];
    for (std::size_t i = 0; i < k; ++i) {
      const WindowPoint& p = points[i];
      const Indicators values =
          point_indicators(sum_values(without(p.estimate.sums, p.groups.groups[g])), left, p.HT, study);
      yg[i] = sign * (values.*member);
      zg[i] = values.*other_member;
      if (!std::isfinite(yg[i])) return fit;
      if (!std::isfinite(zg[i])) other_estimated = false;
    }
    const Cubic ag = apply(map, yg);
    const std::optional<double> moved = maximum_of(ag);
    if (!moved) return fit;
    const double weight = (left / n) * (left / n);
    const double dHT = half * (*moved - *place);
    const double dvalue = sign * at(ag, *moved) - fit.value;
    const double dother = other_estimated ? at(apply(map, zg), *moved) - fit.other : 0.0;
    spread_HT += weight * dHT * dHT;
    spread_value += weight * dvalue * dvalue;
    spread_other += weight * dother * dother;
    const double dbend = curvature(ag, *moved) - bend;
    spread_curvature += weight * dbend * dbend;
  }
  const double scale = static_cast<double>(G) / static_cast<double>(G - 1);
  fit.curvature_error = std::sqrt(scale * spread_curvature) / std::fabs(bend);
  const double q = t_quantile(0.975, static_cast<std::int64_t>(G) - 1);
  const double half_HT = q * std::sqrt(scale * spread_HT);
  fit.HT_lo = std::exp(log_HT - half_HT);
  fit.HT_hi = std::exp(log_HT + half_HT);
  const double half_value = q * std::sqrt(scale * spread_value);
  fit.value_lo = fit.value - half_value;
  fit.value_hi = fit.value + half_value;
  if (other_estimated && std::isfinite(fit.other)) {
    const double half_other = q * std::sqrt(scale * spread_other);
    fit.other_lo = fit.other - half_other;
    fit.other_hi = fit.other + half_other;
  }
  return fit;
}

Difference point_difference(const WindowPoint& a, const WindowPoint& b, const STUDY& study, OptimumOf indicator) {
  const double Indicators::*member = optimum_member(indicator);
  Difference d{a.estimate.value.*member - b.estimate.value.*member, kNaN};
  const std::size_t G = a.groups.groups.size();
  if (G < 2 || b.groups.groups.size() != G || !std::isfinite(d.value)) return d;
  const double n = a.estimate.moments.n;
  double spread = 0;
  for (std::size_t g = 0; g < G; ++g) {
    const double left = n - a.groups.counts[g];
    const auto figure = [&](const WindowPoint& p) {
      return point_indicators(sum_values(without(p.estimate.sums, p.groups.groups[g])), left, p.HT, study).*member;
    };
    const double deviation = (figure(a) - figure(b)) - d.value;
    if (!std::isfinite(deviation)) return d;
    spread += ((left / n) * (left / n)) * deviation * deviation;
  }
  d.se = std::sqrt(static_cast<double>(G) / static_cast<double>(G - 1) * spread);
  return d;
}

double relative_half_width(double HT, double lo, double hi) { return (hi - lo) / (2 * HT); }

}  // namespace cbmsim
