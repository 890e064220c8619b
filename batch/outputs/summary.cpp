// The summary: what a person needs from a run on one screen of 80 columns.
// A line per point (its periodicity, KTI1 and TREL with their intervals,
// each one's difference to the best point and its mark), or over a second
// entry a line per value (the best periodicities, the sets that may be best
// and the best figures, as the report's table per value has them).
#include <cmath>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "batch/outputs/best.hpp"
#include "batch/outputs/output.hpp"
#include "batch/outputs/words.hpp"
#include "console/shown_text.hpp"

namespace cbmsim {

namespace {

/// The marks of a point against the best one.
constexpr std::string_view kBestMark = "*";
constexpr std::string_view kMaybeMark = "~";
/// The mark of a best periodicity at an end of the grid.
constexpr std::string_view kEndMark = "!";
/// An interval or a difference not estimated, short so that a point
/// without estimates still fits the line.
constexpr std::string_view kNoInterval = "—";

/// Columns of text, each as wide as its widest cell, two blanks between
/// (one where two would pass 80 columns); a cell is right-aligned unless
/// its column is marked left.
class Columns {
 public:
  explicit Columns(std::vector<bool> left) : left_(std::move(left)) {}
  void add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }
  /// The widths of the columns.
  std::vector<std::size_t> widths() const {
    std::vector<std::size_t> widths(left_.size(), 0);
    for (const auto& row : rows_) {
      for (std::size_t k = 0; k < row.size() && k < widths.size(); ++k) {
        widths[k] = std::max(widths[k], text_columns(row[k]));
      }
    }
    return widths;
  }
  /// The blanks between two columns.
  std::size_t gap() const {
    std::size_t total = 0;
    for (const std::size_t width : widths()) total += width;
    return total + 2 * (left_.size() - 1) <= 80 ? 2 : 1;
  }
  void write(std::ostream& out) const {
    const std::vector<std::size_t> width = widths();
    const std::string blank(gap(), ' ');
    for (const auto& row : rows_) {
      std::string line;
      for (std::size_t k = 0; k < row.size() && k < width.size(); ++k) {
        if (k > 0) line += blank;
        const std::string blanks(width[k] - text_columns(row[k]), ' ');
        line += left_[k] ? row[k] + blanks : blanks + row[k];
      }
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out << line << '\n';
    }
  }

 private:
  std::vector<bool> left_;
  std::vector<std::vector<std::string>> rows_;
};

/// A difference to the best point, its sign always written: "+0.0100", "-0.0587", "0".
std::string difference_text(const Comparison& comparison, const ShownIndicator& figure) {
  if (!std::isfinite(comparison.diff)) return std::string(kNoInterval);
  if (comparison.diff == 0) return "0";
  const std::string text = value_text(comparison.diff, comparison_decimals(comparison, figure));
  return comparison.diff > 0 ? "+" + text : text;
}

/// The mark of point i: the best, one that may be best, or none.
std::string mark(const SliceResult& slice, std::size_t i, const Optimised& optimised) {
  if (i == slice.*optimised.best_point) return std::string(kBestMark);
  return comparison_of(slice, i, optimised.comparison).maybe_best ? std::string(kMaybeMark) : std::string();
}

/// The 95% interval of a figure: "0.8038..0.8046".
std::string interval_text(const PointEstimate& p, const ShownIndicator& figure) {
  const double lo = p.lo.*figure.member, hi = p.hi.*figure.member;
  if (!std::isfinite(lo) || !std::isfinite(hi)) return std::string(kNoInterval);
  const int decimals = figure_decimals(p, figure);
  return value_text(lo, decimals) + ".." + value_text(hi, decimals);
}

/// The periodicities that may be best: "0.100..0.150", or one "0.300".
std::string maybe_best_text(const SliceResult& slice, const Optimised& optimised) {
  const std::vector<PointRun> runs = maybe_best_runs(slice, optimised.comparison);
  if (runs.empty()) return std::string(kNotEstimated);
  const std::size_t first = runs.front().first, last = runs.back().last;
  const std::string text = periodicity_text(slice, slice.points[first].value.HT);
  return first == last ? text : text + ".." + periodicity_text(slice, slice.points[last].value.HT);
}

void write_header(std::ostream& out, const StudyResult& result) {
  const std::string variant = variant_text(result.study.VV);
  if (!variant.empty()) out << variant << '\n';
  out << "закон распределения: " << entry_value_text(result.study, Entry::ZZZZ) << '\n';
  const std::size_t points = result.slices.empty() ? 0 : result.slices.front().points.size();
  out << "зерно " << result.seed << ", повторений в точке " << result.replications << ", точек " << points
      << ", интервалы 95%\n";
  if (result.interrupted) {
    out << "прервано: выполнено " << result.replications << " из " << result.requested
        << " повторений в точке; оценки по выполненным\n";
  }
  if (result.precision) {
    out << "точность " << general_text(result.precision->target) << ": "
        << (result.precision->met ? "достигнута" : "не достигнута") << ", повторений в точке "
        << result.precision->replications << '\n';
  }
  if (result.vary) {
    const VaryInfo& vary = *result.vary;
    out << "вторая запись " << vary.name << ": значений " << vary.values.size() << ", от " << vary_value_text(vary, 0)
        << " до " << vary_value_text(vary, vary.values.size() - 1) << '\n';
  }
}

/// A line per point of the one slice.
void write_points(std::ostream& out, const SliceResult& slice) {
  Columns table({false, false, false, false, false, true, false, false, false, true});
  table.add({"точка", "HT", "KTI1", "95%", "разн.", "", "TREL", "95%", "разн.", ""});
  for (std::size_t i = 0; i < slice.points.size(); ++i) {
    const PointEstimate& p = slice.points[i];
    std::vector<std::string> row = {std::to_string(p.point), periodicity_text(slice, p.value.HT)};
    for (const Optimised& optimised : kOptimised) {
      const ShownIndicator& figure = shown_indicator(optimised.name);
      row.push_back(value_text(p.value.*figure.member, figure_decimals(p, figure)));
      row.push_back(interval_text(p, figure));
      row.push_back(difference_text(comparison_of(slice, i, optimised.comparison), figure));
      row.push_back(mark(slice, i, optimised));
    }
    table.add(std::move(row));
  }
  table.write(out);
  bool missing = false;
  for (const PointEstimate& p : slice.points) {
    for (const Optimised& optimised : kOptimised) {
      missing = missing || !std::isfinite(p.lo.*optimised.member) || !std::isfinite(p.hi.*optimised.member);
    }
  }
  out << "разн.: разность с наилучшей точкой по тому же показателю";
  out << (missing ? "; " + std::string(kNoInterval) + " не оценено\n" : "\n");
  out << kBestMark << " наилучшая точка; " << kMaybeMark
      << " может быть наилучшей (отличие незначимо: 5%, Бонферрони)\n";
  for (const Optimised& optimised : kOptimised) {
    const std::size_t i = slice.*optimised.best_point;
    if (i < slice.points.size() && at_grid_end(slice.points, i)) {
      out << "внимание: " << best_words(optimised) << " на краю сетки NN..DS; лучшее может лежать за ней\n";
    }
  }
}

/// A line per value of the second entry, then the study's best pairs.
void write_values(std::ostream& out, const StudyResult& result) {
  const VaryInfo& vary = *result.vary;
  Columns table({true, false, false, false, false, false, false});
  table.add({vary.name, "HT", "могут быть", "KTI1", "HT", "могут быть", "TREL"});
  bool any_end = false;
  for (std::size_t s = 0; s < result.slices.size(); ++s) {
    const SliceResult& slice = result.slices[s];
    std::vector<std::string> row = {vary_value_text(vary, s)};
    for (const Optimised& optimised : kOptimised) {
      const ShownIndicator& figure = shown_indicator(optimised.name);
      const std::size_t i = slice.*optimised.best_point;
      if (i >= slice.points.size() || !std::isfinite(slice.points[i].value.*optimised.member)) {
        row.insert(row.end(), {std::string(kNotEstimated), "", ""});
        continue;
      }
      std::string HT = periodicity_text(slice, slice.points[i].value.HT);
      if (at_grid_end(slice.points, i)) {
        HT = std::string(kEndMark) + HT;
        any_end = true;
      }
      row.push_back(HT);
      row.push_back(maybe_best_text(slice, optimised));
      row.push_back(value_text(slice.points[i].value.*figure.member, figure_decimals(slice.points[i], figure)));
    }
    table.add(std::move(row));
  }
  // The names of the two halves above the table, each over its first column.
  const std::vector<std::size_t> width = table.widths();
  const std::size_t gap = table.gap();
  std::string above(width[0] + gap, ' ');
  above += best_words(kOptimised[0]);
  const std::size_t second = width[0] + width[1] + width[2] + width[3] + 4 * gap;
  const std::size_t used = text_columns(above);
  above += std::string(second > used ? second - used : 1, ' ') + best_words(kOptimised[1]);
  out << above << '\n';
  table.write(out);
  out << "могут быть: периодичности, не отличимые от наилучшей (5%, Бонферрони)\n";
  if (any_end) out << kEndMark << " край сетки NN..DS: лучшее может лежать за ним\n";
  for (const Optimised& optimised : kOptimised) {
    const std::optional<BestPair> best = best_pair(result, optimised);
    out << best_words(optimised) << " в целом: ";
    if (!best) {
      out << kNotEstimated << '\n';
      continue;
    }
    const SliceResult& slice = result.slices[best->slice];
    const PointEstimate& p = slice.points[best->point];
    const ShownIndicator& figure = shown_indicator(optimised.name);
    out << slice_text(vary, best->slice) << ", HT = " << periodicity_text(slice, p.value.HT) << ", "
        << value_text(p.value.*figure.member, figure_decimals(p, figure)) << " (95%: " << interval_text(p, figure)
        << ")\n";
    if (at_value_end(result, best->slice)) {
      out << "  внимание: " << slice_text(vary, best->slice) << " — край диапазона --vary\n";
    }
  }
}

}  // namespace

void write_summary(std::ostream& out, const StudyResult& result) {
  write_header(out, result);
  if (result.slices.empty()) return;
  if (result.vary) {
    write_values(out, result);
  } else {
    write_points(out, result.slices.front());
  }
}

}  // namespace cbmsim
