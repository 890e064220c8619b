/*
 * Builds the Russian lines that name the best points of a slice and of a whole study. The indexes
 * of the best points are read from the result and the sets that may be best come from
 * maybe_best_runs; the code here turns them into text and adds warnings at the ends of the ranges.
 * best_lines handles one slice, study_best_lines the best pair over all slices, and both go
 * through kOptimised, so their lines keep its order.
 */
#include "batch/outputs/best.hpp"

#include <algorithm>
#include <cmath>

#include "batch/outputs/words.hpp"

namespace cbmsim {

namespace {

constexpr std::string_view kGridEndWarning =
    "  внимание: это край сетки периодичностей; наилучшее значение может лежать за пределами диапазона NN..DS";

/// A best figure and its interval, with the decimals its interval needs:
/// "0.8123 (95%: 0.8023 .. 0.8223)".
std::string figure_text(const PointEstimate& p, const Optimised& optimised) {
  const ShownIndicator& shown = shown_indicator(optimised.name);
  const double Indicators::*member = optimised.member;
  const double lo = p.lo.*member, hi = p.hi.*member;
  // One number of decimals serves the value and both ends, so the three figures can be compared
  // digit by digit.
  const int decimals = figure_decimals(p, shown);
  const std::string value = value_text(p.value.*member, decimals);
  // One end that is not finite is enough to drop the whole interval; the value itself is still
  // shown.
  if (!std::isfinite(lo) || !std::isfinite(hi)) return value + " (95%: " + std::string(kNotEstimated) + ")";
  return value + " (95%: " + value_text(lo, decimals) + " .. " + value_text(hi, decimals) + ")";
}

/// "4-6", or "1, 3-4" for points that do not follow one another.
std::string runs_text(const SliceResult& slice, const std::vector<PointRun>& runs) {
  std::string text;
  for (const PointRun& run : runs) {
    if (!text.empty()) text += ", ";
    // Runs hold zero-based positions, while the text shows each point's own number.
    text += std::to_string(slice.points[run.first].point);
    if (run.last > run.first) text += "-" + std::to_string(slice.points[run.last].point);
  }
  return text;
}

}  // namespace

// The index must be within the points: it is used without a check once the grid has two or more.
bool at_grid_end(const std::vector<PointEstimate>& points, std::size_t i) {
  if (points.size() < 2) return false;
  // The smallest and the largest periodicity: a listed grid may be in any order.
  const auto [lo, hi] = std::minmax_element(points.begin(), points.end(),
                                            [](const auto& a, const auto& b) { return a.value.HT < b.value.HT; });
  // All points share one periodicity, so there is no range and no end.
  if (lo->value.HT == hi->value.HT) return false;
  // Values are compared, not positions, so a second point at the same extreme periodicity counts
  // as an end too.
  return points[i].value.HT == lo->value.HT || points[i].value.HT == hi->value.HT;
}

std::string maybe_best_line(const SliceResult& slice, const Optimised& optimised, std::optional<double> mean_life) {
  std::string line = "не отличимы от наилучшего по " + std::string(optimised.name) + " (95%): ";
  const std::vector<PointRun> runs = maybe_best_runs(slice, optimised.comparison);
  if (runs.empty()) return line + std::string(kNotEstimated);
  // As many decimals as the grid needs to tell its periodicities apart.
  auto HT = [&](std::size_t i) { return periodicity_text(slice, slice.points[i].value.HT); };
  const std::string count = std::to_string(slice.points.size());
  // The range spans from the first run to the last, gaps included: for points 1 and 3-5 at a step
  // of 0.005 from 0.035 it reads 0.035 .. 0.055, and the list of points shows that point 2 is left
  // out.
  const std::size_t first = runs.front().first, last = runs.back().last;
  std::string hours;
  if (mean_life) {
    const int decimals = grid_decimals(slice);
    const double lo = slice.points[first].value.HT, hi = slice.points[last].value.HT;
    hours =
        (first == last ? hours_text(lo, *mean_life, decimals) : hours_range_text(lo, hi, *mean_life, decimals)) + "; ";
  }
  if (first == last)
    return line + "периодичность " + HT(first) + " (" + hours + "точка " + runs_text(slice, runs) + " из " + count +
           ")";
  return line + "периодичности " + HT(first) + " .. " + HT(last) + " (" + hours + "точки " + runs_text(slice, runs) +
         " из " + count + ")";
}

std::vector<std::string> best_lines(const SliceResult& slice, std::optional<double> mean_life) {
  std::vector<std::string> lines;
  const std::vector<PointEstimate>& points = slice.points;
  if (points.empty()) return lines;
  for (const Optimised& optimised : kOptimised) {
    const std::size_t i = slice.*optimised.best_point;
    // An index past the end, such as kNoPoint, means that no best point was found.
    if (i >= points.size()) {
      lines.push_back(best_words(optimised) + ": " + std::string(kNotEstimated));
    } else {
      const PointEstimate& p = points[i];
      lines.push_back(best_words(optimised) + " = " + figure_text(p, optimised) + " при периодичности " +
                      periodicity_text(slice, p.value.HT) + " (" +
                      (mean_life ? hours_text(p.value.HT, *mean_life, grid_decimals(slice)) + "; " : "") +
                      point_place(slice, i) + ")");
      if (at_grid_end(points, i)) lines.emplace_back(kGridEndWarning);
    }
    // Written even when the best point is missing, so a criterion gives two lines, or three with
    // the warning.
    lines.push_back(maybe_best_line(slice, optimised, mean_life));
  }
  return lines;
}

std::vector<std::string> study_best_lines(const StudyResult& result) {
  std::vector<std::string> lines;
  // Nothing to compare across values without a second entry.
  if (!result.vary || result.slices.empty()) return lines;
  const VaryInfo& vary = *result.vary;
  const std::size_t values = result.slices.size();
  for (const Optimised& optimised : kOptimised) {
    const std::string what = "по всему исследованию " + best_words(optimised);
    const std::optional<BestPair> found = best_pair(result, optimised);
    if (!found) {
      lines.push_back(what + ": " + std::string(kNotEstimated));
      continue;
    }
    const BestPair best = *found;
    const SliceResult& slice = result.slices[best.slice];
    const PointEstimate& p = slice.points[best.point];
    const std::string value = slice_text(vary, best.slice);
    lines.push_back(what + " = " + figure_text(p, optimised) + " при " + value + " и периодичности " +
                    periodicity_text(slice, p.value.HT) + " (значение " + std::to_string(best.slice + 1) + " из " +
                    std::to_string(values) + ", " + point_place(slice, best.point) + ")");
    // The two warnings are independent: a pair may lie at the end of the second entry's range, at
    // the end of the grid, or both, and then both lines follow it.
    if (at_value_end(result, best.slice)) {
      lines.push_back("  внимание: " + value +
                      " — край диапазона --vary; наилучшее значение может лежать за его пределами");
    }
    if (at_grid_end(slice.points, best.point)) lines.emplace_back(kGridEndWarning);
  }
  return lines;
}

bool at_value_end(const StudyResult& result, std::size_t s) {
  if (!result.vary || result.vary->values.empty()) return false;
  const std::vector<double>& values = result.vary->values;
  // Only the first and the last value are compared to decide whether there is a range, so a list
  // such as 0.85, 0.85, 0.85 has no end. The first and the last slice are the ends by position.
  return values.front() != values.back() && (s == 0 || s + 1 == result.slices.size());
}

}  // namespace cbmsim
