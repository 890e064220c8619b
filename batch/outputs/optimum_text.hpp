// What the outputs say of a search for the best periodicity (--optimize):
// the optimum with its interval and the figures there, or that the range
// searched has none inside it, and how the search went.
#pragma once

#include <string>
#include <vector>

#include "batch/outputs/words.hpp"
#include "batch/stats/result.hpp"

namespace cbmsim {

/// The optimised indicator of a search, as every output names it.
const Optimised& optimised_of(const Optimum& optimum);

/// A figure and its 95% interval with the decimals that show the
/// interval's half-width to two significant digits, and at least `fewest`:
/// "0.86472 (95%: 0.86431 .. 0.86510)"; the interval "нет оценки" when not
/// estimated, the whole kNotEstimated when the figure is not finite.
std::string figure_with_interval(double value, double lo, double hi, int fewest);

/// The decimals of a periodicity with four significant digits.
int periodicity_decimals(double HT);

/// The line of the optimum: "оптимальная периодичность по KTI1: 0.1240
/// (95%: 0.1180 .. 0.1310); KTI1 = 0.86472 (95%: ...); TREL = 9.83 (95%:
/// ...); повторений в точке 262144", or for a study without an interior
/// optimum "... оптимума внутри допустимого диапазона нет: ..." naming the end.
std::string optimum_line(const Optimum& optimum);

/// The optimum's line, then how the search went: the range it covered and
/// its rounds, whether the precision was reached or the cap ended it, and an
/// interrupt.
std::vector<std::string> optimum_lines(const Optimum& optimum);

/// A number of the search's range: four significant digits.
std::string range_text(double value);

}  // namespace cbmsim
