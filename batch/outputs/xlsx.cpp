#include "batch/outputs/xlsx.hpp"

#if defined(CBMSIM_HAVE_XLSXWRITER)

#include <fcntl.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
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

/// The first error of the library's calls on one workbook. A call that
/// fails does not stop the writing (the workbook must still be closed, to
/// free what the library holds), but the workbook is then not whole.
class Status {
 public:
  void operator()(lxw_error error) {
    if (first_ == LXW_NO_ERROR) first_ = error;
  }
  /// A pointer the library returns: none when it failed (it only fails so for memory).
  template <typename T>
  T* operator()(T* made) {
    if (made == nullptr) (*this)(LXW_ERROR_MEMORY_MALLOC_FAILED);
    return made;
  }
  bool ok() const { return first_ == LXW_NO_ERROR; }
  lxw_error first() const { return first_; }

 private:
  lxw_error first_ = LXW_NO_ERROR;
};

/// Standard error sent to the null device while the library works: it
/// prints its own lines there on a failure, and the program says what
/// failed in one line of its own.
class QuietError {
 public:
  QuietError() {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
  }
  ~QuietError() {
    std::fflush(stderr);
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  QuietError(const QuietError&) = delete;
  QuietError& operator=(const QuietError&) = delete;

 private:
  int saved_ = -1;
};

/// The cell formats of one workbook.
class Formats {
 public:
  Formats(lxw_workbook* workbook, Status& status) {
    // A format that could not be made is left out: its cells get the default.
    if ((header_ = status(workbook_add_format(workbook)))) {
      format_set_bold(header_);
      format_set_bg_color(header_, 0xF2F2F2);
      format_set_border(header_, LXW_BORDER_THIN);
      format_set_align(header_, LXW_ALIGN_CENTER);
    }
    if ((title_ = status(workbook_add_format(workbook)))) {
      format_set_bold(title_);
      format_set_font_size(title_, 14);
    }
    if ((bold_ = status(workbook_add_format(workbook)))) format_set_bold(bold_);
    if ((wrap_ = status(workbook_add_format(workbook)))) {
      format_set_text_wrap(wrap_);
      format_set_align(wrap_, LXW_ALIGN_VERTICAL_TOP);
    }
    if ((integer_ = status(workbook_add_format(workbook)))) format_set_num_format(integer_, "0");
    for (std::size_t d = 0; d < decimals_.size(); ++d) {
      const std::string pattern = d == 0 ? std::string("0") : "0." + std::string(d, '0');
      if ((decimals_[d] = status(workbook_add_format(workbook)))) format_set_num_format(decimals_[d], pattern.c_str());
    }
  }
  lxw_format* header() const { return header_; }
  lxw_format* title() const { return title_; }
  lxw_format* bold() const { return bold_; }
  lxw_format* wrap() const { return wrap_; }
  lxw_format* integer() const { return integer_; }
  lxw_format* decimals(int d) const { return decimals_[static_cast<std::size_t>(std::clamp(d, 0, kMostDecimals))]; }

 private:
  lxw_format* header_;
  lxw_format* title_;
  lxw_format* bold_;
  lxw_format* wrap_;
  lxw_format* integer_;
  std::array<lxw_format*, kMostDecimals + 1> decimals_{};
};

/// The decimals a real cell is shown with, as the other outputs write it:
/// the periodicity with its grid's, a figure or a difference to the best
/// with those its interval needs.
int shown_decimals(const PointColumn& column, const SliceResult& slice, std::size_t i) {
  if (column.source == PointColumn::Source::figure) {
    if (column.member == &Indicators::HT) return grid_decimals(slice);
    for (const ShownIndicator& info : kShownIndicators) {
      if (info.member == column.member) return figure_decimals(slice.points[i], info);
    }
  }
  if (column.source == PointColumn::Source::comparison) {
    return interval_decimals(comparison_of(slice, i, column.comparison).lo,
                             comparison_of(slice, i, column.comparison).hi, column.decimals);
  }
  return column.decimals;
}

/// A worksheet whose every call's error goes to the workbook's status.
class Sheet {
 public:
  Sheet(lxw_worksheet* sheet, Status& status) : sheet_(sheet), status_(status) {}
  /// A number, or nothing where it was not estimated.
  void number(lxw_row_t row, lxw_col_t col, double value, lxw_format* format) {
    if (std::isfinite(value)) status_(worksheet_write_number(sheet_, row, col, value, format));
  }
  /// A count: a number while a double holds it exactly, else its digits as
  /// text (a clock seed may exceed 2^53, and a rounded seed reproduces nothing).
  void count(lxw_row_t row, lxw_col_t col, std::uint64_t value, const Formats& formats) {
    if (value < kExactIntegers) {
      number(row, col, static_cast<double>(value), formats.integer());
    } else {
      string(row, col, std::to_string(value).c_str(), nullptr);
    }
  }
  void string(lxw_row_t row, lxw_col_t col, const char* text, lxw_format* format) {
    status_(worksheet_write_string(sheet_, row, col, text, format));
  }
  void boolean(lxw_row_t row, lxw_col_t col, bool value, lxw_format* format) {
    status_(worksheet_write_boolean(sheet_, row, col, value ? 1 : 0, format));
  }
  void column(lxw_col_t first, lxw_col_t last, double width, lxw_format* format) {
    status_(worksheet_set_column(sheet_, first, last, width, format));
  }
  void freeze(lxw_row_t row, lxw_col_t col) { worksheet_freeze_panes(sheet_, row, col); }
  void chart(lxw_row_t row, lxw_col_t col, lxw_chart* chart, lxw_chart_options* options) {
    if (chart != nullptr) status_(worksheet_insert_chart_opt(sheet_, row, col, chart, options));
  }

 private:
  lxw_worksheet* sheet_;
  Status& status_;
};

void write_study_sheet(Sheet sheet, const StudyResult& result, const Formats& formats) {
  sheet.column(0, 0, 24, nullptr);
  sheet.column(1, 1, 80, formats.wrap());
  sheet.column(2, 2, 18, nullptr);
  sheet.column(3, 3, 60, nullptr);
  lxw_row_t row = 0;
  sheet.string(row++, 0, "Результаты исследования периодичности контроля", formats.title());
  ++row;
  sheet.string(row, 0, "запись", formats.header());
  sheet.string(row, 1, "вопрос диалога", formats.header());
  sheet.string(row, 2, "значение", formats.header());
  sheet.string(row, 3, "пояснение", formats.header());
  ++row;
  for (const EntryInfo& info : used_entries(result.study, result.has_MM)) {
    const Entry entry = info.entry;
    sheet.string(row, 0, std::string(info.name).c_str(), nullptr);
    sheet.string(row, 1, std::string(entry_question(entry)).c_str(), nullptr);
    if (result.vary && result.vary->entry == entry) {
      std::string values;
      for (std::size_t j = 0; j < result.vary->values.size(); ++j) {
        values += (j > 0 ? ", " : "") + vary_value_text(*result.vary, j);
      }
      sheet.string(row, 2, "второй параметр", nullptr);
      sheet.string(row, 3, values.c_str(), nullptr);
    } else {
      sheet.number(row, 2, get_entry(result.study, entry), nullptr);
      if (entry == Entry::VV || entry == Entry::ZZZZ) {
        sheet.string(row, 3, entry_value_text(result.study, entry).c_str(), nullptr);
      }
    }
    ++row;
  }
  ++row;
  auto fact = [&](const char* what) {
    sheet.string(row, 0, what, formats.bold());
    return row++;
  };
  sheet.count(fact("зерно"), 2, result.seed, formats);
  sheet.count(fact("повторений в точке"), 2, result.replications, formats);
  sheet.count(fact("запрошено повторений"), 2, result.requested, formats);
  if (!result.slices.empty()) sheet.count(fact("точек периодичности"), 2, result.slices.front().points.size(), formats);
  if (result.mean_life) sheet.number(fact("средний ресурс изделия, ч"), 2, *result.mean_life, nullptr);
  if (result.precision) {
    const lxw_row_t r = fact("цель точности");
    sheet.number(r, 2, result.precision->target, nullptr);
    sheet.string(r, 3, result.precision->met ? "достигнута" : "не достигнута", nullptr);
  }
  for (std::size_t s = 0; s < result.slices.size(); ++s) {
    if (!result.slices[s].optimum) continue;
    const std::string line = optimum_line(*result.slices[s].optimum);
    const std::string text = result.vary ? slice_text(*result.vary, s) + ": " + line : line;
    sheet.string(fact("оптимум"), 1, text.c_str(), nullptr);
  }
  sheet.string(fact("прогон прерван"), 2, result.interrupted ? "да" : "нет", nullptr);
  sheet.string(fact("версия программы"), 2, std::string(kBatchVersion).c_str(), nullptr);
  sheet.string(fact("командная строка"), 1, result.command_line.c_str(), nullptr);

  // What the columns of the other sheet are.
  ++row;
  sheet.string(row, 0, "показатель", formats.header());
  sheet.string(row, 1, "на страницах результатов", formats.header());
  sheet.string(row, 2, "знаков", formats.header());
  ++row;
  std::vector<ShownIndicator> list = {kHtRow};
  list.insert(list.end(), kColumnIndicators.begin(), kColumnIndicators.end());
  for (const ShownIndicator& ind : list) {
    sheet.string(row, 0, std::string(ind.name).c_str(), nullptr);
    sheet.string(row, 1, std::string(label_of(ind)).c_str(), nullptr);
    sheet.number(row, 2, ind.decimals, nullptr);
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
  int HT_decimals = 3;  ///< the grid's, for the periodicity axis
};

ChartData write_points_sheet(Sheet sheet, const StudyResult& result, const Formats& formats) {
  const std::vector<PointColumn> columns = point_columns(result);
  // The csv's columns, the value of the second entry before them.
  const lxw_col_t first_col = result.vary ? 1 : 0;
  auto column_of = [&](std::string_view name) {
    for (std::size_t k = 0; k < columns.size(); ++k) {
      if (columns[k].name == name) return static_cast<lxw_col_t>(first_col + k);
    }
    return static_cast<lxw_col_t>(0);
  };
  if (result.vary) sheet.string(0, 0, result.vary->name.c_str(), formats.header());
  for (std::size_t k = 0; k < columns.size(); ++k) {
    sheet.string(0, static_cast<lxw_col_t>(first_col + k), columns[k].name.c_str(), formats.header());
  }
  sheet.column(0, static_cast<lxw_col_t>(first_col + columns.size() - 1), 11, nullptr);
  sheet.column(first_col, first_col, 6, nullptr);
  sheet.column(column_of("seed"), column_of("seed"), 21, nullptr);
  // The point and its periodicity stay in view.
  sheet.freeze(1, first_col + 2);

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
        sheet.number(row, 0, s < result.vary->values.size() ? result.vary->values[s] : NAN, nullptr);
      }
      for (std::size_t k = 0; k < columns.size(); ++k) {
        const lxw_col_t col = static_cast<lxw_col_t>(first_col + k);
        const Cell cell = point_cell(columns[k], result, slice, i);
        switch (cell.kind) {
          case Cell::Kind::count: sheet.count(row, col, cell.count, formats); break;
          case Cell::Kind::real:
            sheet.number(row, col, cell.real, formats.decimals(shown_decimals(columns[k], slice, i)));
            break;
          case Cell::Kind::flag: sheet.boolean(row, col, cell.flag, nullptr); break;
        }
      }
    }
    if (s == shown) {
      chart.last = row - 1;
      if (!slice.points.empty()) {
        // A listed grid may be in any order.
        const auto [lo, hi] = std::minmax_element(slice.points.begin(), slice.points.end(),
                                                  [](const auto& a, const auto& b) { return a.value.HT < b.value.HT; });
        chart.HT_min = lo->value.HT;
        chart.HT_max = hi->value.HT;
        chart.HT_decimals = grid_decimals(slice);
      }
    }
  }
  return chart;
}

/// One chart: an indicator and its 95% bounds against the periodicity; none
/// when the library could not make it.
lxw_chart* add_chart(lxw_workbook* workbook, Status& status, const ChartData& data, std::string_view name,
                     lxw_col_t value, lxw_col_t lo, lxw_col_t hi, lxw_color_t colour, std::string_view title) {
  lxw_chart* chart = status(workbook_add_chart(workbook, LXW_CHART_SCATTER_STRAIGHT_WITH_MARKERS));
  if (chart == nullptr) return nullptr;
  struct Series {
    std::string name;
    lxw_col_t col;
    bool bound;
  };
  const Series series[] = {{std::string(name), value, false},
                           {std::string(name) + " нижн. 95%", lo, true},
                           {std::string(name) + " верхн. 95%", hi, true}};
  for (const Series& s : series) {
    lxw_chart_series* added = status(chart_add_series(chart, nullptr, nullptr));
    if (added == nullptr) continue;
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
  chart_axis_set_num_format(chart->x_axis,
                            ("0." + std::string(static_cast<std::size_t>(data.HT_decimals), '0')).c_str());
  if (data.HT_min < data.HT_max) {
    chart_axis_set_min(chart->x_axis, data.HT_min);
    chart_axis_set_max(chart->x_axis, data.HT_max);
  }
  chart_axis_set_name(chart->y_axis, std::string(name).c_str());
  chart_legend_set_position(chart, LXW_CHART_LEGEND_BOTTOM);
  chart_show_blanks_as(chart, LXW_CHART_BLANKS_AS_GAP);
  return chart;
}

/// What failed, in the words of the program.
std::string failure_text(lxw_error error) {
  switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED: return "не хватило памяти";
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_PARAMETER_ERROR:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
    case LXW_ERROR_ZIP_FILE_ADD: return "ошибка записи файла или временного файла (нет места или доступа?)";
    default: return "ошибка библиотеки libxlsxwriter, код " + std::to_string(static_cast<int>(error));
  }
}

/// The sheets and the charts, every call's error into `status`.
void write_book(lxw_workbook* workbook, Status& status, const StudyResult& result) {
  const Formats formats(workbook, status);
  lxw_worksheet* study = status(workbook_add_worksheet(workbook, kStudySheet));
  lxw_worksheet* points = status(workbook_add_worksheet(workbook, kPointsSheet));
  lxw_worksheet* plot = status(workbook_add_worksheet(workbook, kChartSheet));
  if (study == nullptr || points == nullptr || plot == nullptr) return;
  write_study_sheet(Sheet(study, status), result, formats);
  const ChartData data = write_points_sheet(Sheet(points, status), result, formats);

  Sheet chart_sheet(plot, status);
  std::string where;
  if (result.vary && !result.slices.empty()) {
    const std::size_t s = shown_slice(result);
    if (s < result.vary->values.size()) where = ", " + slice_text(*result.vary, s);
  }
  chart_sheet.string(0, 0, ("KTI1 и TREL в зависимости от периодичности контроля" + where).c_str(), formats.title());
  if (!result.slices.empty() && !result.slices[shown_slice(result)].points.empty()) {
    const ShownIndicator& KTI1 = shown_indicator("KTI1");
    const ShownIndicator& TREL = shown_indicator("TREL");
    lxw_chart_options place{};
    place.x_scale = 2.0;
    place.y_scale = 1.5;
    chart_sheet.chart(2, 0,
                      add_chart(workbook, status, data, "KTI1", data.KTI1, data.KTI1_lo, data.KTI1_hi, 0x1F5FA8,
                                std::string(label_of(KTI1)) + " (KTI1)" + where),
                      &place);
    chart_sheet.chart(25, 0,
                      add_chart(workbook, status, data, "TREL", data.TREL, data.TREL_lo, data.TREL_hi, 0xC62828,
                                std::string(label_of(TREL)) + " (TREL)" + where),
                      &place);
  }
}

}  // namespace

bool xlsx_available() { return true; }

bool write_xlsx(const std::string& path, const StudyResult& result, std::string& reason) {
  // The library's own lines on a failure are not the program's: it says
  // what failed in one line of its own.
  const QuietError quiet;
  // Rows go to a temporary file as they are written, not held until the
  // end: a workbook of many points and values fits in little memory. Rows
  // must then be written in order, as every sheet here is.
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  // Its temporary files (removed as soon as they are made) beside the
  // workbook, on the disk that is to hold it, not wherever /tmp is.
  std::string directory = std::filesystem::path(path).parent_path().string();
  if (directory.empty()) directory = ".";
  options.tmpdir = directory.data();
  lxw_workbook* workbook = workbook_new_opt(path.c_str(), &options);
  if (workbook == nullptr) {
    reason = "не удалось начать книгу: " + failure_text(LXW_ERROR_MEMORY_MALLOC_FAILED);
    return false;
  }
  Status status;
  write_book(workbook, status, result);
  // Closed whatever happened: closing frees what the library holds.
  status(workbook_close(workbook));
  if (!status.ok()) {
    reason = "не удалось записать книгу: " + failure_text(status.first());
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
