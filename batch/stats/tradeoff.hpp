// What the two criteria cost each other. KTI1 is best at one periodicity
// and TREL at another; between them every gain in one is paid in the other.
// This module holds the points that no other point beats clearly on both
// (the trade-off set), and the best point when some indicators are held
// within bounds (--subject-to).
//
// Beating a point clearly takes a paired difference between two arbitrary
// points, and the second pass computes each point's paired difference to the
// best point only (compare.hpp). Both differences of two points p and q are
// to the same best point b, so
//   value(p) - value(q) = [value(p) - value(b)] - [value(q) - value(b)],
// exactly, for the estimates. Its standard error is not known, but it is at
// most the sum of the two standard errors whatever the correlation of the two
// differences: Var(X - Y) = s_X² + s_Y² - 2 ρ s_X s_Y <= (s_X + s_Y)². The
// interval diff ± z95 (s_p + s_q) is therefore at least as wide as the paired
// 95% interval, and is that interval itself when p or q is the best point
// (whose difference to itself has no error). Judged by it, p beats q only
// where a paired interval would say so too: the set kept is never smaller
// than the one exact paired intervals would keep. With common random numbers
// the two differences to the best point are positively correlated and the
// bound is loose for neighbours; it is tight where it matters most, against
// the two best points.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "batch/stats/result.hpp"

namespace cbmsim {

/// The standard error of a paired difference to the best point, from its
/// symmetric 95% interval: 0 at the best point itself; NaN where not estimated.
double paired_se(const Comparison& comparison);

/// Whether point p beats point q clearly: KTI1 larger and TREL smaller, each
/// beyond the 95% interval of the difference that the comparisons with the
/// best points bound (above). False where a comparison is not estimated.
bool beats(const SliceResult& slice, std::size_t p, std::size_t q);

/// The points of a slice that no other point beats clearly, ascending. A
/// point whose KTI1 or TREL comparison is not estimated cannot be placed and
/// is left out; so is every point of a slice without comparisons.
std::vector<std::size_t> tradeoff_points(const SliceResult& slice);

/// NAME<=V or NAME>=V: an indicator's code, the bound and a real of the
/// dialog's grammar, nothing else (no blanks); nothing when it is not one.
std::optional<Constraint> parse_constraint(std::string_view text);

/// Whether a constraint holds at a point with 95% confidence (for <=: the
/// upper bound of the point's 95% interval is at most V), is broken with that
/// confidence (the lower bound above V), or may hold: in between, or where
/// the interval is not estimated.
enum class Holds { yes, maybe, no };
Holds holds(const PointEstimate& point, const Constraint& constraint);

/// Every constraint at once: yes when all hold, no when one is broken,
/// otherwise maybe.
Holds holds_all(const PointEstimate& point, const std::vector<Constraint>& constraints);

/// The constrained study of a slice: the points where every constraint
/// holds with 95% confidence, those where they may hold (not shown to, none
/// shown broken), and among the first the best figure of the criterion
/// (the first on ties; kNoPoint when no feasible point has one).
struct ConstrainedBest {
  std::size_t best = kNoPoint;
  std::vector<std::size_t> feasible;
  std::vector<std::size_t> may_be_feasible;
};
ConstrainedBest constrained_best(const SliceResult& slice, const std::vector<Constraint>& constraints,
                                 double Indicators::*criterion, bool highest);

/// Which criterion a constrained study optimises: KTI1, unless the
/// constraints bound KTI1 and leave TREL free, when TREL is what remains to
/// be made best.
bool constrained_optimises_KTI1(const std::vector<Constraint>& constraints);

}  // namespace cbmsim
