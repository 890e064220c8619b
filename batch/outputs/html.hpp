// The run as one self-contained HTML page an engineer can mail: the
// conclusions, the plots, the study in the dialog's words, every point with
// its intervals, and how the figures were obtained; it prints whole on A4.
// Inline CSS and SVG only: no script, no external reference.
#pragma once

#include <iosfwd>
#include <string_view>

#include "batch/stats/result.hpp"

namespace cbmsim {

/// Writes the report. `date` is shown as given (the caller decides its form,
/// so that a test can fix it).
void write_report(std::ostream& out, const StudyResult& result, std::string_view date);

}  // namespace cbmsim
