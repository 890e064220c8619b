// Small run results with values typed by hand, for the tests of the
// outputs. The test scripts that read the written plot, report and workbook
// back state the same values again, on their own.
#pragma once

#include <string>
#include <vector>

#include "batch/stats/result.hpp"

namespace cbmsim {

/// Six points, periodicity 0.1 to 0.6: best KTI1 at point 3 (0.8123), best
/// TREL at point 4 (19.8), MA not estimated at point 2.
StudyResult plain_fixture();

/// Over AP = 0.8, 0.85, 0.9, five points each: the best KTI1 pair at
/// AP = 0.85, point 2; the best TREL pair at AP = 0.9, point 4.
StudyResult vary_fixture();

/// A hundred points of smooth curves (no markers).
StudyResult dense_fixture();

/// Variant 3 under the Weibull law, interrupted short of a precision target,
/// the best KTI1 at the end of the grid, KTI1 and TREL not estimated at
/// point 1, study text that needs escaping in the command line.
StudyResult edge_fixture();

/// Five points, periodicity 0.1 to 0.5, whose comparisons with the best
/// points are as a real run's: the highest KTI1 at point 3 (0.83), the
/// lowest TREL at point 5 (22.0); points 1 and 2 are beaten clearly on both
/// by point 3, points 3 to 5 are the trade-off set. The item's mean life is
/// 8000 hours.
StudyResult tradeoff_fixture();

/// The fixtures by name: plain, vary, dense, edge, tradeoff.
std::vector<std::string> fixture_names();
StudyResult fixture(const std::string& name);

}  // namespace cbmsim
