/*
 * Scans the points once for the indices of the two winners, then turns each index into a line of
 * Russian text, adding a warning line when the winner sits at either end of the vector.
 */
#include "batch/best.hpp"

#include <string_view>

#include "batch/output_text.hpp"

namespace cbmsim {

Best find_best(const std::vector<PointEstimate>& points) {
  Best best;
  // Index 0 already holds both places by default, so the scan starts at 1.
  for (std::size_t i = 1; i < points.size(); ++i) {
    if (points[i].value.KTI1 > points[best.KTI1].value.KTI1) best.KTI1 = i;
    if (points[i].value.TREL < points[best.TREL].value.TREL) best.TREL = i;
  }
  return best;
}

bool at_grid_end(const std::vector<PointEstimate>& points, std::size_t i) {
  // The size test comes first because front() and back() need a non-empty vector.
  if (points.size() < 2 || points.front().value.HT == points.back().value.HT) return false;
  // With 6 points, indices 0 and 5 are ends.
  return i == 0 || i + 1 == points.size();
}

std::vector<std::string> best_lines(const std::vector<PointEstimate>& points) {
  std::vector<std::string> lines;
  // For an empty vector find_best would still return index 0, which describe would then read.
  if (points.empty()) return lines;
  const Best best = find_best(points);
  const std::string count = std::to_string(points.size());
  // The member pointer selects the same indicator in value, lo and hi.
  auto describe = [&](std::string_view what, double Indicators::*member, std::size_t i) {
    const PointEstimate& p = points[i];
    lines.push_back(std::string(what) + " = " + fixed6(p.value.*member) + " (95%: " + fixed6(p.lo.*member) + " .. " +
                    fixed6(p.hi.*member) + ") при периодичности " + fixed6(p.value.HT) + " (точка " +
                    std::to_string(p.point) + " из " + count + ")");
    if (at_grid_end(points, i)) {
      lines.push_back("  внимание: это край сетки периодичностей; наилучшее значение может лежать "
                      "за пределами диапазона NN..DS");
    }
  };
  describe("наибольший KTI1", &Indicators::KTI1, best.KTI1);
  describe("наименьший TREL", &Indicators::TREL, best.TREL);
  return lines;
}

}  // namespace cbmsim
