#include <cmath>
#include <ostream>
#include <string>

#include "batch/outputs/best.hpp"
#include "batch/outputs/optimum_text.hpp"
#include "batch/outputs/output.hpp"
#include "batch/outputs/words.hpp"
#include "console/console.hpp"
#include "report/report.hpp"

namespace cbmsim {

namespace {

/// A cell of 13 columns: the figure, or kNotEstimated right-aligned.
std::string cell(double value) {
  if (std::isfinite(value)) return format_real(value, 13, 6);
  return std::string(3, ' ') + std::string(kNotEstimated);  // 10 code points
}

/// The points of a slice, each under its periodicity, then its best lines.
void write_slice(std::ostream& out, const SliceResult& slice) {
  const std::vector<PointEstimate>& points = slice.points;
  for (const PointEstimate& p : points) {
    out << '\n';
    out << "точка " << p.point << " из " << points.size() << ": " << label_of(kHtRow) << " = "
        << value_text(p.value.HT, 6) << '\n';
    // A row is the 38-character label and three cells of 14 columns: 80 in all.
    out << std::string(38, ' ') << "      значение     нижн. 95%    верхн. 95%\n";
    // The rows of the results page, then those of the labour page.
    auto write_row = [&](const ShownIndicator& row) {
      out << row.label << ' ' << cell(p.value.*row.member) << ' ' << cell(p.lo.*row.member) << ' '
          << cell(p.hi.*row.member) << '\n';
    };
    for (const ShownIndicator& row : kResultRows) write_row(row);
    for (const ShownIndicator& row : kLabourRows) write_row(row);
  }
  out << '\n';
  for (const std::string& line : best_lines(slice)) out << line << '\n';
  if (slice.optimum) {
    for (const std::string& line : optimum_lines(*slice.optimum)) out << line << '\n';
  }
}

}  // namespace

void write_table(std::ostream& out, const StudyResult& result) {
  if (!result.vary) {
    for (const std::string& line : results_header(result.study, HeaderFor::table)) out << line << '\n';
  }
  const std::size_t points = result.slices.empty() ? 0 : result.slices.front().points.size();
  out << "зерно " << result.seed << ", повторений в точке " << result.replications << ", точек " << points
      << ", доверительные интервалы 95%\n";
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
