#include "batch/outputs/xlsx.hpp"

#if defined(CBMSIM_HAVE_XLSXWRITER)

#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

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
  worksheet_write_string(sheet, fact("прогон прерван"), 2, result.interrupted ? "да" : "нет", nullptr);
  worksheet_write_string(sheet, fact("версия программы"), 2, std::string(kBatchVersion).c_str(), nullptr);
  worksheet_write_string(sheet, fact("командная строка"), 1, result.command_line.c_str(), nullptr);

  // What the columns of the other sheet are.
  ++row;
  worksheet_write_string(sheet, row, 0, "показатель", formats.header());
  worksheet_write_string(sheet, row, 1, "на страницах результатов", formats.header());
  worksheet_write_string(sheet, row, 2, "знаков", formats.header());
  ++row;
  std::vector<IndicatorInfo> list = {indicator("HT")};
  for (const IndicatorInfo& ind : csv_indicators()) list.push_back(ind);
  for (const IndicatorInfo& ind : list) {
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
  const std::vector<IndicatorInfo> list = csv_indicators();
  const IndicatorInfo& HT = indicator("HT");
  const lxw_col_t first_col = result.vary ? 1 : 0;
  ChartData chart;

  // Header: the csv's columns, the value of the second entry before them.
  std::vector<std::string> header;
  if (result.vary) header.push_back(result.vary->name);
  header.push_back("point");
  header.push_back("HT");
  for (const IndicatorInfo& ind : list) header.emplace_back(ind.name);
  for (const IndicatorInfo& ind : list) {
    header.push_back(std::string(ind.name) + "_lo");
    header.push_back(std::string(ind.name) + "_hi");
  }
  header.insert(header.end(), {"seed", "replications"});
  for (const char* name : {"KTI1", "TREL"}) {
    for (const char* suffix : {"_diff", "_diff_lo", "_diff_hi", "_maybe_best"})
      header.push_back(std::string(name) + suffix);
  }
  for (std::size_t c = 0; c < header.size(); ++c) {
    worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), header[c].c_str(), formats.header());
  }
  worksheet_set_column(sheet, 0, static_cast<lxw_col_t>(header.size() - 1), 11, nullptr);
  worksheet_set_column(sheet, first_col, first_col, 6, nullptr);
  const lxw_col_t seed_col = first_col + 2 + static_cast<lxw_col_t>(3 * list.size());
  worksheet_set_column(sheet, seed_col, seed_col, 21, nullptr);
  worksheet_freeze_panes(sheet, 1, first_col + 2);

  auto column_of = [&](std::string_view name) {
    for (std::size_t k = 0; k < list.size(); ++k) {
      if (list[k].name == name) return static_cast<lxw_col_t>(first_col + 2 + k);
    }
    return static_cast<lxw_col_t>(0);
  };
  const lxw_col_t bounds = first_col + 2 + static_cast<lxw_col_t>(list.size());
  chart.HT = first_col + 1;
  chart.KTI1 = column_of("KTI1");
  chart.TREL = column_of("TREL");
  chart.KTI1_lo = bounds + 2 * (chart.KTI1 - first_col - 2);
  chart.KTI1_hi = chart.KTI1_lo + 1;
  chart.TREL_lo = bounds + 2 * (chart.TREL - first_col - 2);
  chart.TREL_hi = chart.TREL_lo + 1;

  const std::size_t shown = shown_slice(result);
  const int KTI1_decimals = indicator("KTI1").decimals, TREL_decimals = indicator("TREL").decimals;
  lxw_row_t row = 1;
  for (std::size_t s = 0; s < result.slices.size(); ++s) {
    const SliceResult& slice = result.slices[s];
    if (s == shown) chart.first = row;
    for (std::size_t i = 0; i < slice.points.size(); ++i, ++row) {
      const PointEstimate& p = slice.points[i];
      lxw_col_t col = 0;
      if (result.vary) {
        number(sheet, row, col++, s < result.vary->values.size() ? result.vary->values[s] : NAN, nullptr);
      }
      worksheet_write_number(sheet, row, col++, p.point, formats.integer());
      number(sheet, row, col++, p.value.HT, formats.decimals(HT.decimals));
      for (const IndicatorInfo& ind : list)
        number(sheet, row, col++, p.value.*ind.member, formats.decimals(ind.decimals));
      for (const IndicatorInfo& ind : list) {
        number(sheet, row, col++, p.lo.*ind.member, formats.decimals(ind.decimals));
        number(sheet, row, col++, p.hi.*ind.member, formats.decimals(ind.decimals));
      }
      count(sheet, row, col++, result.seed, formats);
      count(sheet, row, col++, result.replications, formats);
      if (i < slice.decisions.size()) {
        const PointDecision& d = slice.decisions[i];
        for (const auto& [c, decimals] : {std::pair{d.KTI1, KTI1_decimals}, std::pair{d.TREL, TREL_decimals}}) {
          number(sheet, row, col++, c.diff, formats.decimals(decimals));
          number(sheet, row, col++, c.lo, formats.decimals(decimals));
          number(sheet, row, col++, c.hi, formats.decimals(decimals));
          worksheet_write_boolean(sheet, row, col++, c.maybe_best, nullptr);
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
    const IndicatorInfo& KTI1 = indicator("KTI1");
    const IndicatorInfo& TREL = indicator("TREL");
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
