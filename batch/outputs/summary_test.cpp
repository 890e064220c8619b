/*
 * Pins the summary's text against fixtures: whole output for a plain run and for a run over a
 * second entry, single lines for a run with missing estimates. The exact strings fix column
 * widths, rounding, marks and line order together, so a change to any of them in the writer shows
 * here.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "batch/outputs/output.hpp"
#include "batch/testing/output_fixtures.hpp"
#include "console/shown_text.hpp"

namespace cbmsim {
namespace {

std::string summary_of(const StudyResult& result) {
  std::ostringstream out;
  write_summary(out, result);
  return out.str();
}

// Differences are the point minus the best: point 4 has 0.8051 - 0.8123 = -0.0072. The column
// widths sum to 58, and nine gaps of two make 76, so the wide gap is kept.
TEST(Summary, ALinePerPointWithBothFiguresTheirDifferencesAndMarks) {
  EXPECT_EQ(summary_of(plain_fixture()),
            "вариант: периодичность контроля параметра постоянна\n"
            "закон распределения: 1-нормальный\n"
            "зерно 42, повторений в точке 1000, точек 6, интервалы 95%\n"
            "точка     HT    KTI1             95%    разн.     TREL         95%  разн.\n"
            "    1  0.100  0.7012  0.6912..0.7112  -0.1111     31.3  30.6..31.9  +11.4\n"
            "    2  0.200  0.7805  0.7705..0.7905  -0.0318     22.5  21.9..23.1   +2.7\n"
            "    3  0.300  0.8123  0.8023..0.8223        0  *  20.1  19.5..20.7   +0.3  ~\n"
            "    4  0.400  0.8051  0.7951..0.8151  -0.0072  ~  19.8  19.2..20.4      0  *\n"
            "    5  0.500  0.7644  0.7544..0.7744  -0.0479     21.0  20.4..21.6   +1.2  ~\n"
            "    6  0.600  0.7011  0.6911..0.7111  -0.1112     24.0  23.4..24.6   +4.2\n"
            "разн.: разность с наилучшей точкой по тому же показателю\n"
            "* наилучшая точка; ~ может быть наилучшей (отличие незначимо: 5%, Бонферрони)\n");
}

// The headings above the table start over each half's first column: the second at 4+5+10+6 plus
// four gaps of two, column 33. Only 0.9 is an end of the values, so only the TREL pair gets a
// warning.
TEST(Summary, ALinePerValueOfTheSecondEntryThenTheBestPairs) {
  EXPECT_EQ(summary_of(vary_fixture()),
            "вариант: периодичность контроля параметра постоянна\n"
            "закон распределения: 1-нормальный\n"
            "зерно 7, повторений в точке 2000, точек 5, интервалы 95%\n"
            "вторая запись AP: значений 3, от 0.8 до 0.9\n"
            "      наибольший KTI1            наименьший TREL\n"
            "AP       HT  могут быть    KTI1     HT  могут быть  TREL\n"
            "0.8   0.200       0.200  0.7702  0.300       0.300  22.8\n"
            "0.85  0.200       0.200  0.8002  0.300       0.300  21.7\n"
            "0.9   0.300       0.300  0.7905  0.400       0.400  20.9\n"
            "могут быть: периодичности, не отличимые от наилучшей (5%, Бонферрони)\n"
            "наибольший KTI1 в целом: AP = 0.85, HT = 0.200, 0.8002 (95%: 0.7922..0.8082)\n"
            "наименьший TREL в целом: AP = 0.9, HT = 0.400, 20.9 (95%: 20.4..21.4)\n"
            "  внимание: AP = 0.9 — край диапазона --vary\n");
}

// Each searched text begins and ends with a newline, so it must match a whole line. "нет оценки"
// widens both figure columns to 10, which would need 86 columns, hence the single blanks between
// cells here.
TEST(Summary, AnInterruptedRunSaysSoAndABestAtAnEndIsWarnedOf) {
  const std::string text = summary_of(edge_fixture());
  EXPECT_NE(text.find("\nпрервано: выполнено 300 из 1000 повторений в точке; оценки по выполненным\n"),
            std::string::npos)
      << text;
  // A point without estimates says so once per figure.
  EXPECT_NE(text.find("\n    1 0.200 нет оценки              —       —   нет оценки          —     —\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\nразн.: разность с наилучшей точкой по тому же показателю; — не оценено\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\nвнимание: наибольший KTI1 на краю сетки NN..DS; лучшее может лежать за ней\n"),
            std::string::npos)
      << text;
}

// Width is counted with text_columns, since size() would count the bytes of the Cyrillic letters.
TEST(Summary, EveryLineFitsEightyColumns) {
  for (const std::string& name : fixture_names()) {
    std::istringstream lines(summary_of(fixture(name)));
    for (std::string line; std::getline(lines, line);) EXPECT_LE(text_columns(line), 80u) << name << ": " << line;
  }
}

}  // namespace
}  // namespace cbmsim
