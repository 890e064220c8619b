#include "batch/outputs/plot.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "batch/testing/output_fixtures.hpp"

namespace cbmsim {
namespace {

struct AxisCase {
  double lo, hi, margin;
  int max_ticks;
  std::vector<double> ticks;  // worked by hand: widen by the margin, take the smallest 1-2-5 step that fits
  int decimals;
};

TEST(NiceAxis, RoundTicksWithinTheWidenedRange) {
  const AxisCase cases[] = {
      // 0.70..0.82 widened by 6% of 0.12: 0.6928..0.8272; step 0.05 gives 0.70, 0.75, 0.80.
      {0.70, 0.82, 0.06, 5, {0.70, 0.75, 0.80}, 2},
      // 19.2..31.85 widened: 18.441..32.609; step 5 gives 20, 25, 30.
      {19.2, 31.85, 0.06, 5, {20, 25, 30}, 0},
      // 0..1 without margin, at most 6 ticks: step 0.2.
      {0, 1, 0, 6, {0, 0.2, 0.4, 0.6, 0.8, 1.0}, 1},
      // One value 2: a tenth of it either side, 1.8..2.2, step 0.1.
      {2, 2, 0.06, 5, {1.8, 1.9, 2.0, 2.1, 2.2}, 1},
      // Values at zero only: -0.1..0.1.
      {0, 0, 0.06, 3, {-0.1, 0, 0.1}, 1},
      // Negative range -5..-1 without margin, step 1.
      {-5, -1, 0, 5, {-5, -4, -3, -2, -1}, 0},
  };
  for (const AxisCase& c : cases) {
    const PlotAxis axis = nice_axis(c.lo, c.hi, c.margin, c.max_ticks);
    ASSERT_EQ(axis.ticks.size(), c.ticks.size()) << c.lo << ".." << c.hi;
    for (std::size_t k = 0; k < c.ticks.size(); ++k)
      EXPECT_NEAR(axis.ticks[k], c.ticks[k], 1e-12) << c.lo << ".." << c.hi;
    EXPECT_EQ(axis.decimals, c.decimals) << c.lo << ".." << c.hi;
    EXPECT_LE(axis.lo, c.lo);
    EXPECT_GE(axis.hi, c.hi);
    EXPECT_LE(static_cast<int>(axis.ticks.size()), c.max_ticks);
  }
}

TEST(NiceAxis, ZeroIsWrittenAsZero) {
  const PlotAxis axis = nice_axis(-0.3, 0.3, 0, 7);
  bool zero = false;
  for (const double t : axis.ticks) {
    if (t == 0) {
      zero = true;
      EXPECT_FALSE(std::signbit(t));
    }
  }
  EXPECT_TRUE(zero);
}

TEST(NiceAxis, NoDataGivesTheUnitRange) {
  // 0..1 widened by 6%: -0.06..1.06, ticks every 0.2 from 0 to 1.
  const PlotAxis axis = nice_axis(NAN, NAN, 0.06, 6);
  EXPECT_DOUBLE_EQ(axis.lo, -0.06);
  EXPECT_DOUBLE_EQ(axis.hi, 1.06);
  ASSERT_EQ(axis.ticks.size(), 6u);
  EXPECT_EQ(axis.ticks.front(), 0);
  EXPECT_DOUBLE_EQ(axis.ticks.back(), 1);
}

TEST(Plot, StandaloneFileStartsWithTheDeclarationAndHoldsOnePicture) {
  std::ostringstream file, element;
  write_plot(file, plain_fixture());
  write_plot_svg(element, plain_fixture());
  EXPECT_EQ(file.str(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + element.str());
  EXPECT_EQ(element.str().rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
}

/// The opening tag of the picture.
std::string svg_tag(const std::string& svg) { return svg.substr(0, svg.find('>') + 1); }

TEST(Plot, ScalesToTheWidthItIsGiven) {
  std::ostringstream out;
  write_plot_svg(out, plain_fixture());
  const std::string tag = svg_tag(out.str());
  EXPECT_NE(tag.find(" viewBox=\"0 0 1200.0 1380.0\""), std::string::npos) << tag;
  EXPECT_EQ(tag.find(" width="), std::string::npos) << tag;
  EXPECT_EQ(tag.find(" height="), std::string::npos) << tag;
}

TEST(Plot, AGridOfOnePeriodicityDrawsNoNan) {
  // NN = DS: every point of every value is the same periodicity.
  StudyResult one = vary_fixture();
  for (SliceResult& slice : one.slices) {
    for (PointEstimate& p : slice.points) p.value.HT = p.lo.HT = p.hi.HT = 0.05;
  }
  std::ostringstream out;
  write_plot_svg(out, one);
  const std::string svg = out.str();
  EXPECT_EQ(svg.find("nan"), std::string::npos);
  EXPECT_EQ(svg.find("inf"), std::string::npos);
  EXPECT_EQ(svg.find("width=\"0.0\""), std::string::npos);  // no cell of no width
  EXPECT_NE(svg.find("class=\"cell\""), std::string::npos);
}

TEST(Plot, ALegendNamesOnlyTheMarksDrawn) {
  StudyResult none = vary_fixture();
  for (SliceResult& slice : none.slices) {
    for (PointDecision& d : slice.decisions) d.KTI1.maybe_best = d.TREL.maybe_best = false;
  }
  std::ostringstream with, without;
  write_plot_svg(with, vary_fixture());
  write_plot_svg(without, none);
  EXPECT_NE(with.str().find("могут быть наилучшими"), std::string::npos);
  EXPECT_NE(with.str().find("class=\"maybe-best\""), std::string::npos);
  EXPECT_EQ(without.str().find("могут быть наилучшими"), std::string::npos);
  EXPECT_EQ(without.str().find("class=\"maybe-best\""), std::string::npos);
  // The best of each value is still drawn, and named.
  EXPECT_NE(without.str().find(">наилучшая при каждом AP</text>"), std::string::npos);
}

TEST(Plot, ResultWithoutSlicesSaysSo) {
  StudyResult empty = plain_fixture();
  empty.slices.clear();
  std::ostringstream out;
  write_plot(out, empty);
  EXPECT_NE(out.str().find(">нет точек</text>"), std::string::npos);
  EXPECT_EQ(out.str().find("panel-"), std::string::npos);
}

}  // namespace
}  // namespace cbmsim
