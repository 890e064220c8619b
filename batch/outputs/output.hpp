// The outputs of a batch run: one writer per format, each in a file of its
// own (table.cpp, csv.cpp, json.cpp, summary.cpp; the plot, the HTML report and the
// workbook in plot.hpp, html.hpp and xlsx.hpp), every one reading the run's
// StudyResult and nothing else, and the one table of them (output.cpp) by
// which the program finds a format by its name. A new format is its file
// and one line of that table. The words the writers share are in
// words.hpp, the lines naming the best points in best.hpp.
#pragma once

#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

#include "batch/stats/result.hpp"

namespace cbmsim {

/// The formats of standard output (--format), in the order of writers().
enum class Format { table, csv, json, summary };

/// What a writer may need besides the result: the date the report shows,
/// as the caller writes it (so that a test can fix it).
struct WriteContext {
  std::string_view date;
};

/// Where a writer puts what it writes: a stream, and for an output file
/// also the file's name, for the workbook, whose library opens and writes
/// the file itself (OutputFile::target gives both).
struct OutputTarget {
  std::ostream& stream;
  std::string path;  ///< empty for standard output
};

/// One output format.
struct Writer {
  std::string_view name;  ///< "table", "csv", "json" as --format names them; "plot", "report", "xlsx" as their options
  bool standard_output;   ///< written to standard output, else to a file of its own
  /// Writes the whole result. False with one line in Russian when it cannot
  /// (a failed stream shows in the stream's state instead, for its owner to check).
  bool (*write)(const OutputTarget& target, const StudyResult& result, const WriteContext& context,
                std::string& reason);
};

/// Every writer, those of standard output first, in the order of Format.
std::span<const Writer> writers();

/// The writer of that name; none for a name outside the table.
const Writer* find_writer(std::string_view name);

/// The writer of a format of standard output.
const Writer& writer_of(Format format);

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

/// What a person needs on one screen, within 80 columns: a line per point
/// (periodicity, KTI1 and TREL with their intervals, the difference of each
/// to the best point, marks for the best and those that may be best); with
/// a second entry a line per value (the best periodicities, the sets that
/// may be best and the best figures), then the study's best pairs.
void write_summary(std::ostream& out, const StudyResult& result);

}  // namespace cbmsim
