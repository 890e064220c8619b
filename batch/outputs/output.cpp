/*
 * Holds the one table that ties a format's name to the function writing it, and the lookups into
 * it. Callers reach a row by name through find_writer or by Format through writer_of, then call
 * its write pointer. Small adapters give the differing writer functions that one signature; most
 * ignore the reason, while the workbook can fail with one.
 */
#include "batch/outputs/output.hpp"

#include "batch/outputs/html.hpp"
#include "batch/outputs/plot.hpp"
#include "batch/outputs/xlsx.hpp"

namespace cbmsim {

namespace {

/// A format that writes a stream and cannot fail otherwise.
template <void (*write)(std::ostream&, const StudyResult&)>
bool to_stream(const OutputTarget& target, const StudyResult& result, const WriteContext&, std::string&) {
  write(target.stream, result);
  return true;
}

bool report(const OutputTarget& target, const StudyResult& result, const WriteContext& context, std::string&) {
  write_report(target.stream, result, context.date);
  return true;
}

/// The workbook library writes the file by its name, not through the stream.
bool workbook(const OutputTarget& target, const StudyResult& result, const WriteContext&, std::string& reason) {
  if (target.path.empty()) {
    reason = "книга XLSX пишется только в файл";
    return false;
  }
  return write_xlsx(target.path, result, reason);
}

// The first four rows must keep the order of Format, which indexes them; the later ones are
// reached by name or through writers().
constexpr Writer kWriters[] = {
    {"table", true, to_stream<write_table>},      // table.cpp
    {"csv", true, to_stream<write_csv>},          // csv.cpp
    {"json", true, to_stream<write_json>},        // json.cpp
    {"summary", true, to_stream<write_summary>},  // summary.cpp
    {"plot", false, to_stream<write_plot>},       // plot.hpp: SVG
    {"report", false, report},                    // html.hpp: the HTML report
    {"xlsx", false, workbook},                    // xlsx.hpp
};

static_assert(kWriters[static_cast<int>(Format::table)].name == "table" &&
              kWriters[static_cast<int>(Format::csv)].name == "csv" &&
              kWriters[static_cast<int>(Format::json)].name == "json" &&
              kWriters[static_cast<int>(Format::summary)].name == "summary");

}  // namespace

std::span<const Writer> writers() { return kWriters; }

const Writer* find_writer(std::string_view name) {
  for (const Writer& writer : kWriters) {
    // The pointer goes into a static table, so it stays valid and is not to be freed.
    if (writer.name == name) return &writer;
  }
  return nullptr;
}

const Writer& writer_of(Format format) { return kWriters[static_cast<std::size_t>(format)]; }

}  // namespace cbmsim
