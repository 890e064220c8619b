/*
 * Pins the exact wording of the trade-off, point-list and constraint lines by comparing whole
 * strings. Every test starts from three_points(), a hand-made slice whose values, bounds and
 * differences are simple enough to check on paper, so no simulation runs. Most cases sit in tables
 * that pair an input with its expected text. Cases that alter the slice work on a fresh copy,
 * while those that vary just the constraints or the mean life share one. Since the rounding of
 * figures is part of the strings, a change in how decimals are chosen shows up here too.
 */
#include "batch/outputs/tradeoff_lines.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "batch/stats/quantiles.hpp"
#include "batch/stats/tradeoff.hpp"

namespace cbmsim {
namespace {

constexpr double kNaN = NAN;

/// Three points at 0.1, 0.2, 0.3: the highest KTI1 at point 2, the lowest
/// TREL at point 3. The differences to the best points have standard
/// errors of 0.002 (KTI1) and 0.05 (TREL), so their 95% intervals are
/// ± 0.00392 and ± 0.098.
SliceResult three_points() {
  SliceResult slice;
  const double KTI1[] = {0.8301, 0.8633, 0.8484};
  const double TREL[] = {12.46, 10.29, 8.386};
  for (int i = 0; i < 3; ++i) {
    PointEstimate p;
    p.point = i + 1;
    // 0.1 * 3 is not exactly 0.3 in binary. The grid's decimals ignore such last bits, so the
    // texts can still expect "0.300".
    p.value.HT = p.lo.HT = p.hi.HT = 0.1 * (i + 1);
    p.value.KTI1 = KTI1[i], p.lo.KTI1 = KTI1[i] - 0.003, p.hi.KTI1 = KTI1[i] + 0.003;
    p.value.TREL = TREL[i], p.lo.TREL = TREL[i] - 0.2, p.hi.TREL = TREL[i] + 0.2;
    slice.points.push_back(p);
  }
  // Best points are indices from 0, while PointEstimate::point counts from 1: index 1 is the point
  // the texts call 2.
  slice.best_KTI1 = 1;
  slice.best_TREL = 2;
  for (int i = 0; i < 3; ++i) {
    auto compared = [&](double diff, double se) {
      // The standard error doubles as the mark of the criterion: 0.002 means KTI1, whose best is
      // index 1, and that point compared with itself is an exact zero that may be best. TREL at
      // the same index passes 0.05 and so gets a real interval.
      return i == 1 && se == 0.002 ? Comparison{0, 0, 0, true} : Comparison{diff, diff - kZ95 * se, diff + kZ95 * se};
    };
    slice.decisions.push_back(
        {compared(KTI1[i] - KTI1[1], 0.002), i == 2 ? Comparison{0, 0, 0, true} : compared(TREL[i] - TREL[2], 0.05)});
  }
  return slice;
}

// The direction is carried by the word, not by a sign. KTI1's difference of -0.0149 with bounds
// -0.0188 and -0.0110 is written as magnitudes, so the bounds change places and read 0.0110 ..
// 0.0188.
TEST(TradeoffLines, TheOtherCriterionAtEachBestPointAndItsDifferenceFromItsOwnBest) {
  const std::vector<std::string> lines = tradeoff_lines(three_points(), std::nullopt);
  ASSERT_EQ(lines.size(), 2u);
  // TREL 10.29 - 8.386 = 1.904 ± 0.098: its half-width needs two decimals.
  EXPECT_EQ(lines[0],
            "при периодичности 0.200 (наибольший KTI1) TREL = 10.29, на 1.90 (95%: 1.81 .. 2.00) больше наименьшего");
  // KTI1 0.8484 - 0.8633 = -0.0149 ± 0.00392: four decimals, as the pages write KTI1.
  EXPECT_EQ(lines[1],
            "при периодичности 0.300 (наименьший TREL) KTI1 = 0.8484, на 0.0149 (95%: 0.0110 .. 0.0188) меньше "
            "наибольшего");
}

TEST(TradeoffLines, OneBestPointForBothAFigureOrADifferenceNotEstimatedAndHours) {
  struct CASE {
    const char* what;
    void (*change)(SliceResult&);
    std::optional<double> mean_life;
    const char* KTI1_line;  ///< at the best KTI1 point
  };
  const CASE cases[] = {
      {"the same point", [](SliceResult& s) { s.best_TREL = 1; }, std::nullopt,
       "при периодичности 0.200 (наибольший KTI1) TREL = 10.3 — это и наименьший TREL"},
      {"TREL not estimated there", [](SliceResult& s) { s.points[1].value.TREL = kNaN; }, std::nullopt,
       "при периодичности 0.200 (наибольший KTI1) TREL = нет оценки"},
      {"the difference not estimated",
       [](SliceResult& s) {
         // Only the comparison is lost; the figure itself stays estimated, so the line must still
         // state it and replace just the difference.
         s.decisions[1].TREL = {kNaN, kNaN, kNaN, false};
       },
       std::nullopt, "при периодичности 0.200 (наибольший KTI1) TREL = 10.3, разность с наименьшим: нет оценки"},
      // A mean life of 8000 hours: 0.200 of it is 1600 hours, without decimals.
      {"hours", [](SliceResult&) {}, 8000.0,
       "при периодичности 0.200 (1600 ч; наибольший KTI1) TREL = 10.29, на 1.90 (95%: 1.81 .. 2.00) больше "
       "наименьшего"},
      {"no best point", [](SliceResult& s) { s.best_KTI1 = kNoPoint; }, std::nullopt, ""},
  };
  for (const CASE& c : cases) {
    // A new slice for each case keeps one case's change from reaching the next.
    SliceResult slice = three_points();
    c.change(slice);
    EXPECT_EQ(tradeoff_line(slice, kOptimised[0], c.mean_life), c.KTI1_line) << c.what;
  }
}

TEST(TradeoffLines, PointsAsARangeOfPeriodicitiesAndRunsOfPoints) {
  SliceResult slice = three_points();
  slice.points.push_back(slice.points[0]);
  slice.points[3].point = 4;
  slice.points[3].value.HT = 0.05;  // a list need not be in order
  struct CASE {
    std::vector<std::size_t> points;
    std::optional<double> mean_life;
    const char* text;
  };
  // The range runs from the lowest to the highest periodicity, not from the first listed to the
  // last: indices 0, 2 and 3 hold 0.1, 0.3 and 0.05 and give 0.050 .. 0.300. With a mean life of
  // 500 hours, two of the three decimals are dropped, hence 100.0.
  const CASE cases[] = {
      {{1, 2}, std::nullopt, "периодичности 0.200 .. 0.300 (точки 2-3 из 4)"},
      {{0, 2, 3}, std::nullopt, "периодичности 0.050 .. 0.300 (точки 1, 3-4 из 4)"},
      {{1}, std::nullopt, "периодичность 0.200 (точка 2 из 4)"},
      {{1}, 500.0, "периодичность 0.200 (100.0 ч; точка 2 из 4)"},
      {{0, 1}, 8000.0, "периодичности 0.100 .. 0.200 (800 .. 1600 ч; точки 1-2 из 4)"},
      {{}, std::nullopt, "нет оценки"},
  };
  for (const CASE& c : cases) EXPECT_EQ(points_text(slice, c.points, c.mean_life), c.text);
}

TEST(ConstrainedLines, TheBestWhereTheConstraintsHoldOrThatNoneHold) {
  // TREL of the three points: 12.46, 10.29, 8.386, each ± 0.2.
  const auto read = [](std::initializer_list<const char*> texts) {
    std::vector<Constraint> list;
    // The parsed result is dereferenced at once, so each text has to be a constraint the parser
    // accepts.
    for (const char* text : texts) list.push_back(*parse_constraint(text));
    return list;
  };
  struct CASE {
    std::vector<Constraint> constraints;
    std::optional<double> mean_life;
    std::vector<std::string> lines;
  };
  // A constraint holds when the whole interval keeps it. For TREL<=10.5, point 2 reaches up to
  // 10.49 and passes, while point 1 starts at 12.26 and fails. For KTI1>=0.845, point 3 passes
  // narrowly with a lower bound of 0.8454.
  const CASE cases[] = {
      {read({"TREL<=10.5"}),
       std::nullopt,
       {"при ограничении TREL<=10.5 (выполнено с уверенностью 95%): наибольший KTI1 = 0.8633 (95%: 0.8603 .. 0.8663) "
        "при периодичности 0.200 (точка 2 из 3)",
        "  ограничение выполнено (95%): периодичности 0.200 .. 0.300 (точки 2-3 из 3)",
        "  может быть выполнено: ни в одной точке"}},
      // KTI1 bound and TREL free: TREL is made best.
      {read({"KTI1>=0.845"}),
       8000.0,
       {"при ограничении KTI1>=0.845 (выполнено с уверенностью 95%): наименьший TREL = 8.4 (95%: 8.2 .. 8.6) при "
        "периодичности 0.300 (2400 ч; точка 3 из 3)",
        "  ограничение выполнено (95%): периодичности 0.200 .. 0.300 (1600 .. 2400 ч; точки 2-3 из 3)",
        "  может быть выполнено: ни в одной точке"}},
      // Point 2 (10.09 .. 10.49) may keep both; points 1 and 3 break one each.
      {read({"TREL<=10.4", "TREL>=10.2"}),
       std::nullopt,
       {"при ограничениях TREL<=10.4, TREL>=10.2: ни в одной точке они не выполнены с уверенностью 95%",
        "  могут быть выполнены: периодичность 0.200 (точка 2 из 3)"}},
      {read({"TREL<=8"}),
       std::nullopt,
       {"при ограничении TREL<=8: ни в одной точке оно не выполнено с уверенностью 95%",
        "  может быть выполнено: ни в одной точке"}},
      {{}, std::nullopt, {}},
  };
  SliceResult slice = three_points();
  for (const CASE& c : cases) EXPECT_EQ(constrained_lines(slice, c.constraints, c.mean_life), c.lines);
  // Feasible points without a figure of the criterion.
  for (PointEstimate& p : slice.points) p.value.KTI1 = p.lo.KTI1 = p.hi.KTI1 = kNaN;
  // TREL is untouched, so points 2 and 3 still keep the constraint; what is missing is a KTI1
  // figure to choose between them.
  EXPECT_EQ(constrained_lines(slice, read({"TREL<=10.5"}), std::nullopt)[0],
            "при ограничении TREL<=10.5 (выполнено с уверенностью 95%): наибольший KTI1: нет оценки");
}

}  // namespace
}  // namespace cbmsim
