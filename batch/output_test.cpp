/*
 * Checks three pieces of the batch output by comparing exact text: the shortest form of a number,
 * the lines that name the best points, and the SVG plot. The last two take their input from
 * points_with, a small grid whose figures can be worked out by hand.
 */
#include "batch/output.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace cbmsim {
namespace {

TEST(Shortest, ReadsBackToTheSameDouble) {
  struct CASE {
    double value;
    const char* text;
  };
  // The cases include a negative zero, which keeps its sign, a whole number, which gets no decimal
  // point, and a small value, which comes out in exponent form. Only the text is compared; nothing
  // is parsed back.
  const CASE cases[] = {
      {0.1, "0.1"},   {0.75 / 0.82, "0.9146341463414634"}, {1e-5, "1e-05"}, {2, "2"},
      {-0.0, "-0"},   {1.0 / 3, "0.3333333333333333"},     {123456789012.5, "123456789012.5"},
  };
  for (const CASE& c : cases) EXPECT_EQ(shortest(c.value), c.text);
}

/// Points with the given KTI1 and TREL values at periodicities 0.1, 0.2, ...
std::vector<PointEstimate> points_with(const std::vector<double>& KTI1, const std::vector<double>& TREL) {
  // KTI1 sets the number of points and TREL is read by the same index, so TREL must be at least as
  // long.
  std::vector<PointEstimate> points(KTI1.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    points[i].point = static_cast<int>(i + 1);
    points[i].value.HT = 0.1 * static_cast<double>(i + 1);
    points[i].value.KTI1 = KTI1[i];
    points[i].lo.KTI1 = KTI1[i] - 0.01;
    points[i].hi.KTI1 = KTI1[i] + 0.01;
    points[i].value.TREL = TREL[i];
    points[i].lo.TREL = TREL[i] - 1;
    points[i].hi.TREL = TREL[i] + 1;
  }
  return points;
}

TEST(BestLines, NameTheBestPointsAndWarnAtAnEndOfTheGrid) {
  // Both best values sit at the middle point, so neither gets a warning and two lines come back.
  const std::vector<std::string> inside = best_lines(points_with({0.8, 0.9, 0.85}, {12, 10, 11}));
  ASSERT_EQ(inside.size(), 2u);
  EXPECT_EQ(inside[0],
            "наибольший KTI1 = 0.900000 (95%: 0.890000 .. 0.910000) при периодичности 0.200000 (точка 2 из 3)");
  EXPECT_EQ(inside[1],
            "наименьший TREL = 10.000000 (95%: 9.000000 .. 11.000000) при периодичности 0.200000 (точка 2 из 3)");

  // KTI1 is highest at the last point and TREL lowest at the first, so a warning follows each line
  // and the count becomes four.
  const std::vector<std::string> ends = best_lines(points_with({0.8, 0.85, 0.9}, {10, 11, 12}));
  ASSERT_EQ(ends.size(), 4u);
  EXPECT_NE(ends[0].find("(точка 3 из 3)"), std::string::npos);
  EXPECT_EQ(ends[1], "  внимание: это край сетки периодичностей; наилучшее значение может лежать за пределами "
                     "диапазона NN..DS");
  EXPECT_NE(ends[2].find("(точка 1 из 3)"), std::string::npos);
  EXPECT_EQ(ends[3], ends[1]);
}

TEST(Plot, IsSelfContainedWithRussianAxesAndLegend) {
  RunInfo info;
  info.study.VV = 2;
  info.seed = 5;
  info.replications = 1000;
  std::vector<PointEstimate> points = points_with({0.8, 0.9, 0.85}, {12, 10, 11});
  std::ostringstream out;
  write_svg(out, info, points);
  const std::string svg = out.str();
  // Searching backwards from position 0 can match only at the very start, which makes this a test
  // of the prefix.
  EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
  // The closing tag and its newline are 7 characters.
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
  for (const char* text : {"относительная периодичность контроля ТС, tкон/tср", "значение показателя",
                           "KTI1 — коэфф. тех.исп. с учетом контроля", "KTI — коэффициент технического использования",
                           "GOT — коэффициент готовности", "RE — вероятность непланового ТО",
                           "полосы: 95% доверительные интервалы", "<polygon", "<polyline"}) {
    EXPECT_NE(svg.find(text), std::string::npos) << text;
  }
  // Nothing that runs or fetches: no scripts, links, images or styles from elsewhere.
  for (const char* text : {"<script", "href", "<image", "<foreignObject", "url(", "@import", "onload"}) {
    EXPECT_EQ(svg.find(text), std::string::npos) << text;
  }
  EXPECT_EQ(svg.find("nan"), std::string::npos);
}

}  // namespace
}  // namespace cbmsim
