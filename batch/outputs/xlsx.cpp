#include "batch/outputs/xlsx.hpp"

#if defined(CBMSIM_HAVE_XLSXWRITER)

#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "batch/outputs/optimum_text.hpp"
#include "batch/outputs/words.hpp"
#include "batch_version.hpp"
#include "report/report.hpp"

namespace cbmsim {

namespace {

constexpr const char* kStudySheet = "Исследование";
constexpr const char* kPointsSheet = "Показатели";
constexpr const char* kChartSheet = "График";

/// The largest integer below which every integer is a double exactly.
constexpr std::uint64_t kExactIntegers = 9007199254740992ULL;  // 2^53

/// The cell formats of one workbook.
class Formats {
 public:
  explicit Formats(lxw_workbook* workbook) {
    header_ = workbook_add_format(workbook);
    format_set_bold(header_);
    format_set_bg_color(header_, 0xF2F2F2);
    format_set_border(header_, LXW_BORDER_THIN);
    format_set_align(header_, LXW_ALIGN_CENTER);
    title_ = workbook_add_format(workbook);
    format_set_bold(title_);
    format_set_font_size(title_, 14);
    bold_ = workbook_add_format(workbook);
    format_set_bold(bold_);
    wrap_ = workbook_add_format(workbook);
    format_set_text_wrap(wrap_);
    format_set_align(wrap_, LXW_ALIGN_VERTICAL_TOP);
    integer_ = workbook_add_format(workbook);
    format_set_num_format(integer_, "0");
    static constexpr std::array<const char*, 7> kPatterns = {"0",      "0.0",     "0.00",    "0.000",
                                                             "0.0000", "0.00000", "0.000000"};
    for (std::size_t d = 0; d < kPatterns.size(); ++d) {
      decimals_[d] = workbook_add_format(workbook);
      format_set_num_format(decimals_[d], kPatterns[d]);
    }
  }
  lxw_format* header() const { return header_; }
  lxw_format* title() const { return title_; }
  lxw_format* bold() const { return bold_; }
  lxw_format* wrap() const { return wrap_; }
  lxw_format* integer() const { return integer_; }
  lxw_format* decimals(int d) const { return decimals_[static_cast<std::size_t>(std::clamp(d, 0, 6))]; }

 private:
  lxw_format* header_;
  lxw_format* title_;
  lxw_format* bold_;
  lxw_format* wrap_;
  lxw_format* integer_;
  std::array<lxw_format*, 7> decimals_{};
};

/// A number, or nothing where it was not estimated.
void number(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, double value, lxw_format* format) {
  if (std::isfinite(value)) worksheet_write_number(sheet, row, col, value, format);
}

/// A count: a number while a double holds it exactly, else its digits as
/// text (a clock seed may exceed 2^53, and a rounded seed reproduces nothing).
void count(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, std::uint64_t value, const Formats& formats) {
  if (value < kExactIntegers) {
    worksheet_write_number(sheet, row, col, static_cast<double>(value), formats.integer());
  } else {
    worksheet_write_string(sheet, row, col, std::to_string(value).c_str(), nullptr);
  }
}

void write_study_sheet(lxw_worksheet* sheet, const StudyResult& result, const Formats& formats) {
  worksheet_set_column(sheet, 0, 0, 24, nullptr);
  worksheet_set_column(sheet, 1, 1, 80, formats.wrap());
  worksheet_set_column(sheet, 2, 2, 18, nullptr);
  worksheet_set_column(sheet, 3, 3, 60, nullptr);
  lxw_row_t row = 0;
  worksheet_write_string(sheet, row++, 0, "Результаты исследования периодичности контроля", formats.title());
  ++row;
  worksheet_write_string(sheet, row, 0, "запись", formats.header());
  worksheet_write_string(sheet, row, 1, "вопрос диалога", formats.header());
  worksheet_write_string(sheet, row, 2, "значение", formats.header());
  worksheet_write_string(sheet, row, 3, "пояснение", formats.header());
  ++row;
  for (const EntryInfo& info : used_entries(result.study, result.has_MM)) {
    const Entry entry = info.entry;
    worksheet_write_string(sheet, row, 0, std::string(info.name).c_str(), nullptr);
    worksheet_write_string(sheet, row, 1, std::string(entry_question(entry)).c_str(), nullptr);
    if (result.vary && result.vary->entry == entry) {
      std::string values;
      for (std::size_t j = 0; j < result.vary->values.size(); ++j) {
        values += (j > 0 ? ", " : "") + vary_value_text(*result.vary, j);
      }
      worksheet_write_string(sheet, row, 2, "второй параметр", nullptr);
      worksheet_write_string(sheet, row, 3, values.c_str(), nullptr);
    } else {
      worksheet_write_number(sheet, row, 2, get_entry(result.study, entry), nullptr);
      if (entry == Entry::VV || entry == Entry::ZZZZ) {
        worksheet_write_string(sheet, row, 3, entry_value_text(result.study, entry).c_str(), nullptr);
      }
    }
    ++row;
  }
  ++row;
  auto fact = [&](const char* what) {
    worksheet_write_string(sheet, row, 0, what, formats.bold());
    return row++;
  };
  count(sheet, fact("зерно"), 2, result.seed, formats);
  count(sheet, fact("повторений в точке"), 2, result.replications, formats);
  count(sheet, fact("запрошено повторений"), 2, result.requested, formats);
  if (!result.slices.empty())
    count(sheet, fact("точек периодичности"), 2, result.slices.front().points.size(), formats);
  if (result.precision) {
    const lxw_row_t r = fact("цель точности");
    worksheet_write_number(sheet, r, 2, result.precision->target, nullptr);
    worksheet_write_string(sheet, r, 3, result.precision->met ? "достигнута" : "не достигнута", nullptr);
  }
  for (std::size_t s = 0; s < result.slices.size(); ++s) {
    if (!result.slices[s].optimum) continue;
    const std::string line = optimum_line(*result.slices[s].optimum);
    const std::string text = result.vary ? slice_text(*result.vary, s) + ": " + line : line;
    worksheet_write_string(sheet, fact("оптимум"), 1, text.c_str(), nullptr);
  }
  worksheet_write_string(sheet, fact("прогон прерван"), 2, result.interrupted ? "да" : "нет", nullptr);
  worksheet_write_string(sheet, fact("версия программы"), 2, std::string(kBatchVersion).c_str(), nullptr);
  worksheet_write_string(sheet, fact("командная строка"), 1, result.command_line.c_str(), nullptr);

  // What the columns of the other sheet are.
  ++row;
  worksheet_write_string(sheet, row, 0, "показатель", formats.header());
  worksheet_write_string(sheet, row, 1, "на страницах результатов", formats.header());
  worksheet_write_string(sheet, row, 2, "знаков", formats.header());
  ++row;
  std::vector<ShownIndicator> list = {kHtRow};
  list.insert(list.end(), kColumnIndicators.begin(), kColumnIndicators.end());
  for (const ShownIndicator& ind : list) {
    worksheet_write_string(sheet, row, 0, std::string(ind.name).c_str(), nullptr);
    worksheet_write_string(sheet, row, 1, std::string(label_of(ind)).c_str(), nullptr);
    worksheet_write_number(sheet, row, 2, ind.decimals, nullptr);
    ++row;
  }
}

/// Where the chart finds its data on the points sheet.
struct ChartData {
  lxw_row_t first = 0, last = 0;  ///< rows of the shown slice
  lxw_col_t HT = 0;
  lxw_col_t KTI1 = 0, KTI1_lo = 0, KTI1_hi = 0;
  lxw_col_t TREL = 0, TREL_lo = 0, TREL_hi = 0;
  double HT_min = 0, HT_max = 0;
};

ChartData write_points_sheet(lxw_worksheet* sheet, const StudyResult& result, const Formats& formats) {
  const std::vector<PointColumn>& columns = point_columns();
  // The csv's columns, the value of the second entry before them.
  const lxw_col_t first_col = result.vary ? 1 : 0;
  auto column_of = [&](std::string_view name) {
    for (std::size_t k = 0; k < columns.size(); ++k) {
      if (columns[k].name == name) return static_cast<lxw_col_t>(first_col + k);
    }
    return static_cast<lxw_col_t>(0);
  };
  if (result.vary) worksheet_write_string(sheet, 0, 0, result.vary->name.c_str(), formats.header());
  for (std::size_t k = 0; k < columns.size(); ++k) {
    worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(first_col + k), columns[k].name.c_str(), formats.header());
  }
  worksheet_set_column(sheet, 0, static_cast<lxw_col_t>(first_col + columns.size() - 1), 11, nullptr);
  worksheet_set_column(sheet, first_col, first_col, 6, nullptr);
  worksheet_set_column(sheet, column_of("seed"), column_of("seed"), 21, nullptr);
  // The point and its periodicity stay in view.
  worksheet_freeze_panes(sheet, 1, first_col + 2);

  ChartData chart;
  chart.HT = column_of("HT");
  chart.KTI1 = column_of("KTI1");
  chart.KTI1_lo = column_of("KTI1_lo");
  chart.KTI1_hi = column_of("KTI1_hi");
  chart.TREL = column_of("TREL");
  chart.TREL_lo = column_of("TREL_lo");
  chart.TREL_hi = column_of("TREL_hi");

  const std::size_t shown = shown_slice(result);
  lxw_row_t row = 1;
  for (std::size_t s = 0; s < result.slices.size(); ++s) {
    const SliceResult& slice = result.slices[s];
    if (s == shown) chart.first = row;
    for (std::size_t i = 0; i < slice.points.size(); ++i, ++row) {
      if (result.vary) {
        number(sheet, row, 0, s < result.vary->values.size() ? result.vary->values[s] : NAN, nullptr);
      }
      for (std::size_t k = 0; k < columns.size(); ++k) {
        const lxw_col_t col = static_cast<lxw_col_t>(first_col + k);
        const Cell cell = point_cell(columns[k], result, slice, i);
        switch (cell.kind) {
          case Cell::Kind::count: count(sheet, row, col, cell.count, formats); break;
          case Cell::Kind::real: number(sheet, row, col, cell.real, formats.decimals(columns[k].decimals)); break;
          case Cell::Kind::flag: worksheet_write_boolean(sheet, row, col, cell.flag, nullptr); break;
        }
      }
    }
    if (s == shown) {
      chart.last = row - 1;
      if (!slice.points.empty()) {
        chart.HT_min = slice.points.front().value.HT;
        chart.HT_max = slice.points.back().value.HT;
      }
    }
  }
  return chart;
}

/// One chart: an indicator and its 95% bounds against the periodicity.
lxw_chart* add_chart(lxw_workbook* workbook, const ChartData& data, std::string_view name, lxw_col_t value,
                     lxw_col_t lo, lxw_col_t hi, lxw_color_t colour, std::string_view title) {
  lxw_chart* chart = workbook_add_chart(workbook, LXW_CHART_SCATTER_STRAIGHT_WITH_MARKERS);
  struct Series {
    std::string name;
    lxw_col_t col;
    bool bound;
  };
  const Series series[] = {{std::string(name), value, false},
                           {std::string(name) + " нижн. 95%", lo, true},
                           {std::string(name) + " верхн. 95%", hi, true}};
  for (const Series& s : series) {
    lxw_chart_series* added = chart_add_series(chart, nullptr, nullptr);
    chart_series_set_categories(added, kPointsSheet, data.first, data.HT, data.last, data.HT);
    chart_series_set_values(added, kPointsSheet, data.first, s.col, data.last, s.col);
    chart_series_set_name(added, s.name.c_str());
    lxw_chart_line line{};
    line.color = colour;
    line.width = s.bound ? 1.0f : 2.25f;
    line.dash_type = s.bound ? LXW_CHART_LINE_DASH_DASH : LXW_CHART_LINE_DASH_SOLID;
    chart_series_set_line(added, &line);
    if (s.bound) {
      chart_series_set_marker_type(added, LXW_CHART_MARKER_NONE);
    } else {
      chart_series_set_marker_type(added, LXW_CHART_MARKER_CIRCLE);
      chart_series_set_marker_size(added, 5);
      lxw_chart_fill fill{};
      fill.color = colour;
      chart_series_set_marker_fill(added, &fill);
      lxw_chart_line border{};
      border.color = colour;
      chart_series_set_marker_line(added, &border);
    }
  }
  chart_title_set_name(chart, std::string(title).c_str());
  chart_axis_set_name(chart->x_axis, "относительная периодичность контроля ТС, tкон/tср");
  chart_axis_set_num_format(chart->x_axis, "0.000");
  if (data.HT_min < data.HT_max) {
    chart_axis_set_min(chart->x_axis, data.HT_min);
    chart_axis_set_max(chart->x_axis, data.HT_max);
  }
  chart_axis_set_name(chart->y_axis, std::string(name).c_str());
  chart_legend_set_position(chart, LXW_CHART_LEGEND_BOTTOM);
  chart_show_blanks_as(chart, LXW_CHART_BLANKS_AS_GAP);
  return chart;
}

}  // namespace

bool xlsx_available() { return true; }

bool write_xlsx(const std::string& path, const StudyResult& result, std::string& reason) {
  lxw_workbook* workbook = workbook_new(path.c_str());
  if (workbook == nullptr) {
    reason = "не удалось начать книгу " + path;
    return false;
  }
  const Formats formats(workbook);
  lxw_worksheet* study = workbook_add_worksheet(workbook, kStudySheet);
  lxw_worksheet* points = workbook_add_worksheet(workbook, kPointsSheet);
  lxw_worksheet* plot = workbook_add_worksheet(workbook, kChartSheet);
  write_study_sheet(study, result, formats);
  const ChartData data = write_points_sheet(points, result, formats);

  std::string where;
  if (result.vary && !result.slices.empty()) {
    const std::size_t s = shown_slice(result);
    if (s < result.vary->values.size()) where = ", " + slice_text(*result.vary, s);
  }
  worksheet_write_string(plot, 0, 0, ("KTI1 и TREL в зависимости от периодичности контроля" + where).c_str(),
                         formats.title());
  if (!result.slices.empty() && !result.slices[shown_slice(result)].points.empty()) {
    const ShownIndicator& KTI1 = shown_indicator("KTI1");
    const ShownIndicator& TREL = shown_indicator("TREL");
    lxw_chart_options place{};
    place.x_scale = 2.0;
    place.y_scale = 1.5;
    worksheet_insert_chart_opt(plot, 2, 0,
                               add_chart(workbook, data, "KTI1", data.KTI1, data.KTI1_lo, data.KTI1_hi, 0x1F5FA8,
                                         std::string(label_of(KTI1)) + " (KTI1)" + where),
                               &place);
    worksheet_insert_chart_opt(plot, 25, 0,
                               add_chart(workbook, data, "TREL", data.TREL, data.TREL_lo, data.TREL_hi, 0xC62828,
                                         std::string(label_of(TREL)) + " (TREL)" + where),
                               &place);
  }
  const lxw_error error = workbook_close(workbook);
  if (error != LXW_NO_ERROR) {
    reason = "не удалось записать книгу " + path + ": " + lxw_strerror(error);
    return false;
  }
  return true;
}

}  // namespace cbmsim

#else

namespace cbmsim {

bool xlsx_available() { return false; }

bool write_xlsx(const std::string&, const StudyResult&, std::string& reason) {
  reason = "запись книги XLSX недоступна: программа собрана без libxlsxwriter";
  return false;
}

}  // namespace cbmsim

#endif
