/*
 * Writes a study as comma-separated text: one header line, then a row for each point, slice after
 * slice. The header and the rows go through the same list from point_columns, which keeps names
 * and cells in step.
 */
#include <ostream>

#include "batch/outputs/output.hpp"
#include "batch/outputs/words.hpp"

namespace cbmsim {

namespace {

// A flag is written as 1 or 0, and a real goes through csv_real.
std::string csv_cell(const Cell& cell) {
  switch (cell.kind) {
    case Cell::Kind::count: return std::to_string(cell.count);
    case Cell::Kind::real: return csv_real(cell.real);
    case Cell::Kind::flag: return cell.flag ? "1" : "0";
  }
  return {};
}

}  // namespace

void write_csv(std::ostream& out, const StudyResult& result) {
  const std::vector<PointColumn> columns = point_columns(result);
  // With a second entry its value leads every row.
  if (result.vary) out << result.vary->name << ',';
  const char* separator = "";
  for (const PointColumn& column : columns) {
    out << separator << column.name;
    separator = ",";
  }
  out << '\n';
  for (std::size_t s = 0; s < result.slices.size(); ++s) {
    const SliceResult& slice = result.slices[s];
    for (std::size_t i = 0; i < slice.points.size(); ++i) {
      if (result.vary) out << vary_value_text(*result.vary, s) << ',';
      // Starts empty in each row: the leading value, when there is one, has already brought its
      // own comma.
      separator = "";
      for (const PointColumn& column : columns) {
        out << separator << csv_cell(point_cell(column, result, slice, i));
        separator = ",";
      }
      out << '\n';
    }
  }
}

}  // namespace cbmsim
