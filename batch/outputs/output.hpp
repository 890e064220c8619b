// The results of a batch run in the three formats of standard output (an
// aligned table with the labels of the result pages, csv, json). Each format
// has its own file (output_table.cpp, output_csv.cpp, output_json.cpp); the
// texts they share are in output_text.hpp. Every writer reads the run's
// StudyResult and nothing else; the plot, the report and the workbook are
// in plot.hpp, report_html.hpp and output_xlsx.hpp.
#pragma once

#include <iosfwd>

#include "batch/stats/result.hpp"

namespace cbmsim {

enum class Format { table, csv, json };

/// The study's header, the seed and counts, then a block of points per
/// slice with the best-point lines and the sets that may be best; with a
/// second entry, the whole study's best pairs last.
void write_table(std::ostream& out, const StudyResult& result);

/// A header row, then a row per point (with a second entry, its value
/// first), slice by slice.
void write_csv(std::ostream& out, const StudyResult& result);

/// One json document: the study, seed and counts, the points and the best
/// (with a second entry, a slice of each per value).
void write_json(std::ostream& out, const StudyResult& result);

}  // namespace cbmsim
