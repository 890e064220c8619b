#include "study/study.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "model/model.hpp"

namespace cbmsim {
namespace {

struct Transcript {
  bool complete;
  STUDY study;
  std::vector<std::string> lines;  // every output line, without its "\n"
  std::string unread;              // what the dialog left in the input
};

Transcript run_dialog(const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out;
  Console console(in, out, false);
  Transcript t;
  t.complete = ASKSTUDY(console, t.study);
  console.flush();
  std::istringstream text(out.str());
  for (std::string line; std::getline(text, line);) t.lines.push_back(line);
  t.unread.assign(std::istreambuf_iterator<char>(in), {});
  return t;
}

// Variant 3 under law 3: both conditional blocks are asked.
const char* const kFullAnswers = "3\n500\n0.1\n0.6\n0.3\n3\n1.1\n0.9\n0.01\n0.05\n0.2\n1.5\n2\n10\n0.6\n2\n0.25\n";

TEST(DialogTest, VariantThreeUnderWeibullAsksAllTwentyFourLines) {
  Transcript t = run_dialog(kFullAnswers);
  ASSERT_TRUE(t.complete);
  ASSERT_EQ(t.lines.size(), 24u);
  EXPECT_EQ(t.lines[0], "выберите вариант реализации метода ТО и Р по состоянию:");
  EXPECT_EQ(t.lines[13], "коэффициент k табл.6 Гарусин П.Н.-?");
  EXPECT_EQ(t.lines[21], " относит.значение для параметра удовлетворительного состояния -?");
  EXPECT_EQ(t.lines[22], " кратность уменьшения периодичности контроля при уд.состоянии -?");
  EXPECT_EQ(t.lines[23], "допустимое отклонение периодичности контроля от нормы (0-1)-?");
  const STUDY& s = t.study;
  EXPECT_EQ(s.VV, 3);
  EXPECT_EQ(s.MM, 500);
  EXPECT_EQ(s.NN, 0.1);
  EXPECT_EQ(s.DS, 0.6);
  EXPECT_EQ(s.NK, 0.3);
  EXPECT_EQ(s.ZZZZ, 3);
  EXPECT_EQ(s.LOMA, 1.1);
  EXPECT_EQ(s.AP, 0.9);
  EXPECT_EQ(s.TKON, 0.01);
  EXPECT_EQ(s.TMN, 0.05);
  EXPECT_EQ(s.TVOS, 0.2);
  EXPECT_EQ(s.TRKON, 1.5);
  EXPECT_EQ(s.TRTO, 2);
  EXPECT_EQ(s.TRREM, 10);
  EXPECT_EQ(s.AP1, 0.6);
  EXPECT_EQ(s.UM, 2);
  EXPECT_EQ(s.ZAW, 0.25);
  EXPECT_EQ(t.unread, "");
}

TEST(DialogTest, VariantOneUnderNormalLawAsksTwentyOneLines) {
  Transcript t = run_dialog("1\n100\n0.2\n0.4\n0.3\n1\n0.8\n0.01\n0.05\n0.2\n1\n2\n10\n0.1\nleft\n");
  ASSERT_TRUE(t.complete);
  ASSERT_EQ(t.lines.size(), 21u);
  // The AP prompt follows the law directly, the ZAW prompt the TRREM answer.
  EXPECT_EQ(t.lines[12], " 3-Вейбулла,4-равномерный  -????");
  EXPECT_EQ(t.lines[13], " относ.значение параметра неудовлетворительного состояния -?");
  EXPECT_EQ(t.lines[19], "трудоемкость восстановления,чел.час-?");
  EXPECT_EQ(t.lines[20], "допустимое отклонение периодичности контроля от нормы (0-1)-?");
  EXPECT_EQ(t.study.ZAW, 0.1);
  EXPECT_EQ(t.study.LOMA, 0);     // not asked: keeps its initial value
  EXPECT_EQ(t.unread, "left\n");  // 14 answers read, nothing more
}

TEST(DialogTest, OnlyTheFirstNumberOfALineCountsAndBlankLinesAreSkipped) {
  Transcript t = run_dialog("2 3\n\n   \n\t100 cycles\n0.2\n0.4\n0\n4\n0.8\n0.01\n0.05\n0.2\n1\n2\n10\n0.1\n");
  ASSERT_TRUE(t.complete);
  EXPECT_EQ(t.lines.size(), 21u);  // no prompt is repeated for the blank lines
  EXPECT_EQ(t.study.VV, 2);
  EXPECT_EQ(t.study.MM, 100);
  EXPECT_EQ(t.study.ZZZZ, 4);
}

TEST(DialogTest, RefusedAnswerIsExplainedAndReadAgainFromTheNextLine) {
  Transcript t = run_dialog("1\n100\n0,25 more\n0.25\n0.5\n0\n1\n0.8\n0.01\n0.05\n0.2\n1\n2\n10\n0\n");
  ASSERT_TRUE(t.complete);
  ASSERT_EQ(t.lines.size(), 22u);
  EXPECT_EQ(t.lines[7], " минимальная относительная периодичность контроля ТС,tкон/tср-?");
  EXPECT_EQ(t.lines[8], "\"0,25\" — не число: дробную часть отделяйте точкой \".\", например 0.5");
  EXPECT_EQ(t.lines[9], "максимальная относительная периодичность контроля -?");
  EXPECT_EQ(t.study.VV, 1);
  EXPECT_EQ(t.study.MM, 100);
  EXPECT_EQ(t.study.NN, 0.25);
  EXPECT_EQ(t.study.DS, 0.5);
}

struct RefusalCase {
  const char* input;     // the answers up to and including the refused one
  const char* expected;  // the message, its screen lines joined by "\n"
};

class DialogRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(DialogRefusalTest, WritesOneMessageAndKeepsAsking) {
  Transcript t = run_dialog(GetParam().input);
  EXPECT_FALSE(t.complete);  // the input ends after the refused answer
  const std::string expected = GetParam().expected;
  const auto rows = static_cast<std::size_t>(std::count(expected.begin(), expected.end(), '\n')) + 1;
  ASSERT_GE(t.lines.size(), rows);
  std::string shown;
  for (std::size_t i = t.lines.size() - rows; i < t.lines.size(); ++i)
    shown += (shown.empty() ? "" : "\n") + t.lines[i];
  EXPECT_EQ(shown, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, DialogRefusalTest,
    ::testing::Values(
        RefusalCase{"5\n", "\"5\" — вне допустимого диапазона: допускается целое число от 1 до 4"},
        RefusalCase{"1.5\n", "\"1.5\" — не целое число: введите целое число от 1 до 4 (цифры без точки)"},
        RefusalCase{"1\n0\n", "\"0\" — вне допустимого диапазона: допускается целое число от 1 до 32766"},
        RefusalCase{"1\n32767\n", "\"32767\" — вне допустимого диапазона: допускается целое число от 1 до 32766"},
        RefusalCase{"1\n70000\n", "\"70000\" — вне допустимого диапазона: допускается целое число от 1 до 32766"},
        RefusalCase{"1\n10\n0\n", "\"0\" — вне допустимого диапазона: допускается число от 0.0001 до 1000"},
        RefusalCase{"1\n10\n0.1\n-0.2\n", "\"-0.2\" — вне допустимого диапазона: допускается число от 0.0001 до 1000"},
        RefusalCase{"1\n10\n0.1\n1e999\n", "\"1e999\" — слишком большое число"},
        RefusalCase{"1\n10\n0.1\n0.2\nnan\n", "\"nan\" — не число: введите число, например 0.25 или 2.5E-2"},
        RefusalCase{"1\n10\n0.1\n0.2\n-100.5\n",
                    "\"-100.5\" — вне допустимого диапазона: допускается число от -100 до 100"},
        RefusalCase{"1\n10\n0.1\n0.2\n0\n3\n",
                    "\"3\" — закону Вейбулла нужен коэффициент вариации в (0, 2]; выберите 1, 2 или 4"},
        // The laws offered instead are those that take the coefficient.
        RefusalCase{"1\n10\n0.1\n0.2\n10.5\n3\n",
                    "\"3\" — закону Вейбулла нужен коэффициент вариации в (0, 2]; выберите 1 или 4"},
        // NN and DS 10^7 apart leave LOMA the single value Γ(1 + 1/CR).
        RefusalCase{"1\n10\n0.0001\n1000\n0.5\n3\n",
                    "\"3\" — при периодичностях от 0.0001 до 1000 закону Вейбулла не остаётся\n"
                    "диапазона LOMA (отношение периодичностей допускается до 5000000); выберите 1, 2\nили 4"},
        RefusalCase{"1\n10\n0.1\n0.2\n-11\n2\n",
                    "\"2\" — логнормальному закону нужен коэффициент вариации от -10 до 10; выберите 1\nили 4"},
        RefusalCase{"1\n10\n0.1\n0.2\n0.3\n3\n-1\n", "\"-1\" — вне допустимого диапазона: допускается число больше 0"},
        RefusalCase{"1\n10\n0.1\n0.2\n0.3\n1\n0.8\n-0.01\n",
                    "\"-0.01\" — вне допустимого диапазона: допускается число от 0 до 1000"},
        RefusalCase{"1\n10\n0.1\n0.2\n0.3\n1\n0.8\n0\n0\n0\n",
                    "\"0\" — вне допустимого диапазона: допускается число от 0.000001 до 1000"},
        RefusalCase{"3\n10\n0.1\n0.2\n0.3\n1\n0.8\n0\n0\n1\n1\n1\n1\n0.5\n0\n",
                    "\"0\" — вне допустимого диапазона: допускается целое число от 1 до 32767"},
        RefusalCase{"1\n10\n0.1\n0.2\n0.3\n1\n0.8\n0\n0\n1\n1\n1\n1\n1\n",
                    "\"1\" — вне допустимого диапазона: допускается число не меньше 0 и меньше 1"},
        RefusalCase{"1\n10\n0.0001\n0.0002\n0.3\n4\n0.8\n0\n0\n1\n1\n1\n1\n0.95\n",
                    "\"0.95\" — при наименьшей периодичности 0.0001 допускается число от 0 до 0.9: при\n"
                    "равномерном законе отклонение держится весь цикл, и периодичность × (1 − ZAW)\n"
                    "должна быть не меньше 0.00001"}));

TEST(DialogTest, AcceptsTheEndsOfEachRange) {
  // The periodicities from 1E-4 to 1000 mean lives, NK -100 to 100 (10
  // under the lognormal law), the thresholds anywhere, the durations and
  // labour 0, the restoration 1E-6, ZAW 0.9; UM up to the shortest
  // periodicity over 1E-4.
  Transcript t = run_dialog("4\n32766\n1000\n1e-4\n100\n1\n-0.7\n0\n0\n1e-6\n0\n0\n0\n5\n1\n0.9\n");
  ASSERT_TRUE(t.complete);
  EXPECT_EQ(t.study.VV, 4);
  EXPECT_EQ(t.study.MM, 32766);
  EXPECT_EQ(t.study.NN, 1000);
  EXPECT_EQ(t.study.DS, 0.0001);
  EXPECT_EQ(t.study.NK, 100);
  EXPECT_EQ(t.study.AP, -0.7);
  EXPECT_EQ(t.study.TVOS, 1e-6);
  EXPECT_EQ(t.study.UM, 1);
  EXPECT_EQ(t.study.ZAW, 0.9);
  Transcript u = run_dialog("3\n1\n0.05\n1000\n0\n4\n1\n1000\n1000\n1000\n1e6\n1e6\n1e6\n0.5\n500\n0\n");
  ASSERT_TRUE(u.complete);
  EXPECT_EQ(u.study.TKON, 1000);
  EXPECT_EQ(u.study.TRREM, 1e6);
  EXPECT_EQ(u.study.UM, 500);  // 0.05 / 500 = 1E-4
  for (const char* answers :
       {"1\n1\n0.1\n0.2\n-100\n4\n0.8\n0\n0\n1\n0\n0\n0\n0\n", "1\n1\n0.1\n0.2\n-100\n1\n0.8\n0\n0\n1\n0\n0\n0\n0\n",
        "1\n1\n0.1\n0.2\n-10\n2\n0.8\n0\n0\n1\n0\n0\n0\n0\n", "1\n1\n0.1\n0.2\n10\n2\n0.8\n0\n0\n1\n0\n0\n0\n0\n"}) {
    Transcript v = run_dialog(answers);
    EXPECT_TRUE(v.complete) << answers;
    EXPECT_EQ(v.lines.size(), 21u) << answers;  // nothing refused
  }
}

// A negative coefficient of variation is the law of its magnitude: the
// uniform law's bounds 1 - sqrt(3) NK and 1 + sqrt(3) NK swap, and each draw
// (DR - CR) * LT + CR still lies between them; the normal rate NK * F + 1
// takes the sum F of twelve centred uniforms, symmetric about 0; the
// lognormal law takes NK squared.
TEST(EntryTest, NegativeVariationIsTheLawOfItsMagnitude) {
  LAWPAR negative, positive;
  LAWSETUP(4, -0.5, 0, negative);
  LAWSETUP(4, 0.5, 0, positive);
  EXPECT_EQ(negative.CR, positive.DR);
  EXPECT_EQ(negative.DR, positive.CR);
  struct Edge {
    double uniform, rate;  // 1 + sqrt(3) * 0.5 = 1.8660254..., 1 - that = 0.1339746...
  };
  for (const Edge& e : {Edge{0, 1.8660254037844386}, Edge{0.5, 1}, Edge{0.75, 0.5669872981077807}}) {
    struct Fixed {
      double u;
      double uniform() { return u; }
    } source{e.uniform};
    double CCA = 0;
    EXPECT_NEAR(DRAWRATE<4>(-0.5, negative, source, CCA), e.rate, 1e-15) << e.uniform;
  }
  LAWSETUP(2, -3, 0, negative);
  LAWSETUP(2, 3, 0, positive);
  EXPECT_EQ(negative.BNL, positive.BNL);
  EXPECT_EQ(negative.ANL, positive.ANL);
}

TEST(DialogTest, EndOfInputMidDialogIsReportedAndKeepsEarlierAnswers) {
  Transcript t = run_dialog("2\n300\n0.1");
  EXPECT_FALSE(t.complete);
  EXPECT_EQ(t.study.VV, 2);
  EXPECT_EQ(t.study.MM, 300);
  EXPECT_EQ(t.study.NN, 0.1);  // the last answer needs no line end
  EXPECT_EQ(t.lines.back(), "максимальная относительная периодичность контроля -?");
}

TEST(DialogTest, EchoedTokenIsEscapedCutAndTheMessageBrokenAtBlanks) {
  Transcript t = run_dialog("\x1b[2J\n1\n10\n" + std::string(50, 'x') + "\n");
  ASSERT_EQ(t.lines.size(), 11u);
  EXPECT_EQ(t.lines[6], "\"\\x1b[2J\" — не целое число: введите целое число от 1 до 4 (цифры без точки)");
  // The quoted token is cut after 40 characters; the line would pass 80
  // columns and is broken at the blank before the word that would cross.
  EXPECT_EQ(t.lines[9], "\"" + std::string(40, 'x') + "…\" — не число: введите число, например");
  EXPECT_EQ(t.lines[10], "0.25 или 2.5E-2");
}

TEST(DialogTest, ByteOrderMarkFormFeedAndVerticalTabAreBlanksAsInStudyFiles) {
  Transcript t = run_dialog(
      "\xEF\xBB\xBF"
      "1\f\n100\v\n0.2\f\v\n0.4\n0\n4\n0.8\n0.01\n0.05\n0.2\n1\n2\n10\n0.1\n");
  ASSERT_TRUE(t.complete);
  EXPECT_EQ(t.lines.size(), 21u);  // nothing refused
  EXPECT_EQ(t.study.VV, 1);
  EXPECT_EQ(t.study.MM, 100);
  EXPECT_EQ(t.study.NN, 0.2);
}

// Checks of an entry with the others it is judged with; each expected line
// is worked out by hand from the model (Γ(1 + 1/CR) for NK = 0.5 is 0.8857,
// for NK = 2 it is 2.094).
TEST(EntryTest, CrossEntryChecks) {
  STUDY s;
  s.VV = 1;
  s.NN = 0.05;
  s.DS = 0.3;
  s.NK = 0.5;
  s.ZZZZ = 3;
  // The grid formula cancels: NN = 1E16 came past its range (as a varied
  // value might), and DS = 0.3 then gives a periodicity of 0.
  STUDY huge = s;
  huge.NN = 1e16;
  EXPECT_EQ(check_entry(Entry::DS, 0.3, huge), std::nullopt);  // NN unknown: outside its range
  EXPECT_EQ(grid_periodicity(1e16, 0.3, 6, 6), 0);
  // LOMA: the periodicities in the law's mean lives, from 1E-4 to 1000.
  EXPECT_EQ(check_entry(Entry::LOMA, 0.9, s), std::nullopt);
  EXPECT_EQ(*check_entry(Entry::LOMA, 1e300, s),
            "при NK = 0.5 и периодичностях от 0.05 до 0.3 допускается число от 0.0002658 до 442.8");
  EXPECT_EQ(check_entry(Entry::LOMA, 442.8, s), std::nullopt);
  EXPECT_NE(check_entry(Entry::LOMA, 442.9, s), std::nullopt);
  STUDY shortest = s;
  shortest.NN = 1e-4;
  EXPECT_EQ(*check_entry(Entry::LOMA, 10000, shortest),
            "при NK = 0.5 и периодичностях от 0.0001 до 0.3 допускается число от 0.0002658 до 0.8856");
  // Variants 2 and 4 hold the mean rate Γ(1 + 1/CR) / LOMA to 0.02 at
  // least; with NK = 1 the shape is 1 and Γ(2) = 1, so LOMA up to 50.
  STUDY residual = s;
  residual.VV = 2;
  residual.NK = 1;
  residual.NN = residual.DS = 100;
  EXPECT_EQ(*check_entry(Entry::LOMA, 1e6, residual),
            "при NK = 1 и периодичностях от 100 до 100 допускается число от 0.1 до 50: в вариантах 2 и 4 средняя "
            "скорость закона должна быть не меньше 0.02 (при скорости r остаточный интервал покрывает долю r запаса)");
  EXPECT_EQ(check_entry(Entry::LOMA, 50, residual), std::nullopt);
  EXPECT_NE(check_entry(Entry::LOMA, 50.01, residual), std::nullopt);
  residual.VV = 4;
  EXPECT_NE(check_entry(Entry::LOMA, 50.01, residual), std::nullopt);
  residual.VV = 3;
  EXPECT_EQ(check_entry(Entry::LOMA, 1e6, residual), std::nullopt);  // 100 / 10^6 = 10^-4
  residual.VV = 2;
  residual.LOMA = 100;
  EXPECT_EQ(*check_entry(Entry::NK, 1, residual),
            "с LOMA = 100 средняя скорость закона Вейбулла равна 0.01, а в вариантах 2 и 4 она должна быть не меньше "
            "0.02");
  // Where the periodicities bound LOMA closer, they are named alone.
  residual.NN = residual.DS = 0.001;
  EXPECT_EQ(*check_entry(Entry::LOMA, 100, residual),
            "при NK = 1 и периодичностях от 0.001 до 0.001 допускается число от 1E-06 до 10");
  // The law: Weibull up to NK = 2; a varied NK is judged with the law known.
  EXPECT_EQ(*check_entry(Entry::ZZZZ, 3,
                         [&] {
                           STUDY z = s;
                           z.NK = 2.5;
                           return z;
                         }()),
            "закону Вейбулла нужен коэффициент вариации в (0, 2]; выберите 1, 2 или 4");
  EXPECT_EQ(*check_entry(Entry::NK, 3, s), "при законе Вейбулла (ZZZZ = 3) допускается число больше 0 и не больше 2");
  EXPECT_EQ(check_entry(Entry::NK, 2, s), std::nullopt);
  STUDY lognormal = s;
  lognormal.ZZZZ = 2;
  EXPECT_EQ(*check_entry(Entry::NK, -10.5, lognormal),
            "при логнормальном законе (ZZZZ = 2) допускается число от -10 до 10");
  EXPECT_EQ(check_entry(Entry::NK, -10, lognormal), std::nullopt);
  // UM: the reduced periodicity at least 1E-4 (of the law's mean life).
  STUDY v3 = s;
  v3.VV = 3;
  v3.ZZZZ = 1;
  v3.NN = 0.001;
  v3.DS = 0.002;
  EXPECT_EQ(*check_entry(Entry::UM, 32767, v3),
            "при наименьшей периодичности 0.001 допускается целое число от 1 до 10");
  EXPECT_EQ(check_entry(Entry::UM, 10, v3), std::nullopt);
  // The largest UM is shown whole: 1.2346 / 0.0001 = 12346, which four
  // significant digits would show as 1.235E+04, a value refused.
  STUDY v3_wide = v3;
  v3_wide.NN = v3_wide.DS = 1.2346;
  EXPECT_EQ(*check_entry(Entry::UM, 32767, v3_wide),
            "при наименьшей периодичности 1.235 допускается целое число от 1 до 12346");
  EXPECT_EQ(check_entry(Entry::UM, 12346, v3_wide), std::nullopt);
  EXPECT_NE(check_entry(Entry::UM, 12347, v3_wide), std::nullopt);
  v3.UM = 10;
  EXPECT_EQ(*check_entry(Entry::NN, 0.0009, v3), "с UM = 10 уменьшенная периодичность меньше 0.0001");
  // The whole study, as a varied entry is judged: the first fault in
  // dialog order.
  STUDY whole = v3;
  whole.MM = 10;
  whole.AP = 0.9;
  whole.TVOS = 0.2;
  whole.AP1 = 0.5;
  EXPECT_EQ(check_study(whole), std::nullopt);
  whole.NN = 0.0005;
  const auto fault = check_study(whole);
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->first, Entry::UM);
  EXPECT_EQ(fault->second, "при наименьшей периодичности 0.0005 допускается целое число от 1 до 5");
}

// The periodicities 10^7 apart: the law is refused and another taken,
// rather than LOMA left a range of one value. At 5 * 10^6 apart LOMA keeps a
// factor of 2: with NK = 1 the shape is 1 and Γ(2) = 1, so from 500 / 1000
// to 0.0001 / 0.0001.
TEST(DialogTest, TheWeibullLawNeedsARangeOfLoma) {
  Transcript t = run_dialog("1\n10\n0.0001\n1000\n1\n3\n4\n0.8\n0\n0\n1\n0\n0\n0\n0\n");
  ASSERT_TRUE(t.complete);
  EXPECT_EQ(t.study.ZZZZ, 4);
  Transcript u = run_dialog("1\n10\n0.0001\n500\n1\n3\n1.5\n1\n0.8\n0\n0\n1\n0\n0\n0\n0\n");
  ASSERT_TRUE(u.complete);
  EXPECT_EQ(u.lines[14] + "\n" + u.lines[15],
            "\"1.5\" — при NK = 1 и периодичностях от 0.0001 до 500 допускается число от 0.5\nдо 1");
  EXPECT_EQ(u.study.LOMA, 1);
}

/// The ends of "... допускается число от A до B" (or "целое число от A до
/// B") in a refusal, as the numbers a user would type back.
std::optional<std::pair<double, double>> shown_range(const std::string& message) {
  const std::string from = "число от ", to = " до ";
  const std::string::size_type at = message.rfind(from);
  if (at == std::string::npos) return std::nullopt;
  const std::string rest = message.substr(at + from.size());
  const std::string::size_type middle = rest.find(to);
  if (middle == std::string::npos) return std::nullopt;
  return std::make_pair(std::stod(rest.substr(0, middle)), std::stod(rest.substr(middle + to.size())));
}

// Every range that depends on earlier answers, as the refusal shows it, is
// accepted at both of its shown ends and is not empty, whatever the earlier
// answers within their own ranges: the dialog cannot go back, so an answer
// that would leave a later entry nothing to take is refused itself.
// UM is taken at its largest and ZAW at the largest shown, which is never
// below 0.9.
int check_the_ranges_after_the_law(const STUDY& s) {
  int ranges = 0;
  STUDY at = s;
  if (s.VV >= 3) {
    at.AP1 = 0.5;
    at.UM = 32767;
    if (const std::optional<std::string> um = check_entry(Entry::UM, 32767, s)) {
      const auto ums = shown_range(*um);
      EXPECT_TRUE(ums) << *um;
      if (!ums) return ranges;
      EXPECT_EQ(ums->first, 1);
      EXPECT_EQ(check_entry(Entry::UM, ums->second, s), std::nullopt) << *um;
      EXPECT_NE(check_entry(Entry::UM, ums->second + 1, s), std::nullopt) << *um;
      at.UM = static_cast<std::int16_t>(ums->second);
      ++ranges;
    }
  }
  const double below_one = 0.9999999999999999;
  if (const std::optional<std::string> zaw = check_entry(Entry::ZAW, below_one, at)) {
    const auto zaws = shown_range(*zaw);
    EXPECT_TRUE(zaws) << *zaw;
    if (!zaws) return ranges;
    EXPECT_EQ(zaws->first, 0);
    EXPECT_GE(zaws->second, 0.9) << *zaw;
    EXPECT_EQ(check_entry(Entry::ZAW, zaws->second, at), std::nullopt) << *zaw;
    ++ranges;
  }
  return ranges;
}

TEST(EntryTest, EveryRangeThatDependsOnEarlierAnswersIsAcceptedAtItsShownEnds) {
  const double periodicities[][2] = {{1e-4, 1e-4}, {1e-4, 500},  {500, 1e-4}, {1e-4, 1000}, {1000, 1000},
                                     {0.05, 0.3},  {3e-4, 7e-4}, {0.2, 999},  {1e-3, 1e-3}, {1.2346, 2}};
  const double variations[] = {1e-9, 0.001, 0.2299, 0.23, 0.5, 1, 2};
  int windows = 0, later = 0;
  for (std::int16_t VV = 1; VV <= 4; ++VV) {
    for (const auto& grid : periodicities) {
      STUDY uniform;
      uniform.VV = VV;
      uniform.NN = grid[0];
      uniform.DS = grid[1];
      uniform.ZZZZ = 4;
      for (const double NK : {-100.0, 0.0, 100.0}) {
        uniform.NK = NK;
        later += check_the_ranges_after_the_law(uniform);
      }
      for (const double NK : variations) {
        STUDY s;
        s.VV = VV;
        s.NN = grid[0];
        s.DS = grid[1];
        s.NK = NK;
        if (check_entry(Entry::ZZZZ, 3, s)) {
          // Refused only where the periodicities lie too far apart.
          EXPECT_GT(std::max(s.NN, s.DS) / std::min(s.NN, s.DS), 5e6) << s.NN << " " << s.DS;
          continue;
        }
        s.ZZZZ = 3;
        for (const double beyond : {1e-300, 1e300}) {
          const std::optional<std::string> refused = check_entry(Entry::LOMA, beyond, s);
          ASSERT_TRUE(refused) << beyond;
          const auto range = shown_range(*refused);
          ASSERT_TRUE(range) << *refused;
          EXPECT_LT(range->first, range->second) << *refused;
          for (const double end : {range->first, range->second}) {
            EXPECT_EQ(check_entry(Entry::LOMA, end, s), std::nullopt) << *refused;
            STUDY at_end = s;
            at_end.LOMA = end;
            later += check_the_ranges_after_the_law(at_end);
          }
          ++windows;
        }
      }
    }
  }
  EXPECT_EQ(windows, 4 * 9 * 7 * 2);  // every grid but the one 10^7 wide
  EXPECT_GT(later, 500);              // most studies bound UM or ZAW
}

// ZAW under laws 3 and 4, where the deviation factor holds for a cycle: the
// shortest periodicity (in the law's mean lives, reduced by UM) times
// 1 - ZAW at least 1E-5, and in variants 2 and 4 the mean rate times 1 - ZAW
// at least 0.0004. The largest ZAW shown is 1 less the share rounded up to
// four digits: 1E-5 / 3E-4 = 0.033333... gives 0.96666. With NK = 1 the
// Weibull shape is 1 and the mean rate 1 / LOMA.
TEST(EntryTest, TheDeviationIsBoundedWhereItHoldsForACycle) {
  struct Case {
    std::int16_t VV, ZZZZ;
    double NN, DS, LOMA;
    std::int16_t UM;
    double ZAW;
    const char* refused;  // nullptr: accepted
  };
  const char* const uniform_nominal =
      ": при равномерном законе отклонение держится весь цикл, и периодичность × (1 − ZAW) должна быть не меньше "
      "0.00001";
  const std::string weibull_nominal =
      ": при законе Вейбулла отклонение держится весь цикл, и периодичность × (1 − ZAW) должна быть не меньше 0.00001";
  const std::string residual =
      " отклонение держится весь цикл, и остаточный интервал покрывает долю запаса скорость × (1 − ZAW), а она "
      "должна быть не меньше 0.0004";
  const std::string texts[] = {
      std::string("при наименьшей периодичности 0.0001 допускается число от 0 до 0.9") + uniform_nominal,
      std::string("при наименьшей периодичности 0.0003 допускается число от 0 до 0.96666") + uniform_nominal,
      std::string("при наименьшей периодичности 1000 допускается число от 0 до 0.99999999") + uniform_nominal,
      "при средней скорости закона 1 допускается число от 0 до 0.9996: в вариантах 2 и 4 при равномерном законе" +
          residual,
      "при средней скорости закона 0.02 допускается число от 0 до 0.98: в вариантах 2 и 4 при законе Вейбулла" +
          residual,
      "при наименьшей периодичности 0.001 среднего ресурса допускается число от 0 до 0.99" + weibull_nominal,
      std::string("при наименьшей уменьшенной периодичности 0.001 допускается число от 0 до 0.99") + uniform_nominal,
  };
  const Case cases[] = {
      {1, 4, 1e-4, 1e-4, 0, 0, 0.9, nullptr},
      {1, 4, 1e-4, 1e-4, 0, 0, 0.9001, texts[0].c_str()},
      {1, 4, 7e-4, 3e-4, 0, 0, 0.96666, nullptr},
      {1, 4, 7e-4, 3e-4, 0, 0, 0.96667, texts[1].c_str()},
      {1, 4, 1000, 1000, 0, 0, 0.99999999, nullptr},
      {1, 4, 1000, 1000, 0, 0, 0.9999999999, texts[2].c_str()},
      {2, 4, 1000, 1000, 0, 0, 0.9996, nullptr},
      {2, 4, 1000, 1000, 0, 0, 0.99961, texts[3].c_str()},
      {2, 3, 1000, 1000, 50, 0, 0.98, nullptr},
      {4, 3, 1000, 1000, 50, 1, 0.99, texts[4].c_str()},
      {1, 3, 1000, 1000, 1e6, 0, 0.99, nullptr},
      {1, 3, 1000, 1000, 1e6, 0, 0.995, texts[5].c_str()},
      {3, 4, 1e-4, 1e-4, 0, 1, 0.95, texts[0].c_str()},  // UM = 1 reduces nothing
      {3, 4, 0.01, 0.01, 0, 10, 0.99, nullptr},
      {3, 4, 0.01, 0.01, 0, 10, 0.991, texts[6].c_str()},
      // Under laws 1 and 2 every interval draws its own factor: ZAW up to 1.
      {1, 1, 1e-4, 1e-4, 0, 0, 0.9999999999999999, nullptr},
      {4, 2, 1e-4, 1e-4, 0, 1, 0.9999999999999999, nullptr},
  };
  for (const Case& c : cases) {
    STUDY s;
    s.VV = c.VV;
    s.NN = c.NN;
    s.DS = c.DS;
    s.NK = 1;
    s.ZZZZ = c.ZZZZ;
    s.LOMA = c.LOMA;
    s.AP1 = 0.5;
    s.UM = c.UM;
    ASSERT_EQ(check_study([&] {
                STUDY whole = s;
                whole.MM = 1;
                whole.TVOS = 1;
                return whole;
              }()),
              std::nullopt)
        << c.VV << " " << c.ZZZZ << " " << c.NN;
    const std::optional<std::string> refused = check_entry(Entry::ZAW, c.ZAW, s);
    if (c.refused == nullptr) {
      EXPECT_EQ(refused, std::nullopt) << c.ZAW;
    } else {
      EXPECT_EQ(refused.value_or("accepted"), c.refused) << c.ZAW;
    }
  }
  // A value judged with ZAW known, as a varied LOMA is: the rate 5E-7 puts
  // the periodicity 1000 at 5E-4 of the law's mean life, and 0.99 leaves it
  // 5E-6.
  STUDY varied;
  varied.VV = 1;
  varied.NN = varied.DS = 1000;
  varied.NK = 1;
  varied.ZZZZ = 3;
  varied.ZAW = 0.99;
  EXPECT_EQ(check_entry(Entry::LOMA, 1e6, varied), std::nullopt);
  EXPECT_EQ(check_entry(Entry::LOMA, 2e6, varied).value_or("accepted"),
            "с ZAW = 0.99 при законе Вейбулла периодичность × (1 − ZAW) меньше 0.00001");
}

TEST(EntryTest, ParseEntryUsesTheDialogsGrammarAndRanges) {
  STUDY study;
  double value = -1;
  EXPECT_FALSE(parse_entry(Entry::ZAW, "0.5", study, value));
  EXPECT_EQ(value, 0.5);
  EXPECT_EQ(parse_entry(Entry::MM, "+12", study, value), std::nullopt);
  EXPECT_EQ(value, 12);
  EXPECT_EQ(*parse_entry(Entry::UM, "2.0", study, value),
            "\"2.0\" — не целое число: введите целое число от 1 до 32767 (цифры без точки)");
  EXPECT_EQ(value, 12);  // unchanged by a refusal
  EXPECT_EQ(find_entry("TRREM"), Entry::TRREM);
  EXPECT_EQ(find_entry("trrem"), std::nullopt);
}

}  // namespace
}  // namespace cbmsim
