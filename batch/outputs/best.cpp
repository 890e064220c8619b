#include "batch/outputs/best.hpp"

#include <cmath>

#include "batch/outputs/words.hpp"
#include "console/number_text.hpp"

namespace cbmsim {

namespace {

constexpr std::string_view kGridEndWarning =
    "  внимание: это край сетки периодичностей; наилучшее значение может лежать за пределами диапазона NN..DS";

/// The decimals that show every periodicity of the grid as the grid has
/// it: at least three, at most six.
int periodicity_decimals(const std::vector<PointEstimate>& points) {
  for (int decimals = 3; decimals < 6; ++decimals) {
    const double scale = std::pow(10.0, decimals);
    bool exact = true;
    for (const PointEstimate& p : points) {
      const double scaled = p.value.HT * scale;
      if (std::fabs(scaled - std::round(scaled)) > 1e-6 * std::max(1.0, std::fabs(scaled))) exact = false;
    }
    if (exact) return decimals;
  }
  return 6;
}

/// "4-6", or "1, 3-4" for points that do not follow one another.
std::string point_runs(const std::vector<int>& points) {
  std::string text;
  for (std::size_t i = 0; i < points.size();) {
    std::size_t j = i;
    while (j + 1 < points.size() && points[j + 1] == points[j] + 1) ++j;
    if (!text.empty()) text += ", ";
    text += std::to_string(points[i]);
    if (j > i) text += "-" + std::to_string(points[j]);
    i = j + 1;
  }
  return text;
}

std::string interval_text(double lo, double hi) {
  if (!std::isfinite(lo) || !std::isfinite(hi)) return "95%: " + std::string(kNotEstimated);
  return "95%: " + value_text(lo, 6) + " .. " + value_text(hi, 6);
}

}  // namespace

bool at_grid_end(const std::vector<PointEstimate>& points, std::size_t i) {
  if (points.size() < 2 || points.front().value.HT == points.back().value.HT) return false;
  return i == 0 || i + 1 == points.size();
}

std::vector<int> maybe_best_points(const SliceResult& slice, Comparison PointDecision::*which) {
  std::vector<int> points;
  for (std::size_t i = 0; i < slice.decisions.size() && i < slice.points.size(); ++i) {
    if ((slice.decisions[i].*which).maybe_best) points.push_back(slice.points[i].point);
  }
  return points;
}

std::string maybe_best_line(const SliceResult& slice, std::string_view name, Comparison PointDecision::*which) {
  std::string line = "не отличимы от наилучшего по " + std::string(name) + " (95%): ";
  const std::vector<int> set = maybe_best_points(slice, which);
  if (set.empty()) return line + std::string(kNotEstimated);
  const int decimals = periodicity_decimals(slice.points);
  const std::string count = std::to_string(slice.points.size());
  auto HT = [&](int point) {
    return format_real(slice.points[static_cast<std::size_t>(point - 1)].value.HT, 0, decimals);
  };
  if (set.size() == 1)
    return line + "периодичность " + HT(set.front()) + " (точка " + point_runs(set) + " из " + count + ")";
  return line + "периодичности " + HT(set.front()) + " .. " + HT(set.back()) + " (точки " + point_runs(set) + " из " +
         count + ")";
}

std::vector<std::string> best_lines(const SliceResult& slice) {
  std::vector<std::string> lines;
  const std::vector<PointEstimate>& points = slice.points;
  if (points.empty()) return lines;
  const std::string count = std::to_string(points.size());
  auto describe = [&](std::string_view what, std::string_view name, double Indicators::*member, std::size_t i,
                      Comparison PointDecision::*which) {
    if (i == kNoPoint || i >= points.size()) {
      lines.push_back(std::string(what) + ": " + std::string(kNotEstimated));
    } else {
      const PointEstimate& p = points[i];
      lines.push_back(std::string(what) + " = " + value_text(p.value.*member, 6) + " (" +
                      interval_text(p.lo.*member, p.hi.*member) + ") при периодичности " + value_text(p.value.HT, 6) +
                      " (точка " + std::to_string(p.point) + " из " + count + ")");
      if (at_grid_end(points, i)) lines.emplace_back(kGridEndWarning);
    }
    lines.push_back(maybe_best_line(slice, name, which));
  };
  describe("наибольший KTI1", "KTI1", &Indicators::KTI1, slice.best_KTI1, &PointDecision::KTI1);
  describe("наименьший TREL", "TREL", &Indicators::TREL, slice.best_TREL, &PointDecision::TREL);
  return lines;
}

std::vector<std::string> study_best_lines(const StudyResult& result) {
  std::vector<std::string> lines;
  if (!result.vary || result.slices.empty()) return lines;
  const VaryInfo& vary = *result.vary;
  const std::size_t values = result.slices.size();
  auto describe = [&](std::string_view what, double Indicators::*member, const std::optional<BestPair>& found) {
    if (!found) {
      lines.push_back("по всему исследованию " + std::string(what) + ": " + std::string(kNotEstimated));
      return;
    }
    const BestPair best = *found;
    const std::vector<PointEstimate>& points = result.slices[best.slice].points;
    const PointEstimate& p = points[best.point];
    const std::string value = vary.name + " = " + vary_value_text(vary, best.slice);
    lines.push_back("по всему исследованию " + std::string(what) + " = " + value_text(p.value.*member, 6) + " (" +
                    interval_text(p.lo.*member, p.hi.*member) + ") при " + value + " и периодичности " +
                    value_text(p.value.HT, 6) + " (значение " + std::to_string(best.slice + 1) + " из " +
                    std::to_string(values) + ", точка " + std::to_string(p.point) + " из " +
                    std::to_string(points.size()) + ")");
    const bool spans = vary.values.front() != vary.values.back();
    if (spans && (best.slice == 0 || best.slice + 1 == values)) {
      lines.push_back("  внимание: " + value +
                      " — край диапазона --vary; наилучшее значение может лежать за его пределами");
    }
    if (at_grid_end(points, best.point)) lines.emplace_back(kGridEndWarning);
  };
  describe("наибольший KTI1", &Indicators::KTI1, best_KTI1_pair(result));
  describe("наименьший TREL", &Indicators::TREL, best_TREL_pair(result));
  return lines;
}

}  // namespace cbmsim
