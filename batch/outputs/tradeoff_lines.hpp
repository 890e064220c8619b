// The words of the trade-off between KTI1 and TREL, which the table, the
// report and the summary say alike: what each criterion's best point costs
// in the other criterion, the points that no other point beats clearly on
// both (batch/stats/tradeoff.hpp), and the best point under --subject-to.
// A periodicity is given in hours as well when the item's mean life is known.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "batch/outputs/words.hpp"
#include "batch/stats/result.hpp"

namespace cbmsim {

/// The other one of the two criteria (kOptimised).
const Optimised& other_criterion(const Optimised& optimised);

/// The decimals of a figure beside the interval of its difference: the
/// result pages' decimals, more when the interval's half-width needs them
/// to show its first significant digit (at most 6).
int difference_decimals(const ShownIndicator& figure, const Comparison& difference);

/// At the best point of `at`, the other criterion's figure and its paired
/// difference from its own best: "при периодичности 0.100 (наибольший KTI1)
/// TREL = 10.29, на 1.90 (95%: 1.69 .. 2.11) больше наименьшего". Empty when
/// `at` has no best point.
std::string tradeoff_line(const SliceResult& slice, const Optimised& at, std::optional<double> mean_life);

/// Both criteria's trade-off lines, KTI1's first.
std::vector<std::string> tradeoff_lines(const SliceResult& slice, std::optional<double> mean_life);

/// The points that no other point beats clearly on both criteria
/// (tradeoff_points, batch/stats/tradeoff.hpp): "компромиссные точки
/// (никакая другая не лучше явно и по KTI1, и по TREL; 95%): периодичности
/// 0.100 .. 0.300 (точки 2-6 из 6)".
std::string tradeoff_set_line(const SliceResult& slice, std::optional<double> mean_life);

/// The criterion a constrained study optimises (constrained_optimises_KTI1,
/// batch/stats/tradeoff.hpp).
const Optimised& constrained_criterion(const std::vector<Constraint>& constraints);

/// The best point under the constraints and where they hold: "при
/// ограничении TREL<=9 (выполнено с уверенностью 95%): наибольший KTI1 =
/// 0.8514 (95%: 0.8477 .. 0.8551) при периодичности 0.200 (точка 4 из 6)",
/// then the points where it holds with 95% confidence and those where it may
/// hold; with none feasible, that is said instead of the best. Empty without
/// constraints.
std::vector<std::string> constrained_lines(const SliceResult& slice, const std::vector<Constraint>& constraints,
                                           std::optional<double> mean_life);

/// The points (indices, ascending) named as a range of periodicities and a
/// list of runs of points, as the set that may be best is: "периодичности
/// 0.100 .. 0.300 (точки 2-3, 6 из 6)"; kNotEstimated for none.
std::string points_text(const SliceResult& slice, const std::vector<std::size_t>& points,
                        std::optional<double> mean_life);

}  // namespace cbmsim
