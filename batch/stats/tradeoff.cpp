/*
 * Compares the points of one slice in two independent ways. The trade-off side recovers standard
 * errors from the stored intervals, tests ordered pairs of points on KTI1 and TREL together, and
 * keeps each point that can be placed and that no other beats. The constraint side turns text into
 * a Constraint, grades each point's interval against it as yes, maybe or no, and searches only the
 * yes points for the best figure. Both pass over figures that are not finite and report points as
 * indices into the slice.
 */
#include "batch/stats/tradeoff.hpp"

#include <algorithm>
#include <cmath>

#include "batch/stats/quantiles.hpp"
#include "console/number_text.hpp"
#include "simulation/simulation.hpp"

namespace cbmsim {

namespace {

/// Whether a's figure exceeds b's clearly: diff_a - diff_b, both differences
/// to the same best point, beyond z95 times the sum of their standard errors.
bool clearly_above(const Comparison& a, const Comparison& b) {
  const double se_a = paired_se(a), se_b = paired_se(b);
  // An infinite difference must be stopped here, since it would pass the test below as a clear
  // excess.
  if (!std::isfinite(a.diff) || !std::isfinite(b.diff) || !std::isfinite(se_a) || !std::isfinite(se_b)) return false;
  // With differences -0.010 and -0.050, each with error 0.002, 0.040 - 1.96 × 0.004 is about
  // 0.032, so the excess is clear.
  return a.diff - b.diff - kZ95 * (se_a + se_b) > 0;
}

bool placed(const PointDecision& decision) {
  return std::isfinite(decision.KTI1.diff) && std::isfinite(paired_se(decision.KTI1)) &&
         std::isfinite(decision.TREL.diff) && std::isfinite(paired_se(decision.TREL));
}

}  // namespace

double paired_se(const Comparison& comparison) {
  if (!std::isfinite(comparison.lo) || !std::isfinite(comparison.hi)) return std::nan("");
  return (comparison.hi - comparison.lo) / (2 * kZ95);
}

bool beats(const SliceResult& slice, std::size_t p, std::size_t q) {
  if (p == q || p >= slice.decisions.size() || q >= slice.decisions.size()) return false;
  const PointDecision& a = slice.decisions[p];
  const PointDecision& b = slice.decisions[q];
  // KTI1 larger at p, TREL larger at q.
  return clearly_above(a.KTI1, b.KTI1) && clearly_above(b.TREL, a.TREL);
}

std::vector<std::size_t> tradeoff_points(const SliceResult& slice) {
  std::vector<std::size_t> kept;
  const std::size_t n = std::min(slice.points.size(), slice.decisions.size());
  for (std::size_t q = 0; q < n; ++q) {
    // Nothing can beat an unplaced point, so without this test it would always be kept.
    if (!placed(slice.decisions[q])) continue;
    bool beaten = false;
    for (std::size_t p = 0; p < n && !beaten; ++p) beaten = beats(slice, p, q);
    if (!beaten) kept.push_back(q);
  }
  return kept;
}

std::optional<Constraint> parse_constraint(std::string_view text) {
  std::size_t at = text.find("<=");
  bool at_most = true;
  if (at == std::string_view::npos) {
    at = text.find(">=");
    at_most = false;
  }
  if (at == std::string_view::npos || at == 0) return std::nullopt;
  const std::string_view name = text.substr(0, at);
  const IndicatorInfo* found = nullptr;
  for (const IndicatorInfo& info : kIndicators) {
    if (info.name == name) found = &info;
  }
  if (found == nullptr) return std::nullopt;
  double bound = 0;
  if (parse_real(text.substr(at + 2), bound) != ReadStatus::ok || !std::isfinite(bound)) return std::nullopt;
  // The name is taken from the table entry because Constraint holds only a view, and the caller's
  // text may be gone when it is read.
  return Constraint{std::string(text), found->name, found->member, at_most, bound};
}

Holds holds(const PointEstimate& point, const Constraint& constraint) {
  const double lo = point.lo.*constraint.member, hi = point.hi.*constraint.member;
  if (!std::isfinite(lo) || !std::isfinite(hi)) return Holds::maybe;
  const double V = constraint.bound;
  // For V = 9, [8.2, 9.0] gives yes, [9.0, 10.0] maybe and [9.1, 10.0] no.
  if (constraint.at_most) return hi <= V ? Holds::yes : lo > V ? Holds::no : Holds::maybe;
  return lo >= V ? Holds::yes : hi < V ? Holds::no : Holds::maybe;
}

Holds holds_all(const PointEstimate& point, const std::vector<Constraint>& constraints) {
  Holds all = Holds::yes;
  for (const Constraint& constraint : constraints) {
    const Holds one = holds(point, constraint);
    if (one == Holds::no) return Holds::no;
    // No early return here: a later constraint may still be broken, and that outranks maybe.
    if (one == Holds::maybe) all = Holds::maybe;
  }
  return all;
}

ConstrainedBest constrained_best(const SliceResult& slice, const std::vector<Constraint>& constraints,
                                 double Indicators::*criterion, bool highest) {
  ConstrainedBest found;
  for (std::size_t i = 0; i < slice.points.size(); ++i) {
    const PointEstimate& p = slice.points[i];
    switch (holds_all(p, constraints)) {
      case Holds::yes: found.feasible.push_back(i); break;
      // Here continue moves on to the next point, so only feasible points reach the criterion
      // below.
      case Holds::maybe: found.may_be_feasible.push_back(i); continue;
      case Holds::no: continue;
    }
    const double value = p.value.*criterion;
    if (!std::isfinite(value)) continue;
    if (found.best == kNoPoint) {
      found.best = i;
      continue;
    }
    const double held = slice.points[found.best].value.*criterion;
    // The strict comparison keeps the earlier point on a tie.
    if (highest ? value > held : value < held) found.best = i;
  }
  return found;
}

bool constrained_optimises_KTI1(const std::vector<Constraint>& constraints) {
  bool KTI1 = false, TREL = false;
  for (const Constraint& constraint : constraints) {
    KTI1 = KTI1 || constraint.member == &Indicators::KTI1;
    TREL = TREL || constraint.member == &Indicators::TREL;
  }
  // False only when KTI1 is bound and TREL is not; an empty list gives true.
  return !(KTI1 && !TREL);
}

}  // namespace cbmsim
