#include <cmath>
#include <ostream>
#include <string>

#include "batch/outputs/best.hpp"
#include "batch/outputs/output.hpp"
#include "batch/outputs/words.hpp"
#include "console/console.hpp"
#include "console/shown_text.hpp"
#include "report/report.hpp"

namespace cbmsim {

namespace {

/// A row's label: the label of the result pages with the indicator's code,
/// "коэфф. тех.исп. с учетом контроля (KTI1)".
std::string row_label(const ShownIndicator& row) {
  return std::string(label_of(row)) + " (" + std::string(row.name) + ")";
}

/// The columns of the labels: the longest label with its code. A row is the
/// labels' column and three cells of kCellColumns: 80 in all.
constexpr std::size_t kLabelColumns = 47;
constexpr int kCellColumns = 11;

/// A cell: a blank, then the figure with the decimals right-aligned, or
/// kNotEstimated (10 code points).
std::string cell(double value, int decimals) {
  if (std::isfinite(value)) return ' ' + format_real(value, kCellColumns - 1, decimals);
  return ' ' + std::string(kNotEstimated);
}

std::string padded(std::string text, std::size_t columns) {
  const std::size_t used = text_columns(text);
  if (used < columns) text.append(columns - used, ' ');
  return text;
}

/// The points of a slice, each under its periodicity, then its best lines.
void write_slice(std::ostream& out, const SliceResult& slice) {
  const std::vector<PointEstimate>& points = slice.points;
  for (const PointEstimate& p : points) {
    out << '\n';
    out << "точка " << p.point << " из " << points.size() << ": " << row_label(kHtRow) << " = "
        << periodicity_text(slice, p.value.HT) << '\n';
    out << std::string(kLabelColumns, ' ') << "   значение  нижн. 95% верхн. 95%\n";
    // The rows of the results page, then those of the labour page.
    auto write_row = [&](const ShownIndicator& row) {
      const int decimals = figure_decimals(p, row);
      out << padded(row_label(row), kLabelColumns) << cell(p.value.*row.member, decimals)
          << cell(p.lo.*row.member, decimals) << cell(p.hi.*row.member, decimals) << '\n';
    };
    for (const ShownIndicator& row : kResultRows) write_row(row);
    for (const ShownIndicator& row : kLabourRows) write_row(row);
  }
  out << '\n';
  for (const std::string& line : best_lines(slice)) out << line << '\n';
}

}  // namespace

void write_table(std::ostream& out, const StudyResult& result) {
  if (!result.vary) {
    for (const std::string& line : results_header(result.study, HeaderFor::table)) out << line << '\n';
  }
  const std::size_t points = result.slices.empty() ? 0 : result.slices.front().points.size();
  out << "зерно " << result.seed << ", повторений в точке " << result.replications << ", точек " << points
      << ", доверительные интервалы 95%\n";
  if (result.interrupted) {
    out << "прервано: выполнено " << result.replications << " из " << result.requested
        << " повторений в точке; оценки по выполненным\n";
  }
  if (result.precision) {
    // The target is the relative 95% half-width of KTI1 and TREL at every point.
    out << "точность " << general_text(result.precision->target)
        << " (полуширина 95% KTI1 и TREL): " << (result.precision->met ? "достигнута" : "не достигнута")
        << ", повторений в точке " << result.precision->replications << '\n';
  }
  if (!result.vary) {
    if (!result.slices.empty()) write_slice(out, result.slices.front());
    return;
  }
  const VaryInfo& vary = *result.vary;
  out << "вторая запись " << vary.name << ": значений " << vary.values.size() << ", от " << vary_value_text(vary, 0)
      << " до " << vary_value_text(vary, vary.values.size() - 1) << '\n';
  for (std::size_t s = 0; s < result.slices.size(); ++s) {
    out << "\n======== " << slice_text(vary, s) << " (значение " << s + 1 << " из " << vary.values.size()
        << ") ========\n";
    for (const std::string& line : results_header(result.slices[s].study, HeaderFor::table)) out << line << '\n';
    write_slice(out, result.slices[s]);
  }
  out << '\n';
  for (const std::string& line : study_best_lines(result)) out << line << '\n';
}

}  // namespace cbmsim
