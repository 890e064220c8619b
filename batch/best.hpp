// The best points of a grid: the highest KTI1 and the lowest TREL, and
// whether either is an end of the grid.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "batch/batch.hpp"

namespace cbmsim {

/// The points with the best KTI1 and the best TREL (the first on ties).
struct Best {
  std::size_t KTI1 = 0;
  std::size_t TREL = 0;
};

/// The best points of a grid that has at least one point.
Best find_best(const std::vector<PointEstimate>& points);

/// Whether point i is an end of a grid that spans a range.
bool at_grid_end(const std::vector<PointEstimate>& points, std::size_t i);

/// The periodicity with the highest KTI1 and the one with the lowest TREL,
/// with their intervals, each followed by a warning when it is an end of
/// the grid (the optimum may then lie outside the range studied).
std::vector<std::string> best_lines(const std::vector<PointEstimate>& points);

}  // namespace cbmsim
