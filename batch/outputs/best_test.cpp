/*
 * Pins the exact wording of the lines about best points, and the rules for when a point or a value
 * counts as an end of its range. slice_with builds one slice by hand, with the best indexes and
 * the flags passed in, so the tests exercise the text and not the statistics that would normally
 * set them. The tests over a second entry start from vary_fixture and alter a copy to reach the
 * edge cases.
 */
#include "batch/outputs/best.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "batch/testing/output_fixtures.hpp"

namespace cbmsim {
namespace {

/// A slice with the given KTI1 and TREL values at periodicities 0.1, 0.2,
/// ...; the best points as given, and every point that may be best by both
/// comparisons flagged as such.
SliceResult slice_with(const std::vector<double>& KTI1, const std::vector<double>& TREL, std::size_t best_KTI1,
                       std::size_t best_TREL, const std::vector<bool>& maybe_best) {
  SliceResult slice;
  slice.points.resize(KTI1.size());
  // Decisions run parallel to the points, so both need the same length before the loop fills them.
  slice.decisions.resize(KTI1.size());
  for (std::size_t i = 0; i < KTI1.size(); ++i) {
    PointEstimate& p = slice.points[i];
    p.point = static_cast<int>(i + 1);
    p.value.HT = 0.1 * static_cast<double>(i + 1);
    p.value.KTI1 = KTI1[i];
    p.lo.KTI1 = KTI1[i] - 0.01;
    p.hi.KTI1 = KTI1[i] + 0.01;
    p.value.TREL = TREL[i];
    p.lo.TREL = TREL[i] - 1;
    p.hi.TREL = TREL[i] + 1;
    // One flag serves both criteria, so the sets for KTI1 and TREL are the same in these tests.
    slice.decisions[i].KTI1.maybe_best = maybe_best[i];
    slice.decisions[i].TREL.maybe_best = maybe_best[i];
  }
  slice.best_KTI1 = best_KTI1;
  slice.best_TREL = best_TREL;
  return slice;
}

TEST(BestLines, NameTheBestPointsWarnAtAnEndOfTheGridAndNameTheSetThatMayBeBest) {
  // The interval of 0.02 around 0.9 calls for four decimals, and the one of 2 around 10 for one.
  // Each criterion gives its best line and its set, with no warning, as point 2 is inside the
  // grid.
  const std::vector<std::string> inside = best_lines(slice_with({0.8, 0.9, 0.85}, {12, 10, 11}, 1, 1, {0, 1, 1}));
  ASSERT_EQ(inside.size(), 4u);
  EXPECT_EQ(inside[0], "наибольший KTI1 = 0.9000 (95%: 0.8900 .. 0.9100) при периодичности 0.200 (точка 2 из 3)");
  EXPECT_EQ(inside[1], "не отличимы от наилучшего по KTI1 (95%): периодичности 0.200 .. 0.300 (точки 2-3 из 3)");
  EXPECT_EQ(inside[2], "наименьший TREL = 10.0 (95%: 9.0 .. 11.0) при периодичности 0.200 (точка 2 из 3)");
  EXPECT_EQ(inside[3], "не отличимы от наилучшего по TREL (95%): периодичности 0.200 .. 0.300 (точки 2-3 из 3)");

  // KTI1 is best at the last point and TREL at the first, so each criterion gains a warning: six
  // lines. The flags name point 1 alone, which also checks the singular wording and that the set
  // is taken from the flags, not from the best index.
  const std::vector<std::string> ends = best_lines(slice_with({0.8, 0.85, 0.9}, {10, 11, 12}, 2, 0, {1, 0, 0}));
  ASSERT_EQ(ends.size(), 6u);
  EXPECT_NE(ends[0].find("(точка 3 из 3)"), std::string::npos);
  EXPECT_EQ(ends[1],
            "  внимание: это край сетки периодичностей; наилучшее значение может лежать за пределами "
            "диапазона NN..DS");
  EXPECT_EQ(ends[2], "не отличимы от наилучшего по KTI1 (95%): периодичность 0.100 (точка 1 из 3)");
  EXPECT_NE(ends[3].find("(точка 1 из 3)"), std::string::npos);
  EXPECT_EQ(ends[4], ends[1]);

  // A best figure whose interval rests on too few events.
  SliceResult loose = slice_with({0.8, 0.9, 0.85}, {12, 10, 11}, 1, 1, {0, 1, 1});
  // Only the lower end is lost, yet the whole interval must be replaced by words while the value
  // stays.
  loose.points[1].lo.KTI1 = std::nan("");
  EXPECT_EQ(best_lines(loose)[0], "наибольший KTI1 = 0.9000 (95%: нет оценки) при периодичности 0.200 (точка 2 из 3)");

  // No point with a finite figure: nothing to name.
  const std::vector<std::string> empty = best_lines(slice_with({0.8, 0.9}, {1, 2}, kNoPoint, kNoPoint, {0, 0}));
  ASSERT_EQ(empty.size(), 4u);
  EXPECT_EQ(empty[0], "наибольший KTI1: нет оценки");
  EXPECT_EQ(empty[1], "не отличимы от наилучшего по KTI1 (95%): нет оценки");
}

TEST(BestLines, TheSetThatMayBeBestAsARangeOrAList) {
  struct Case {
    std::vector<double> HT;
    std::vector<bool> maybe_best;
    const char* line;
  };
  // The cases go from one unbroken run to runs with gaps, where the periodicities still read as
  // one range but the points are listed. In the third, flags 1, 0, 1, 1, 1, 0 give "1, 3-5".
  const Case cases[] = {
      {{0.035, 0.04, 0.045, 0.05, 0.055, 0.06},
       {0, 0, 1, 1, 1, 1},
       "не отличимы от наилучшего по KTI1 (95%): периодичности 0.045 .. 0.060 (точки 3-6 из 6)"},
      {{0.035, 0.04, 0.045, 0.05, 0.055, 0.06},
       {0, 0, 0, 1, 1, 1},
       "не отличимы от наилучшего по KTI1 (95%): периодичности 0.050 .. 0.060 (точки 4-6 из 6)"},
      {{0.035, 0.04, 0.045, 0.05, 0.055, 0.06},
       {1, 0, 1, 1, 1, 0},
       "не отличимы от наилучшего по KTI1 (95%): периодичности 0.035 .. 0.055 (точки 1, 3-5 из 6)"},
      {{0.035, 0.04, 0.045, 0.05, 0.055, 0.06},
       {0, 1, 0, 1, 0, 1},
       "не отличимы от наилучшего по KTI1 (95%): периодичности 0.040 .. 0.060 (точки 2, 4, 6 из 6)"},
      // As many decimals as the grid needs, from three to six.
      {{0.0125, 0.025, 0.0375},
       {1, 1, 0},
       "не отличимы от наилучшего по KTI1 (95%): периодичности 0.0125 .. 0.0250 (точки 1-2 из 3)"},
      {{0.1, 0.2 / 3, 0.3},
       {0, 1, 1},
       "не отличимы от наилучшего по KTI1 (95%): периодичности 0.066667 .. 0.300000 (точки 2-3 из 3)"},
  };
  for (const Case& c : cases) {
    // The figures are flat, as the line depends only on the flags and the periodicities.
    SliceResult slice =
        slice_with(std::vector<double>(c.HT.size(), 0.5), std::vector<double>(c.HT.size(), 1), 0, 0, c.maybe_best);
    // Replaces the 0.1, 0.2, ... of slice_with by the grid of the case, which decides the number
    // of decimals.
    for (std::size_t i = 0; i < c.HT.size(); ++i) slice.points[i].value.HT = c.HT[i];
    // The first criterion is KTI1, as the expected texts show.
    EXPECT_EQ(maybe_best_line(slice, kOptimised[0]), c.line);
  }
}

TEST(BestLines, TheBestPairsOfAStudyOverASecondEntry) {
  // vary_fixture: KTI1 0.8002 ± 0.008 at AP = 0.85, point 2 (0.2); TREL 20.9 ± 0.5 at AP = 0.9, point 4 (0.4).
  const std::vector<std::string> lines = study_best_lines(vary_fixture());
  // Three lines and not four: only the pair for TREL lies at an end, the last value, and neither
  // pair is at an end of the grid.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0],
            "по всему исследованию наибольший KTI1 = 0.8002 (95%: 0.7922 .. 0.8082) при AP = 0.85 и "
            "периодичности 0.200 (значение 2 из 3, точка 2 из 5)");
  EXPECT_EQ(lines[1],
            "по всему исследованию наименьший TREL = 20.9 (95%: 20.4 .. 21.4) при AP = 0.9 и "
            "периодичности 0.400 (значение 3 из 3, точка 4 из 5)");
  EXPECT_EQ(lines[2], "  внимание: AP = 0.9 — край диапазона --vary; наилучшее значение может лежать за его пределами");

  // The best pair at the end of the grid too: both warnings.
  StudyResult edge = vary_fixture();
  // Moves the best TREL of the last value to the last point and makes it 1, far below the 20.9
  // that was best, so this pair is at the end of both ranges.
  edge.slices[2].best_TREL = 4;
  edge.slices[2].points[4].value.TREL = 1;
  const std::vector<std::string> both = study_best_lines(edge);
  // The order is KTI1, TREL, the warning for the value, the warning for the grid.
  ASSERT_EQ(both.size(), 4u);
  EXPECT_NE(both[1].find("(значение 3 из 3, точка 5 из 5)"), std::string::npos) << both[1];
  EXPECT_EQ(both[3],
            "  внимание: это край сетки периодичностей; наилучшее значение может лежать за пределами "
            "диапазона NN..DS");

  StudyResult none = vary_fixture();
  // With no best KTI1 in any slice there is no pair to choose from.
  for (SliceResult& slice : none.slices) slice.best_KTI1 = kNoPoint;
  EXPECT_EQ(study_best_lines(none)[0], "по всему исследованию наибольший KTI1: нет оценки");
  EXPECT_TRUE(study_best_lines(plain_fixture()).empty());
}

TEST(BestLines, EndsOfTheRangesStudied) {
  const StudyResult vary = vary_fixture();
  EXPECT_TRUE(at_value_end(vary, 0));
  EXPECT_FALSE(at_value_end(vary, 1));
  EXPECT_TRUE(at_value_end(vary, 2));
  StudyResult one_value = vary;
  // The slices stay three, so the first would be an end by position; equal values alone must rule
  // it out.
  one_value.vary->values = {0.85, 0.85, 0.85};  // no range: no end to warn of
  EXPECT_FALSE(at_value_end(one_value, 0));
  EXPECT_FALSE(at_value_end(plain_fixture(), 0));

  // Five points: the first and the fifth are ends, the third is not.
  const std::vector<PointEstimate>& points = vary.slices[0].points;
  EXPECT_TRUE(at_grid_end(points, 0));
  EXPECT_FALSE(at_grid_end(points, 2));
  EXPECT_TRUE(at_grid_end(points, 4));
  std::vector<PointEstimate> flat = points;
  for (PointEstimate& p : flat) p.value.HT = 0.3;  // NN = DS: one periodicity, no range
  EXPECT_FALSE(at_grid_end(flat, 0));
}

}  // namespace
}  // namespace cbmsim
