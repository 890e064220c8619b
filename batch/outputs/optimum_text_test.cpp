/*
 * Checks the wording of a search's optimum and how each output format shows it. Two hand-typed
 * optima, one found inside the range and one at its upper end, feed the text functions directly.
 * For the format tests, searched puts them into a study fixture and written runs the named writer
 * into a string, which is then searched for fragments and their order. No search is run here, so
 * the expected texts depend only on the typed figures and the fixtures.
 */
#include "batch/outputs/optimum_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "batch/outputs/output.hpp"
#include "batch/testing/output_fixtures.hpp"

namespace cbmsim {
namespace {

// Stands for a figure that was not estimated: "нет оценки" in the text, null in json.
constexpr double kNaN = NAN;

/// A search's optimum with figures typed by hand.
Optimum found_optimum() {
  Optimum o;
  o.indicator = OptimumOf::KTI1;
  o.state = OptimumState::found;
  // Half-width 0.0065 asks for 4 decimals, and so does periodicity_decimals(0.124).
  o.HT = 0.124;
  o.HT_lo = 0.118;
  o.HT_hi = 0.131;
  o.value = 0.86472;
  o.value_lo = 0.86431;
  o.value_hi = 0.8651;
  o.other = 9.7834;
  o.other_lo = 9.713;
  o.other_hi = 9.855;
  o.end = kNaN;
  // The lower end stays at NN while the upper end, 0.6, passes DS = 0.3; this is what extended
  // reports.
  o.range_lo = o.NN = 0.05;
  o.range_hi = 0.6;
  o.DS = 0.3;
  o.extended = true;
  o.target = 0.05;
  o.met = true;
  o.replications = 262144;
  o.rounds = 4;
  return o;
}

/// The same search finding the indicator best at the upper end, DS.
Optimum at_end_optimum() {
  Optimum o = found_optimum();
  o.state = OptimumState::at_end;
  // None of these may reach the at_end sentence; json has to write each as null.
  o.HT = o.HT_lo = o.HT_hi = o.value = o.value_lo = o.value_hi = o.other = o.other_lo = o.other_hi = kNaN;
  // The same literal as DS, so the exact comparison in end_text adds "(DS)".
  o.end = 0.3;
  o.end_high = true;
  o.range_hi = 0.3;
  o.extended = false;
  o.fixed_range = true;
  o.met = false;
  o.replications = 65536;
  return o;
}

/// The plain fixture as a search's last round.
StudyResult searched(const Optimum& optimum) {
  StudyResult result = plain_fixture();
  result.optimize = optimum.indicator;
  // Only the first slice gets the optimum, so the fixture must have at least one.
  result.slices.front().optimum = optimum;
  return result;
}

std::string written(std::string_view format, const StudyResult& result) {
  std::ostringstream out;
  std::string reason;
  // The empty path means standard output, which the workbook writer refuses. The format must be a
  // name in the table, since the pointer is used unchecked.
  EXPECT_TRUE(find_writer(format)->write({out, ""}, result, {"1 мая 2024"}, reason)) << reason;
  return out.str();
}

TEST(OptimumText, AFigureShowsItsIntervalToTwoSignificantDigits) {
  // The rows take in turn: the half-width asking for more than fewest, both agreeing on 4,
  // half-widths 0.071 and 4.9 giving 3 and 1 decimals, an interval without bounds, and a figure
  // that is itself missing.
  const struct {
    double value, lo, hi;
    int fewest;
    const char* text;
  } cases[] = {
      {0.86472, 0.86431, 0.8651, 4, "0.86472 (95%: 0.86431 .. 0.86510)"},
      {0.124, 0.118, 0.131, 4, "0.1240 (95%: 0.1180 .. 0.1310)"},
      {9.7834, 9.713, 9.855, 1, "9.783 (95%: 9.713 .. 9.855)"},
      {9.7834, 5.1, 14.9, 1, "9.8 (95%: 5.1 .. 14.9)"},
      {0.5, kNaN, kNaN, 4, "0.5000 (95%: нет оценки)"},
      {kNaN, kNaN, kNaN, 4, "нет оценки"},
  };
  for (const auto& c : cases) EXPECT_EQ(figure_with_interval(c.value, c.lo, c.hi, c.fewest), c.text);
}

TEST(OptimumText, APeriodicityHasFourSignificantDigits) {
  EXPECT_EQ(periodicity_decimals(0.124), 4);
  // The logarithm is 0.04, its floor 0, so 3 decimals remain; 0.00123 has floor -3 and gets 6.
  EXPECT_EQ(periodicity_decimals(1.0996), 3);
  EXPECT_EQ(periodicity_decimals(12.3), 2);
  EXPECT_EQ(periodicity_decimals(0.00123), 6);
  EXPECT_EQ(range_text(8.63304), "8.633");
  EXPECT_EQ(range_text(1000), "1000");
  // 0.0001 is the smallest power of ten the general format still writes without an exponent.
  EXPECT_EQ(range_text(0.0001), "0.0001");
}

TEST(OptimumText, LinesOfAnOptimumAndOfNone) {
  EXPECT_EQ(optimum_lines(found_optimum()),
            (std::vector<std::string>{
                "оптимальная периодичность по KTI1: 0.1240 (95%: 0.1180 .. 0.1310); KTI1 = 0.86472 (95%: 0.86431 .. "
                "0.86510); TREL = 9.783 (95%: 9.713 .. 9.855); повторений в точке 262144",
                "поиск: раундов 4, периодичности от 0.05 до 0.6 — за пределами NN..DS = 0.05 .. 0.3",
                "точность 0.05 (полуширина 95% периодичности): достигнута"}));
  // Two lines only: without a found optimum there is no precision to report.
  EXPECT_EQ(optimum_lines(at_end_optimum()),
            (std::vector<std::string>{"оптимальная периодичность по KTI1: оптимума внутри допустимого диапазона нет: "
                                      "KTI1 лучше всего на верхнем краю, при периодичности 0.3 (DS); повторений в "
                                      "точке 65536",
                                      "поиск: раундов 4, периодичности от 0.05 до 0.3 (только внутри NN..DS)"}));
  Optimum none = found_optimum();
  none.state = OptimumState::not_found;
  EXPECT_EQ(optimum_line(none),
            "оптимальная периодичность по KTI1: нет оценки: оптимум не найден; повторений в точке "
            "262144");
  // An unmet precision has two wordings: after an interrupt the count stands alone, otherwise
  // "предел" marks it as the cap.
  Optimum cut = found_optimum();
  cut.met = false;
  cut.interrupted = true;
  EXPECT_EQ(optimum_lines(cut)[2],
            "точность 0.05 (полуширина 95% периодичности): не достигнута, повторений в точке "
            "262144");
  EXPECT_EQ(optimum_lines(cut)[3], "поиск прерван: записан последний полный раунд (4-й)");
  cut.interrupted = false;
  EXPECT_EQ(optimum_lines(cut)[2],
            "точность 0.05 (полуширина 95% периодичности): не достигнута, повторений в точке "
            "262144 — предел");
}

TEST(OptimumOutputs, JsonHoldsTheOptimumNullWhereThereIsNone) {
  const std::string found = written("json", searched(found_optimum()));
  // The fragment runs from the comma before the key to the closing brace of the document, so it
  // also fixes the optimum as the last member.
  EXPECT_NE(found.find(",\n  \"optimum\": {\"indicator\": \"KTI1\", \"state\": \"found\", \"periodicity\": 0.124, "
                       "\"periodicity_lo\": 0.118, \"periodicity_hi\": 0.131, \"value\": 0.86472, \"value_lo\": "
                       "0.86431, \"value_hi\": 0.8651, \"other\": {\"indicator\": \"TREL\", \"value\": 9.7834, "
                       "\"lo\": 9.713, \"hi\": 9.855}, \"end\": null, \"replications\": 262144, \"range\": [0.05, "
                       "0.6], \"extended\": true, \"fixed_range\": false, \"target\": 0.05, \"met\": true, "
                       "\"rounds\": 4, \"interrupted\": false}\n}\n"),
            std::string::npos)
      << found;
  const std::string none = written("json", searched(at_end_optimum()));
  // With the optimum at an end, the end is the number here and the figures are null.
  EXPECT_NE(none.find("\"state\": \"at_end\", \"periodicity\": null, \"periodicity_lo\": null, \"periodicity_hi\": "
                      "null, \"value\": null, \"value_lo\": null, \"value_hi\": null, \"other\": {\"indicator\": "
                      "\"TREL\", \"value\": null, \"lo\": null, \"hi\": null}, \"end\": 0.3,"),
            std::string::npos)
      << none;
  // A plain run has none.
  EXPECT_EQ(written("json", plain_fixture()).find("\"optimum\""), std::string::npos);
}

TEST(OptimumOutputs, TheTableEndsTheSliceWithTheOptimumAndCsvRowsTakeTheSlicesCount) {
  const std::string table = written("table", searched(found_optimum()));
  const std::string line = optimum_line(found_optimum());
  // The newline between the two pieces requires the search line to follow the optimum's line
  // directly.
  ASSERT_NE(table.find(line + "\nпоиск: раундов 4,"), std::string::npos);
  // The optimum comes after the sets of points that may be best.
  EXPECT_LT(table.find("не отличимы от наилучшего по TREL"), table.find(line));
  EXPECT_EQ(written("table", plain_fixture()).find("оптимальная периодичность"), std::string::npos);
  // The fixture's run has 1000 replications a point; the search's last round 262144.
  const std::string csv = written("csv", searched(found_optimum()));
  // The commas on both sides match a whole field, not digits inside a longer number.
  EXPECT_NE(csv.find(",262144,"), std::string::npos);
  EXPECT_EQ(csv.find(",1000,"), std::string::npos);
}

TEST(OptimumOutputs, ThePlotAndTheReportMarkTheOptimum) {
  const std::string plot = written("plot", searched(found_optimum()));
  // On the KTI1 panel only.
  const std::size_t kti1 = plot.find("id=\"panel-KTI1\""), trel = plot.find("id=\"panel-TREL\"");
  const std::size_t mark = plot.find("class=\"optimum-line\"");
  ASSERT_NE(mark, std::string::npos);
  // Lying after the KTI1 panel's id and before the TREL one's places the mark in the first panel;
  // the search from mark + 1 then rules out a second.
  EXPECT_GT(mark, kti1);
  EXPECT_LT(mark, trel);
  EXPECT_EQ(plot.find("class=\"optimum-line\"", mark + 1), std::string::npos);
  EXPECT_NE(plot.find("оптимум 0.1240 (95%: 0.1180 .. 0.1310)"), std::string::npos);
  EXPECT_NE(written("plot", searched(at_end_optimum())).find("оптимума внутри допустимого диапазона нет (край 0.3)"),
            std::string::npos);
  // The report starts the sentence with a capital letter, so optimum_line's own text would not
  // match here.
  const std::string report = written("report", searched(found_optimum()));
  EXPECT_NE(report.find("<li class=\"optimum\" id=\"optimum-1\">Оптимальная периодичность по KTI1: 0.1240"),
            std::string::npos);
  EXPECT_NE(report.find("id=\"search-method\""), std::string::npos);
}

TEST(OptimumOutputs, TheHeatmapJoinsTheOptimaOfTheSlices) {
  StudyResult result = vary_fixture();
  result.optimize = OptimumOf::KTI1;
  for (std::size_t s = 0; s < result.slices.size(); ++s) {
    Optimum o = found_optimum();
    // The optimum moves by 0.05 from slice to slice, giving the path a different periodicity at
    // each: 0.2, 0.25 and so on.
    o.HT = 0.2 + 0.05 * static_cast<double>(s);
    o.HT_lo = o.HT - 0.01;
    o.HT_hi = o.HT + 0.01;
    result.slices[s].optimum = o;
  }
  const std::string plot = written("plot", result);
  const std::size_t map = plot.find("id=\"heatmap-KTI1\"");
  // Searching from the heatmap's id skips anything drawn earlier; if that id is absent, this
  // search fails too.
  const std::size_t path = plot.find("<g class=\"optimum-path\">", map);
  // Fatal on failure, because the searches below start from this position.
  ASSERT_NE(path, std::string::npos);
  EXPECT_LT(path, plot.find("id=\"heatmap-TREL\""));
  EXPECT_NE(plot.find("<polyline class=\"optimum-line\"", path), std::string::npos);
  // One circle per value of AP.
  std::size_t circles = 0;
  // The closing quote and "fill" keep the pattern from matching optimum-line or optimum-path, and
  // the first closing tag after the group's start bounds the count to this group.
  for (std::size_t at = plot.find("class=\"optimum\" fill", path);
       at != std::string::npos && at < plot.find("</g>", path); at = plot.find("class=\"optimum\" fill", at + 1)) {
    ++circles;
  }
  EXPECT_EQ(circles, result.slices.size());
}

}  // namespace
}  // namespace cbmsim
