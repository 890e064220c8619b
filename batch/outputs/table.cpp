#include <cmath>
#include <ostream>
#include <string>

#include "batch/outputs/best.hpp"
#include "batch/outputs/optimum_text.hpp"
#include "batch/outputs/output.hpp"
#include "batch/outputs/tradeoff_lines.hpp"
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

/// The times of a point in hours, with the item's mean life: rows as those
/// of the pages, each label within the same 38 columns.
void write_hours_rows(std::ostream& out, const PointEstimate& p, double mean_life) {
  struct Row {
    std::string_view label;
    double Indicators::*member;
  };
  static constexpr Row kRows[] = {{"периодичность контроля, ч", &Indicators::HT},
                                  {"средняя наработка до планового ТО, ч", &Indicators::TBB},
                                  {"средняя наработка до отказа, ч", &Indicators::TOT},
                                  {"наработка от контроля до отказа, ч", &Indicators::TRE},
                                  {"продолжительность цикла, ч", &Indicators::CIKL}};
  const int decimals = hours_decimals(6, mean_life);
  auto hours_cell = [&](double value) {
    if (std::isfinite(value)) return format_real(value * mean_life, 13, decimals);
    return std::string(3, ' ') + std::string(kNotEstimated);
  };
  for (const Row& row : kRows) {
    out << row.label << std::string(38 - text_columns(row.label), ' ') << ' ' << hours_cell(p.value.*row.member) << ' '
        << hours_cell(p.lo.*row.member) << ' ' << hours_cell(p.hi.*row.member) << '\n';
  }
}

/// What the best point of each criterion costs in the other, the points
/// that no other beats clearly on both, and the best point under the
/// constraints when there are some.
void write_tradeoff(std::ostream& out, const StudyResult& result, const SliceResult& slice) {
  for (const std::string& line : tradeoff_lines(slice, result.mean_life)) out << line << '\n';
  out << tradeoff_set_line(slice, result.mean_life) << '\n';
  for (const std::string& line : constrained_lines(slice, result.constraints, result.mean_life)) out << line << '\n';
}

/// The points of a slice, each under its periodicity, then its best lines.
void write_slice(std::ostream& out, const StudyResult& result, const SliceResult& slice) {
  const std::vector<PointEstimate>& points = slice.points;
  for (const PointEstimate& p : points) {
    out << '\n';
    out << "точка " << p.point << " из " << points.size() << ": " << row_label(kHtRow) << " = "
        << periodicity_text(slice, p.value.HT)
        << (result.mean_life ? " (" + hours_text(p.value.HT, *result.mean_life, grid_decimals(slice)) + ")" : "")
        << '\n';
    out << std::string(kLabelColumns, ' ') << "   значение  нижн. 95% верхн. 95%\n";
    // The rows of the results page, then those of the labour page.
    auto write_row = [&](const ShownIndicator& row) {
      const int decimals = figure_decimals(p, row);
      out << padded(row_label(row), kLabelColumns) << cell(p.value.*row.member, decimals)
          << cell(p.lo.*row.member, decimals) << cell(p.hi.*row.member, decimals) << '\n';
    };
    for (const ShownIndicator& row : kResultRows) write_row(row);
    for (const ShownIndicator& row : kLabourRows) write_row(row);
    if (result.mean_life) write_hours_rows(out, p, *result.mean_life);
  }
  out << '\n';
  for (const std::string& line : best_lines(slice, result.mean_life)) out << line << '\n';
  write_tradeoff(out, result, slice);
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
  if (result.mean_life) out << "средний ресурс изделия " << general_text(*result.mean_life) << " ч\n";
  if (!result.periodicities.empty()) {
    out << "периодичности списком, вместо NN..DS:";
    for (std::size_t k = 0; k < result.periodicities.size(); ++k) {
      out << (k > 0 ? ", " : " ") << general_text(result.periodicities[k]);
    }
    out << '\n';
  }
  if (!result.vary) {
    if (!result.slices.empty()) write_slice(out, result, result.slices.front());
    return;
  }
  const VaryInfo& vary = *result.vary;
  out << "вторая запись " << vary.name << ": значений " << vary.values.size() << ", от " << vary_value_text(vary, 0)
      << " до " << vary_value_text(vary, vary.values.size() - 1) << '\n';
  for (std::size_t s = 0; s < result.slices.size(); ++s) {
    out << "\n======== " << slice_text(vary, s) << " (значение " << s + 1 << " из " << vary.values.size()
        << ") ========\n";
    for (const std::string& line : results_header(result.slices[s].study, HeaderFor::table)) out << line << '\n';
    write_slice(out, result, result.slices[s]);
  }
  out << '\n';
  for (const std::string& line : study_best_lines(result)) out << line << '\n';
}

}  // namespace cbmsim
