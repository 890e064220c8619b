/*
 * Words the trade-off between the two optimised indicators as lines of Russian text. One group of
 * lines states what the best point of one criterion gives up in the other, another names the
 * compromise points, and the last reports the best point under the user's constraints. The
 * statistics come ready from the slice and from tradeoff.hpp; this code picks the wording for each
 * case and the decimals. Sets of points all pass through points_text, and a mean life, when given,
 * adds hours beside each periodicity.
 */
#include "batch/outputs/tradeoff_lines.hpp"

#include <algorithm>
#include <cmath>

#include "batch/stats/tradeoff.hpp"
#include "console/number_text.hpp"

namespace cbmsim {

namespace {

/// The decimals that tell the periodicities of a slice apart.
int periodicity_decimals(const SliceResult& slice) {
  std::vector<double> grid;
  for (const PointEstimate& p : slice.points) grid.push_back(p.value.HT);
  return decimals_needed(grid, 3, 6);
}

/// "наибольшего", "наименьшего": the best figure after "на ... больше".
std::string_view best_genitive(const Optimised& optimised) { return optimised.highest ? "наибольшего" : "наименьшего"; }

/// A number that is never written "-0".
std::string figure_text(double value, int decimals) { return value_text(value + 0.0, decimals); }

}  // namespace

// Matches by name, not by address, so a copy of an entry works too; the result refers into
// kOptimised itself.
const Optimised& other_criterion(const Optimised& optimised) {
  return optimised.name == kOptimised[0].name ? kOptimised[1] : kOptimised[0];
}

// Gives enough decimals to show the first significant digit of the interval's half-width, at least
// the figure's own and otherwise at most 6. A half-width of 0.0004 has log10 of about -3.4, floor
// -4, so 4 decimals; one of 25 gives -1, and the figure's own count wins.
int difference_decimals(const ShownIndicator& figure, const Comparison& difference) {
  const double half = (difference.hi - difference.lo) / 2;
  // A zero half-width would make log10 infinite, which cannot be cast to int; NaN fails here as
  // well.
  if (!std::isfinite(half) || !(half > 0)) return figure.decimals;
  return std::max(figure.decimals, std::min(6, static_cast<int>(-std::floor(std::log10(half)))));
}

// The text is built from the left and returned early at the first thing that cannot be stated: the
// other figure, then its difference. Only the last return has the full sentence with the interval.
std::string tradeoff_line(const SliceResult& slice, const Optimised& at, std::optional<double> mean_life) {
  const std::size_t i = slice.*at.best_point;
  // No best point in this slice; tradeoff_lines drops the empty text.
  if (i >= slice.points.size()) return {};
  const Optimised& other = other_criterion(at);
  const ShownIndicator& figure = shown_indicator(other.name);
  const PointEstimate& p = slice.points[i];
  const int HT_decimals = periodicity_decimals(slice);
  std::string text = "при периодичности " + value_text(p.value.HT, HT_decimals) + " (";
  if (mean_life) text += hours_text(p.value.HT, *mean_life, HT_decimals) + "; ";
  text += best_words(at) + ") " + std::string(other.name) + " = ";
  const double value = p.value.*other.member;
  if (!std::isfinite(value)) return text + std::string(kNotEstimated);
  // Tested before the comparison, because a point that is best in both has no loss to report.
  if (i == slice.*other.best_point) return text + figure_text(value, figure.decimals) + " — это и " + best_words(other);
  const Comparison c = comparison_of(slice, i, other.comparison);
  if (!std::isfinite(c.diff) || !std::isfinite(c.lo) || !std::isfinite(c.hi)) {
    return text + figure_text(value, figure.decimals) + ", разность с " +
           (other.highest ? "наибольшим: " : "наименьшим: ") + std::string(kNotEstimated);
  }
  // The other's best is its highest figure (KTI1): this one is below it;
  // else (TREL) above.
  const int decimals = difference_decimals(figure, c);
  // Comparisons are point minus best, so a loss in KTI1 is negative and one in TREL positive. The
  // sign turns both into an amount lost. Negating also swaps the bounds, so they are ordered
  // again: -0.04 .. -0.02 becomes 0.02 .. 0.04.
  const double sign = other.highest ? -1 : 1;
  const double lo = std::min(sign * c.lo, sign * c.hi), hi = std::max(sign * c.lo, sign * c.hi);
  return text + figure_text(value, decimals) + ", на " + figure_text(sign * c.diff, decimals) +
         " (95%: " + figure_text(lo, decimals) + " .. " + figure_text(hi, decimals) + ") " +
         (other.highest ? "меньше " : "больше ") + std::string(best_genitive(other));
}

std::vector<std::string> tradeoff_lines(const SliceResult& slice, std::optional<double> mean_life) {
  std::vector<std::string> lines;
  for (const Optimised& at : kOptimised) {
    std::string line = tradeoff_line(slice, at, mean_life);
    if (!line.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

std::string tradeoff_set_line(const SliceResult& slice, std::optional<double> mean_life) {
  return "компромиссные точки (никакая другая не лучше явно и по KTI1, и по TREL; 95%): " +
         points_text(slice, tradeoff_points(slice), mean_life);
}

// The head line and the search in constrained_lines both take their criterion from here, so the
// wording matches what was optimised.
const Optimised& constrained_criterion(const std::vector<Constraint>& constraints) {
  return constrained_optimises_KTI1(constraints) ? kOptimised[0] : kOptimised[1];
}

// Returns nothing without constraints. Otherwise the first line gives the outcome, a second lists
// the points that meet the constraints with 95% confidence if there are any, and the last lists
// those that may meet them.
std::vector<std::string> constrained_lines(const SliceResult& slice, const std::vector<Constraint>& constraints,
                                           std::optional<double> mean_life) {
  std::vector<std::string> lines;
  if (constraints.empty()) return lines;
  const bool one = constraints.size() == 1;
  std::string texts;
  for (const Constraint& constraint : constraints) texts += (texts.empty() ? "" : ", ") + constraint.text;
  const Optimised& criterion = constrained_criterion(constraints);
  const ConstrainedBest found = constrained_best(slice, constraints, criterion.member, criterion.highest);
  std::string head = (one ? "при ограничении " : "при ограничениях ") + texts;
  // Three outcomes: no point surely meets the constraints; some do but none has a usable best; or
  // a best exists. found.best indexes slice.points only in the last case, so the kNoPoint test
  // must come first.
  if (found.feasible.empty()) {
    lines.push_back(head + ": ни в одной точке " + (one ? "оно не выполнено" : "они не выполнены") +
                    " с уверенностью 95%");
  } else if (found.best == kNoPoint) {
    lines.push_back(head + (one ? " (выполнено" : " (выполнены") + " с уверенностью 95%): " + best_words(criterion) +
                    ": " + std::string(kNotEstimated));
  } else {
    const PointEstimate& p = slice.points[found.best];
    const ShownIndicator& figure = shown_indicator(criterion.name);
    const double Indicators::*member = criterion.member;
    std::string value = figure_text(p.value.*member, figure.decimals);
    // The interval is added only when both bounds are finite; the value can stand without it.
    if (std::isfinite(p.lo.*member) && std::isfinite(p.hi.*member)) {
      value += " (95%: " + figure_text(p.lo.*member, figure.decimals) + " .. " +
               figure_text(p.hi.*member, figure.decimals) + ")";
    }
    const int decimals = periodicity_decimals(slice);
    lines.push_back(head + (one ? " (выполнено" : " (выполнены") + " с уверенностью 95%): " + best_words(criterion) +
                    " = " + value + " при периодичности " + value_text(p.value.HT, decimals) + " (" +
                    (mean_life ? hours_text(p.value.HT, *mean_life, decimals) + "; " : std::string()) +
                    point_place(slice, found.best) + ")");
  }
  if (!found.feasible.empty()) {
    lines.push_back(std::string(one ? "  ограничение выполнено" : "  ограничения выполнены") +
                    " (95%): " + points_text(slice, found.feasible, mean_life));
  }
  // The empty set is worded here because points_text would call it not estimated, while here it
  // means that no point qualifies.
  lines.push_back(std::string(one ? "  может быть выполнено: " : "  могут быть выполнены: ") +
                  (found.may_be_feasible.empty() ? std::string("ни в одной точке")
                                                 : points_text(slice, found.may_be_feasible, mean_life)));
  return lines;
}

// The indices must be valid in slice.points and ascending, or the runs below break up. The result
// gives the span of periodicities, then the point numbers and the slice's total.
std::string points_text(const SliceResult& slice, const std::vector<std::size_t>& points,
                        std::optional<double> mean_life) {
  // Also guards the points.front() below, which needs at least one element.
  if (points.empty()) return std::string(kNotEstimated);
  const int decimals = periodicity_decimals(slice);
  // The span is found by scanning, so it does not rely on periodicities rising with the index.
  double lo = slice.points[points.front()].value.HT, hi = lo;
  for (const std::size_t i : points) {
    lo = std::min(lo, slice.points[i].value.HT);
    hi = std::max(hi, slice.points[i].value.HT);
  }
  // Runs of points that follow one another: "2-3, 6".
  std::string runs;
  // Adjacency is judged on indices, but the printed numbers are the points' own. Indices 1, 2, 5
  // with numbers 2, 3, 6: the first starts a run and writes "2", the second ends it with "-3", the
  // third both starts and ends, so it writes ", 6" once.
  for (std::size_t k = 0; k < points.size(); ++k) {
    const bool starts = k == 0 || points[k - 1] + 1 != points[k];
    const bool ends = k + 1 == points.size() || points[k] + 1 != points[k + 1];
    if (starts && k > 0) runs += ", ";
    if (starts) runs += std::to_string(slice.points[points[k]].point);
    if (ends && !starts) runs += "-" + std::to_string(slice.points[points[k]].point);
  }
  const std::string count = " из " + std::to_string(slice.points.size());
  // A single point gets the singular wording and no range; lo equals hi here.
  if (points.size() == 1) {
    return "периодичность " + value_text(lo, decimals) + " (" +
           (mean_life ? hours_text(lo, *mean_life, decimals) + "; " : std::string()) + "точка " + runs + count + ")";
  }
  std::string text = "периодичности " + value_text(lo, decimals) + " .. " + value_text(hi, decimals) + " (";
  if (mean_life) text += hours_range_text(lo, hi, *mean_life, decimals) + "; ";
  return text + "точки " + runs + count + ")";
}

}  // namespace cbmsim
