/*
 * Checks the text of the two result pages and of the header lines character by character, so that
 * a shifted column, a swapped row or a different rounding fails a test. Two builders supply a
 * filled table and a variant 3 study, and tests that need another variant or law change single
 * fields of their copy. The screen tests run a page against a console on string streams and
 * compare what it wrote; the header test calls results_header directly and compares lines without
 * line ends.
 */
#include "report/report.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "console/console.hpp"

namespace cbmsim {
namespace {

/// What a page wrote to a redirected console, the input being `input`.
template <class Show>
std::string page(const std::string& input, Show show) {
  std::istringstream in(input);
  std::ostringstream out;
  Console console(in, out, false);
  show(console);
  // The text is taken only after the flush, so output the console may still hold is not missed.
  console.flush();
  return out.str();
}

/// A table whose row of page position k holds k + j/16 in column j (a few
/// rows use a smaller base, so that every cell fits its six columns).
RESULTS sample_results() {
  RESULTS r;
  for (int j = 1; j <= 6; ++j) {
    // Multiples of 1/16 are exact in binary, so a half such as 1.125 is a true tie and the
    // expected digits depend on the rounding rule alone, not on representation error.
    const double step = 0.0625 * j;
    r.HT[j] = 0.125 * j;
    r.KO[j] = 1 + step;
    r.MA[j] = 2 + step;
    r.RE[j] = 3 + step;
    r.TBB[j] = 4 + step;
    r.TBE[j] = 5 + step;
    r.TOT[j] = 6 + step;
    r.TRE[j] = 7 + step;
    r.GOT[j] = 8 + step;
    r.KTI[j] = 9 + step;
    r.KTI1[j] = 0.5 + step;
    r.CIKL[j] = 0.25 + step;
    r.TRSKON[j] = 1 + step;
    r.TRSTO[j] = 2 + step;
    r.TRSREM[j] = 3 + step;
    // Not the sum of the three rows above: in column 1 they add up to 6.1875 while this holds
    // 4.0625. The expected 4.1 therefore shows that the page prints the stored value and does not
    // add up again.
    r.TRSUM[j] = 4 + step;
    r.TREL[j] = 5 + step;
  }
  return r;
}

// AP1 lies below AP, which leaves a satisfactory category between 0.6 and 0.8. ZZZZ and LOMA show
// only in the batch table's law line, so the page tests do not depend on them.
STUDY variant_three() {
  STUDY study;
  study.VV = 3;
  study.ZZZZ = 3;
  study.LOMA = 1.5;
  study.AP = 0.8;
  study.AP1 = 0.6;
  study.UM = 2;
  study.NK = 0.3;
  study.ZAW = 0.1;
  return study;
}

// Every table row is 80 columns and ends by the console's wrap; halves are
// rounded away from zero (1.125 to 1.13, 1.25 to 1.3).
TEST(ResultsPage, HeaderPeriodicityAndElevenRowsThenWaitsForEnter) {
  const RESULTS results = sample_results();
  // The newline answers the wait for Enter. What follows it must not turn up in the output, which
  // ends with the form feed of the second clear.
  const std::string text = page("\nrest", [&](Console& c) { SHOWRESULTS(c, variant_three(), results); });
  EXPECT_EQ(text,
            "\f                       РЕЗУЛЬТАТЫ \n"
            "вариант: вводится дополнительная категория ТС для изменения периодичности\n"
            "относит. значение параметра для категории неудовл. состояния=  0.800\n"
            "относит.значение для параметра удовлетворит.состояния= 0.600\n"
            "уменьшение периодичности контроля при достижении удов. состояния =  2\n"
            "коэффициент вариации для скорости изменения параметра = 0.3000\n"
            "допустимое отклонение периодичности контроля = 0.1000\n"
            "относит.периодичность контроля         0.125  0.250  0.375  0.500  0.625  0.750 \n"
            "********************************************************************************\n"
            "средн. количество проверок ТС за цикл    1.06   1.13   1.19   1.25   1.31   1.38\n"
            "вероятность планового ТО               2.0625 2.1250 2.1875 2.2500 2.3125 2.3750\n"
            "вероятность непланового ТО             3.0625 3.1250 3.1875 3.2500 3.3125 3.3750\n"
            "средняя наработка до планового ТО      4.0625 4.1250 4.1875 4.2500 4.3125 4.3750\n"
            "фактич. использованный ресурс до ТО    5.0625 5.1250 5.1875 5.2500 5.3125 5.3750\n"
            "средняя наработка до отказа            6.0625 6.1250 6.1875 6.2500 6.3125 6.3750\n"
            "средн.наработка от контроля до отказа  7.0625 7.1250 7.1875 7.2500 7.3125 7.3750\n"
            "коэффициент готовности                 8.0625 8.1250 8.1875 8.2500 8.3125 8.3750\n"
            "коэффициент технического использования 9.0625 9.1250 9.1875 9.2500 9.3125 9.3750\n"
            "коэфф. тех.исп. с учетом контроля      0.5625 0.6250 0.6875 0.7500 0.8125 0.8750\n"
            "относительная продолжительность цикла  0.3125 0.3750 0.4375 0.5000 0.5625 0.6250\n"
            "длп продолжения чтения таблицы нажать ENTER\n"
            "\f");
}

TEST(ResultsPage, VariantOutsideOneToFourWritesNoVariantLine) {
  // AP1 and UM keep their values here, yet the expected text goes from the AP line straight to the
  // coefficient of variation: their lines depend on the variant, not on the entries being set.
  STUDY study = variant_three();
  study.VV = 0;
  const std::string text = page("\n", [&](Console& c) { SHOWRESULTS(c, study, RESULTS{}); });
  // rfind from position 0 can match only at the start, so this is a prefix test; the table of the
  // default results below is left unchecked.
  EXPECT_EQ(text.rfind("\f                       РЕЗУЛЬТАТЫ \n"
                       "относит. значение параметра для категории неудовл. состояния=  0.800\n"
                       "коэффициент вариации",
                       0),
            0u);
}

TEST(LabourPage, FiveRowsAtOneDecimalAndTheCursorAtALineStart) {
  const RESULTS results = sample_results();
  std::istringstream in;
  std::ostringstream out;
  // Built here instead of through page(), because the cursor column has to be read from the
  // console itself after the page is written.
  Console console(in, out, false);
  SHOWLABOUR(console, results);
  // A labour row fills the line, 38 label columns plus six cells of 7 making 80, so column 0 means
  // the last row has already wrapped.
  EXPECT_EQ(console.column(), 0);
  EXPECT_EQ(out.str(),
            "           ***** трудозатраты на техническую эксплуатацию *****\n"
            "за цикл:техиспользование(включая контроль ТС)-ТО(восстановление после отказа)\n"
            "сред.трудоемкость контроля ТС,чел.час     1.1    1.1    1.2    1.3    1.3    1.4\n"
            "средняя трудоемкость ТО,чел.час           2.1    2.1    2.2    2.3    2.3    2.4\n"
            "ср.трудоемкость восстановлениe,чел.час    3.1    3.1    3.2    3.3    3.3    3.4\n"
            "средняя трудоемкость ТЭ,чел.час           4.1    4.1    4.2    4.3    4.3    4.4\n"
            "удельная трудоемкость ТЭ,чел.час /Tcp     5.1    5.1    5.2    5.3    5.3    5.4\n");
}

TEST(ResultsHeader, TheBatchTableAlsoNamesTheLawAndShowsVariantFourThresholds) {
  STUDY study = variant_three();
  study.VV = 4;
  const std::vector<std::string> table = {
      "                       РЕЗУЛЬТАТЫ ",
      "вариант: при наличии доп. категории ТС определяется остаточный ресурс",
      "закон распределения: 3-Вейбулла, коэффициент k = 1.5",
      "относит. значение параметра для категории неудовл. состояния=  0.800",
      "относит.значение для параметра удовлетворит.состояния= 0.600",
      "уменьшение периодичности контроля при достижении удов. состояния =  2",
      "коэффициент вариации для скорости изменения параметра = 0.3000",
      "допустимое отклонение периодичности контроля = 0.1000",
  };
  EXPECT_EQ(results_header(study, HeaderFor::table), table);
  // The page drops the law (2) and, for variant 4, the AP1 and UM lines (4 and 5); taking the rest
  // from the table keeps the shared lines identical for both readers.
  const std::vector<std::string> page_lines = {table[0], table[1], table[3], table[6], table[7]};
  EXPECT_EQ(results_header(study, HeaderFor::page), page_lines);

  study.ZZZZ = 2;
  // The law stays at index 2, after title and variant. LOMA is still 1.5, but the coefficient k is
  // written for law 3 and not for law 2.
  EXPECT_EQ(results_header(study, HeaderFor::table)[2], "закон распределения: 2-логнормальный");
}

}  // namespace
}  // namespace cbmsim
