/*
 * Checks the wording and number formatting that the batch outputs share, by comparing exact
 * strings and cell values with ones typed in by hand. The tests on entries fill a STUDY field by
 * field, while those on results take a StudyResult from the fixtures, sometimes altering a copy to
 * reach a tie, a gap or a missing estimate. Slices and points are addressed from zero here,
 * although the texts and the point column count from one. Since the expected strings are literal,
 * a change of wording, column order or rounding has to be made here too.
 */
#include "batch/outputs/words.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "batch/testing/output_fixtures.hpp"

namespace cbmsim {
namespace {

TEST(Words, QuestionsAreTheDialogsOnOneLine) {
  const std::pair<Entry, std::string_view> cases[] = {
      {Entry::VV, "выберите вариант реализации метода ТО и Р по состоянию"},
      {Entry::NN, "минимальная относительная периодичность контроля ТС,tкон/tср"},
      {Entry::DS, "максимальная относительная периодичность контроля"},
      {Entry::NK, "коэффициент вариации для скорости изменения контролируемого параметра техсостояния"},
      {Entry::ZZZZ, "закон распределения: 1-нормальный,2-логнормальный 3-Вейбулла,4-равномерный"},
      {Entry::LOMA, "коэффициент k табл.6 Гарусин П.Н."},
      {Entry::TRTO, "трудоемкость ТО,чел.час"},
      {Entry::ZAW, "допустимое отклонение периодичности контроля от нормы (0-1)"},
  };
  for (const auto& [entry, question] : cases) EXPECT_EQ(entry_question(entry), question);
}

TEST(Words, ValuesOfChoicesAreTheirWords) {
  STUDY study;
  study.VV = 3;
  study.ZZZZ = 2;
  study.AP = 0.85;
  study.UM = 4;
  EXPECT_EQ(entry_value_text(study, Entry::VV),
            "3- с введением дополнительной категории ТС с целью последующего изменения периодичности контроля ТС");
  study.VV = 4;
  EXPECT_EQ(entry_value_text(study, Entry::VV), "4- обьединенный 2-3 вариант");
  EXPECT_EQ(entry_value_text(study, Entry::ZZZZ), "2-логнормальный");
  EXPECT_EQ(entry_value_text(study, Entry::AP), "0.85");
  EXPECT_EQ(entry_value_text(study, Entry::UM), "4");
  study.VV = 9;  // outside the list: the number
  EXPECT_EQ(entry_value_text(study, Entry::VV), "9");
}

TEST(Words, UsedEntriesFollowTheDialog) {
  // Keeps the order of the entries, so the comparisons below fail on a changed order as well as on
  // a missing or extra name.
  auto names = [](const std::vector<EntryInfo>& entries) {
    std::vector<std::string_view> list;
    for (const EntryInfo& entry : entries) list.push_back(entry.name);
    return list;
  };
  STUDY study;
  study.VV = 1;
  study.ZZZZ = 1;
  // The false argument leaves MM out whatever the study holds; variant 1 brings in neither AP1 nor
  // UM, and law 1 no LOMA.
  EXPECT_EQ(names(used_entries(study, false)),
            (std::vector<std::string_view>{"VV", "NN", "DS", "NK", "ZZZZ", "AP", "TKON", "TMN", "TVOS", "TRKON", "TRTO",
                                           "TRREM", "ZAW"}));
  // Variant 3 asks AP1 and UM, law 3 asks LOMA; MM only when the file gave it.
  study.VV = 3;
  study.ZZZZ = 3;
  // The optional entries appear at fixed places, not at the end: MM after VV, LOMA after ZZZZ, AP1
  // and UM between TRREM and ZAW.
  EXPECT_EQ(names(used_entries(study, true)),
            (std::vector<std::string_view>{"VV", "MM", "NN", "DS", "NK", "ZZZZ", "LOMA", "AP", "TKON", "TMN", "TVOS",
                                           "TRKON", "TRTO", "TRREM", "AP1", "UM", "ZAW"}));
}

TEST(Words, PointColumnsInTheOrderOfTheCsvHeader) {
  // The header of a csv checked by hand (tests/golden/batch/variant1-csv.expected).
  const std::string header =
      "point,HT,KO,MA,RE,KTI1,TOT,TBE,TREL,CIKL,KTI,TBB,TRE,GOT,TRSUM,TRSKON,TRSTO,TRSREM,KO_lo,KO_hi,MA_lo,MA_hi,RE_"
      "lo,"
      "RE_hi,KTI1_lo,KTI1_hi,TOT_lo,TOT_hi,TBE_lo,TBE_hi,TREL_lo,TREL_hi,CIKL_lo,CIKL_hi,KTI_lo,KTI_hi,TBB_lo,TBB_hi,"
      "TRE_lo,TRE_hi,GOT_lo,GOT_hi,TRSUM_lo,TRSUM_hi,TRSKON_lo,TRSKON_hi,TRSTO_lo,TRSTO_hi,TRSREM_lo,TRSREM_hi,seed,"
      "replications,interrupted,KTI1_diff,KTI1_diff_lo,KTI1_diff_hi,KTI1_maybe_best,TREL_diff,TREL_diff_lo,TREL_diff_"
      "hi,TREL_maybe_best,stalled";
  std::string names;
  // The comma goes before each name but the first, so the result has no trailing comma to differ
  // from the header.
  for (const PointColumn& column : point_columns()) names += (names.empty() ? "" : ",") + column.name;
  EXPECT_EQ(names, header);
  EXPECT_EQ(label_of(shown_indicator("TREL")), "удельная трудоемкость ТЭ,чел.час /Tcp");
}

TEST(Words, PointCellsComeFromThePointTheRunAndTheComparison) {
  StudyResult plain = plain_fixture();
  // Index 5 now lies past the end of decisions; the two rows for it below expect a NaN difference
  // and a false flag.
  plain.slices[0].decisions.pop_back();  // point 6 without a comparison
  const SliceResult& slice = plain.slices[0];
  // Returns a copy of the column, so the result does not depend on how long the list from
  // point_columns() lives.
  auto column = [](std::string_view name) {
    for (const PointColumn& c : point_columns()) {
      if (c.name == name) return c;
    }
    // ADD_FAILURE records the error without leaving the lambda, which must return a column; an
    // ASSERT macro would not compile in a function that returns a value.
    ADD_FAILURE() << "no column " << name;
    return point_columns().front();
  };
  struct Case {
    // Index from zero, while the point column counts from one: index 1 is expected to show 2.
    std::size_t point;
    std::string_view name;
    Cell::Kind kind;
    double value;  // a count, a real (NaN: not estimated) or a flag (1, 0)
    int decimals;  // of a real
  };
  // The figures of plain_fixture (output_fixtures.cpp), typed again.
  const Case cases[] = {
      {1, "point", Cell::Kind::count, 2, 0},
      {2, "HT", Cell::Kind::real, 0.3, 3},
      {2, "KTI1", Cell::Kind::real, 0.8123, 4},
      {2, "KTI1_lo", Cell::Kind::real, 0.8023, 4},
      {3, "TREL_hi", Cell::Kind::real, 20.44, 1},
      {1, "MA", Cell::Kind::real, NAN, 4},
      {1, "KO", Cell::Kind::real, 5, 2},
      {0, "seed", Cell::Kind::count, 42, 0},
      {0, "replications", Cell::Kind::count, 1000, 0},
      {0, "interrupted", Cell::Kind::flag, 0, 0},
      {1, "KTI1_diff", Cell::Kind::real, 0.7805 - 0.8123, 4},
      {2, "KTI1_diff_lo", Cell::Kind::real, 0, 4},
      {2, "TREL_diff_hi", Cell::Kind::real, 20.1 - 19.84 + 0.5, 1},
      {3, "TREL_diff_hi", Cell::Kind::real, 0, 1},  // the best point against itself
      {3, "KTI1_maybe_best", Cell::Kind::flag, 1, 0},
      {4, "KTI1_maybe_best", Cell::Kind::flag, 0, 0},
      {4, "TREL_maybe_best", Cell::Kind::flag, 1, 0},
      {5, "TREL_diff", Cell::Kind::real, NAN, 1},
      {5, "TREL_maybe_best", Cell::Kind::flag, 0, 0},
  };
  for (const Case& c : cases) {
    // The reference extends the life of the returned copy to the end of this pass of the loop.
    const PointColumn& col = column(c.name);
    const Cell cell = point_cell(col, plain, slice, c.point);
    SCOPED_TRACE(std::string(c.name) + " at point " + std::to_string(c.point + 1));
    // Must hold before the switch, which reads the member that belongs to the kind; a mismatch
    // ends the whole test at this row.
    ASSERT_EQ(cell.kind, c.kind);
    switch (cell.kind) {
      case Cell::Kind::count: EXPECT_EQ(cell.count, static_cast<std::uint64_t>(c.value)); break;
      case Cell::Kind::flag: EXPECT_EQ(cell.flag, c.value != 0); break;
      case Cell::Kind::real:
        // NaN compares unequal even to itself, so a missing estimate needs its own check.
        if (std::isnan(c.value)) {
          EXPECT_TRUE(std::isnan(cell.real)) << cell.real;
        } else {
          // The expected differences are computed here, for example 20.1 - 19.84 + 0.5, and may
          // differ from the fixture's in the last bits.
          EXPECT_NEAR(cell.real, c.value, 1e-12);
        }
        EXPECT_EQ(col.decimals, c.decimals);
        break;
    }
  }
}

TEST(Words, EscapesMarkupAndControls) {
  EXPECT_EQ(xml_escaped("<a href='x'>&\"</a>"), "&lt;a href=&#39;x&#39;&gt;&amp;&quot;&lt;/a&gt;");
  // The literals are split because b is a hex digit: written together, \x01b would be read as one
  // escape. The control byte becomes the three UTF-8 bytes of U+FFFD, while the tab stays.
  EXPECT_EQ(xml_escaped(std::string("a\x01") + "b\tc"),
            "a\xEF\xBF\xBD"
            "b\tc");
  EXPECT_EQ(xml_escaped("коэфф."), "коэфф.");
}

TEST(Words, ValuesRoundHalvesAwayAndMissingSaysSo) {
  EXPECT_EQ(value_text(0.81235, 4), "0.8124");  // 0.81235 is just above the half in binary
  EXPECT_EQ(value_text(19.84, 1), "19.8");
  // 2.5 is exact in binary, so this is a true half: rounding to even would give 2.
  EXPECT_EQ(value_text(2.5, 0), "3");
  EXPECT_EQ(value_text(NAN, 4), "нет оценки");
}

TEST(Words, CsvAndJsonRealsReadBackToTheSameDouble) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0.1, "0.1"},
      {0.75 / 0.82, "0.9146341463414634"},
      {1e-5, "1e-05"},
      {2, "2"},
      {-0.0, "-0"},
      {1.0 / 3, "0.3333333333333333"},
      {123456789012.5, "123456789012.5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(csv_real(c.value), c.text);
    EXPECT_EQ(json_real(c.value), c.text);
    // Compares numbers, and -0.0 equals 0.0, so the sign of zero is held only by the two text
    // checks above.
    EXPECT_EQ(std::strtod(c.text, nullptr), c.value) << c.text;
  }
  // Not estimated: an empty csv field, a json null.
  for (const double missing : {NAN, INFINITY}) {
    EXPECT_EQ(csv_real(missing), "");
    // JSON has no number for NaN or infinity; printing either as it is would make the document
    // invalid.
    EXPECT_EQ(json_real(missing), "null");
  }
}

TEST(Words, GeneralTextForPeople) {
  EXPECT_EQ(general_text(0.0001), "0.0001");
  EXPECT_EQ(general_text(0.05), "0.05");
  // The exponent form starts between 0.0001, still written out in full above, and this value.
  EXPECT_EQ(general_text(1e-5), "1e-05");
  EXPECT_EQ(general_text(0.1 + 0.2), "0.3");  // 15 digits hide the last bit
}

TEST(Words, DecimalsThatWriteEveryValueAsItIs) {
  struct Case {
    std::vector<double> values;
    // The answer is held between fewest and most: 0.0125 needs four decimals, so a minimum of 3
    // gives 4, while 0.2 / 3 never ends and stops at 6.
    int fewest, most, decimals;
  };
  const Case cases[] = {
      {{0.8, 0.85, 0.9}, 0, 6, 2},
      {{2, 3, 40}, 0, 6, 0},
      {{0.1, 0.2, 0.1 * 3}, 0, 6, 1},  // 0.1 * 3 is 0.30000000000000004: its last bit does not count
      {{0.1, 0.2, 0.3}, 3, 6, 3},      // never fewer than asked
      {{0.0125, 0.025, 0.0375}, 3, 6, 4},
      {{0.1, 0.2 / 3}, 3, 6, 6},  // never more than asked
      {{1e6 + 0.3}, 0, 6, 1},     // a large value keeps its decimals
  };
  for (const Case& c : cases) EXPECT_EQ(decimals_needed(c.values, c.fewest, c.most), c.decimals) << c.values.back();
}

TEST(Words, DecimalsFromTheInterval) {
  struct Case {
    double lo, hi;
    // The decimals follow from half the width: 16.93 to 17.01 gives 0.04, whose one digit is the
    // second decimal, so 2 wins over a minimum of 1.
    int fewest, decimals;
  };
  const Case cases[] = {
      {0.8639, 0.8647, 4, 4},    // half-width 0.0004: one digit, at the pages' four
      {0.80379, 0.80463, 4, 4},  // 0.00042
      {0.80379, 0.80429, 4, 5},  // 0.00025: a leading 2 keeps its second digit
      {0.8040, 0.8042, 4, 5},    // 0.0001
      {0.999, 1.001, 4, 4},      // 0.001: never fewer than the pages'
      {16.93, 17.01, 1, 2},      // 0.04
      {8.2, 8.56, 1, 2},         // 0.18 at one decimal would round to 0.2: two digits
      {9.0, 11.0, 1, 1},         // 1.0: its second digit is the first decimal
      {100.0, 900.0, 1, 1},      // a wide interval keeps the pages' decimals
      {0.5, 0.5, 4, 4},          // no width
      {0.5, 0.5 + 1e-15, 4, 9},  // at most kMostDecimals
      {NAN, 0.9, 4, 4},          // not estimated
      {0.9, 0.8, 4, 4},          // not an interval
  };
  for (const Case& c : cases) EXPECT_EQ(interval_decimals(c.lo, c.hi, c.fewest), c.decimals) << c.lo << " " << c.hi;
}

TEST(Words, PeriodicitiesWithTheGridsDecimals) {
  SliceResult slice;
  // Builds the grid as start plus a multiple of the step, which leaves binary errors that must not
  // show up as extra decimals.
  for (const double HT : {0.05, 0.05 + 0.006, 0.05 + 2 * 0.006}) {
    slice.points.emplace_back();
    slice.points.back().value.HT = HT;
  }
  EXPECT_EQ(periodicity_text(slice, slice.points[1].value.HT), "0.056");  // 0.05600000000000001 in the grid
  EXPECT_EQ(periodicity_text(slice, slice.points[2].value.HT), "0.062");
  slice.points[1].value.HT = 0.0625;
  // The point asked for is still 0.05; its neighbour 0.0625 needs four decimals, and the text
  // takes them over.
  EXPECT_EQ(periodicity_text(slice, slice.points[0].value.HT), "0.0500");  // one decimals for the whole grid
  slice.points[1].value.HT = 0.05 + 0.25 / 7;
  EXPECT_EQ(periodicity_text(slice, slice.points[1].value.HT), "0.085714");  // at most six
}

TEST(Words, BestPairsAcrossSlices) {
  const StudyResult vary = vary_fixture();
  const auto KTI1 = best_pair(vary, kOptimised[0]);
  const auto TREL = best_pair(vary, kOptimised[1]);
  // Both results are dereferenced below, so the test has to stop here if either is empty.
  ASSERT_TRUE(KTI1 && TREL);
  EXPECT_EQ(KTI1->slice, 1u);
  EXPECT_EQ(KTI1->point, 1u);
  EXPECT_EQ(TREL->slice, 2u);
  EXPECT_EQ(TREL->point, 3u);
  // The two indicators are best in different slices, 1 and 2; the slice shown is the one of KTI1.
  EXPECT_EQ(shown_slice(vary), 1u);

  // On a tie the first slice keeps the pair.
  StudyResult tie = vary;
  // Copies the winning value exactly into the later slice, so a comparison that accepts equality
  // would move the pair to slice 2.
  tie.slices[2].points[tie.slices[2].best_KTI1].value.KTI1 = tie.slices[1].points[1].value.KTI1;
  EXPECT_EQ(best_pair(tie, kOptimised[0])->slice, 1u);

  StudyResult none = plain_fixture();
  // With no KTI1 estimated there is no best pair, yet shown_slice must still return an index, and
  // gives 0.
  for (PointEstimate& p : none.slices[0].points) p.value.KTI1 = NAN;
  EXPECT_FALSE(best_pair(none, kOptimised[0]));
  EXPECT_EQ(shown_slice(none), 0u);
}

TEST(Words, BestPointsInTheReportsWords) {
  const StudyResult plain = plain_fixture();
  const SliceResult& slice = plain.slices[0];
  // The last argument chooses the long form, which adds the interval and the place of the point;
  // index 2 is then written as point 3.
  EXPECT_EQ(best_point_text(kOptimised[0], slice, 2, false), "наибольший KTI1 = 0.8123 при периодичности 0.300");
  EXPECT_EQ(best_point_text(kOptimised[0], slice, 2, true),
            "наибольший KTI1 = 0.8123 (95%: 0.8023 … 0.8223) при периодичности 0.300 (точка 3 из 6)");
  EXPECT_EQ(best_point_text(kOptimised[1], slice, 3, true),
            "наименьший TREL = 19.8 (95%: 19.2 … 20.4) при периодичности 0.400 (точка 4 из 6)");
  // A figure without an interval: no interval is written.
  const StudyResult edge = edge_fixture();
  EXPECT_EQ(best_point_text(kOptimised[0], edge.slices[0], 0, true),
            "наибольший KTI1 = нет оценки при периодичности 0.200 (точка 1 из 4)");
}

TEST(Words, SlicesByTheValueOfTheSecondEntry) {
  const StudyResult vary = vary_fixture();
  EXPECT_EQ(slice_text(*vary.vary, 1), "AP = 0.85");
  const VaryInfo UM{Entry::UM, "UM", {2, 3}};
  EXPECT_EQ(slice_text(UM, 1), "UM = 3");
}

TEST(Words, RunsOfPointsThatMayBeBest) {
  const StudyResult plain = plain_fixture();
  // The member pointer selects the indicator whose flags are grouped into runs; first and last are
  // both inclusive indices from zero.
  const std::vector<PointRun> KTI1 = maybe_best_runs(plain.slices[0], &PointDecision::KTI1);
  ASSERT_EQ(KTI1.size(), 1u);
  EXPECT_EQ(KTI1[0].first, 2u);
  EXPECT_EQ(KTI1[0].last, 3u);
  SliceResult gaps = plain.slices[0];
  // Flags indices 0, 2 and 4 of the six, so no two flagged points touch and each run has a single
  // point, with first equal to last.
  for (std::size_t i = 0; i < gaps.decisions.size(); ++i) gaps.decisions[i].TREL.maybe_best = i % 2 == 0;
  const std::vector<PointRun> TREL = maybe_best_runs(gaps, &PointDecision::TREL);
  ASSERT_EQ(TREL.size(), 3u);
  EXPECT_EQ(TREL[2].first, 4u);
  EXPECT_EQ(TREL[2].last, 4u);
}

}  // namespace
}  // namespace cbmsim
