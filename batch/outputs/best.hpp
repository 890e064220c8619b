// The best points of a grid (the highest KTI1 and the lowest TREL), the sets
// of points that may be best, whether a best point is an end of the range
// studied, and the lines that name them in the table and in the summary on
// standard error; over a second entry, also the best pair (value,
// periodicity) of the whole study.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "batch/outputs/words.hpp"
#include "batch/stats/result.hpp"

namespace cbmsim {

/// Whether point i is an end of a grid that spans a range: its smallest or
/// its largest periodicity.
bool at_grid_end(const std::vector<PointEstimate>& points, std::size_t i);

/// Whether slice s is an end of a second entry's range (a range of more
/// than one value).
bool at_value_end(const StudyResult& result, std::size_t s);

/// The line naming the set that may be best, e.g. "не отличимы от
/// наилучшего по KTI1 (95%): периодичности 0.045 .. 0.060 (точки 4-6 из 6)";
/// points that do not follow one another are listed ("точки 1, 3-4 из 6").
/// With the item's mean life the periodicities are given in hours as well.
std::string maybe_best_line(const SliceResult& slice, const Optimised& optimised,
                            std::optional<double> mean_life = std::nullopt);

/// The periodicity with the highest KTI1 and the one with the lowest TREL,
/// with their intervals, each followed by a warning when it is an end of
/// the grid (the optimum may then lie outside the range studied) and by
/// the line of the set that may be best.
std::vector<std::string> best_lines(const SliceResult& slice, std::optional<double> mean_life = std::nullopt);

/// For a study over a second entry: the pair (value, periodicity) with the
/// highest KTI1 and the one with the lowest TREL, with their intervals,
/// each followed by a warning for a coordinate at an end of its range
/// (the pairs of best_pair, words.hpp).
/// Empty without a second entry.
std::vector<std::string> study_best_lines(const StudyResult& result);

}  // namespace cbmsim
