#include <ostream>
#include <string>

#include "batch/output.hpp"
#include "batch/output_text.hpp"
#include "console/console.hpp"
#include "report/report.hpp"

namespace cbmsim {

void write_table(std::ostream& out, const RunInfo& info, const std::vector<PointEstimate>& points) {
  for (const std::string& line : results_header(info.study, HeaderFor::table)) out << line << '\n';
  out << "зерно " << info.seed << ", повторений в точке " << info.replications << ", точек " << points.size()
      << ", доверительные интервалы 95%\n";
  for (const PointEstimate& p : points) {
    out << '\n';
    out << "точка " << p.point << " из " << points.size() << ": " << trimmed(kHtRow.label) << " = " << fixed6(p.value.HT)
        << '\n';
    // A row is the 38-character label and three cells of 14 columns: 80 in all.
    out << std::string(38, ' ') << "      значение     нижн. 95%    верхн. 95%\n";
    // The rows of the results page, then those of the labour page.
    auto write_row = [&](const IndicatorInfo& row) {
      out << row.label << ' ' << format_real(p.value.*row.member, 13, 6) << ' '
          << format_real(p.lo.*row.member, 13, 6) << ' ' << format_real(p.hi.*row.member, 13, 6) << '\n';
    };
    for (const IndicatorInfo& row : kResultRows) write_row(row);
    for (const IndicatorInfo& row : kLabourRows) write_row(row);
  }
  out << '\n';
  for (const std::string& line : best_lines(points)) out << line << '\n';
}

}  // namespace cbmsim
