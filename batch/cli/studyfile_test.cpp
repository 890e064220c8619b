/*
 * Checks how a study text becomes a STUDY and a list of fault messages, and how the reader that
 * fetches the text stops at its bounds. Most parsing cases start from one complete variant 1 study
 * and change a single line of it, so that a fault can be traced to that change. Messages are
 * compared as whole strings, so a change of wording, escaping, line number or order in the parser
 * or in the texts it builds on fails here. The bounds are tried on both sides with string streams,
 * then with a stream that has no end.
 */
#include "batch/cli/studyfile.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <sstream>
#include <streambuf>

namespace cbmsim {
namespace {

/// A variant 1 study under law 1, complete, one entry per line.
const std::string kVariant1 =
    "VV = 1\nMM = 500\nNN = 0.05\nDS = 0.3\nNK = 0.2\nZZZZ = 1\nAP = 0.9\nTKON = 0.01\n"
    "TMN = 0.05\nTVOS = 0.2\nTRKON = 1\nTRTO = 2\nTRREM = 10\nZAW = 0.3\n";

/// The study with line `line` (from 1) replaced by `text` ("" drops it).
std::string with_line(int line, const std::string& text, const std::string& base = kVariant1) {
  // Copies the base line by line and swaps the one whose number matches; a number past the last
  // line returns the base unchanged. The base must end in a newline: without one, find returns
  // npos, start wraps round to 0 and the loop never ends.
  std::string result;
  int number = 0;
  std::size_t start = 0;
  while (start < base.size()) {
    const std::size_t end = base.find('\n', start);
    ++number;
    if (number == line) {
      // The text may hold several lines, as "ZZZZ = 3\nLOMA = 1" does; the lines after it then
      // move down by one, and move up by one when the line is dropped. This matters for the line
      // numbers expected in messages.
      if (!text.empty()) result += text + "\n";
    } else {
      result += base.substr(start, end - start + 1);
    }
    start = end + 1;
  }
  return result;
}

TEST(StudyFile, ReadsEveryEntryWithCommentsBlankLinesAndCarriageReturns) {
  // The last line has neither a carriage return nor a newline, so the end of the text must close a
  // line too. With VV = 3 and ZZZZ = 3 the entries LOMA, AP1 and UM are asked, and so reach the
  // STUDY.
  const std::string text =
      "# variant 3 under the Weibull law\r\n\r\nVV = 3   # additional category\r\nMM=1000\r\n"
      "NN = 5E-2\r\nDS = .3\r\nNK = 0.3\r\nZZZZ = 3\r\nLOMA = 0.9\r\n\tAP = 0.9\r\nTKON = 0.01\r\n"
      "TMN = 0.05\r\nTVOS = 0.2\r\nTRKON = 1\r\nTRTO = 2\r\nTRREM = 10\r\nAP1 = 0.6\r\nUM = 2\r\nZAW = 0";
  std::vector<std::string> faults;
  const StudyFile file = read_study_file("v3.study", text, false, faults);
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // vector.
  EXPECT_TRUE(faults.empty()) << faults.front();
  const STUDY& s = file.study;
  EXPECT_TRUE(file.has_MM);
  EXPECT_EQ(s.VV, 3);
  EXPECT_EQ(s.MM, 1000);
  // The comparison is exact: 5E-2 in the text must give the same double as the literal 0.05.
  EXPECT_EQ(s.NN, 0.05);
  EXPECT_EQ(s.DS, 0.3);
  EXPECT_EQ(s.NK, 0.3);
  EXPECT_EQ(s.ZZZZ, 3);
  EXPECT_EQ(s.LOMA, 0.9);
  EXPECT_EQ(s.AP, 0.9);
  EXPECT_EQ(s.TKON, 0.01);
  EXPECT_EQ(s.TMN, 0.05);
  EXPECT_EQ(s.TVOS, 0.2);
  EXPECT_EQ(s.TRKON, 1);
  EXPECT_EQ(s.TRTO, 2);
  EXPECT_EQ(s.TRREM, 10);
  EXPECT_EQ(s.AP1, 0.6);
  EXPECT_EQ(s.UM, 2);
  EXPECT_EQ(s.ZAW, 0);
}

TEST(StudyFile, EntriesTheStudyDoesNotAskAreCheckedButNotStored) {
  std::vector<std::string> faults;
  // VV = 1 leaves AP1 and UM unasked, and ZZZZ = 1 leaves LOMA unasked. The values given are in
  // range, so they raise no fault, and the fields keep their initial 0.
  const StudyFile file = read_study_file("f", kVariant1 + "LOMA = 2\nAP1 = 0.5\nUM = 3\n", false, faults);
  EXPECT_TRUE(faults.empty());
  EXPECT_EQ(file.study.LOMA, 0);
  EXPECT_EQ(file.study.AP1, 0);
  EXPECT_EQ(file.study.UM, 0);
}

TEST(StudyFile, MMMayBeLeftOutWhenTheCountIsGivenElsewhere) {
  std::vector<std::string> faults;
  const StudyFile file = read_study_file("f", with_line(2, ""), true, faults);
  EXPECT_TRUE(faults.empty());
  EXPECT_FALSE(file.has_MM);
}

TEST(StudyFile, EachFaultIsOneLineNamingFileLineAndEntry) {
  struct CASE {
    std::string text;
    std::vector<std::string> messages;
  };
  const CASE cases[] = {
      {with_line(3, "NM = 0.05"),
       {"s.study:3: NM: неизвестное имя; допускаются VV, MM, NN, DS, NK, ZZZZ, LOMA, AP, TKON, TMN, TVOS, "
        "TRKON, TRTO, TRREM, AP1, UM, ZAW",
        "s.study: NN: нет записи; она обязательна"}},
      {with_line(5, ""), {"s.study: NK: нет записи; она обязательна"}},
      {with_line(2, ""), {"s.study: MM: нет записи; она обязательна, если не задан параметр --replications"}},
      {kVariant1 + "NK = 0.3\n", {"s.study:15: NK: запись повторяется (впервые в строке 5)"}},
      {with_line(4, "DS = 0,3"),
       {"s.study:4: DS: \"0,3\" — не число: дробную часть отделяйте точкой \".\", например 0.5"}},
      {with_line(2, "MM = 1.5"),
       {"s.study:2: MM: \"1.5\" — не целое число: введите целое число от 1 до 32766 (цифры без точки)"}},
      {with_line(2, "MM = 0"),
       {"s.study:2: MM: \"0\" — вне допустимого диапазона: допускается целое число от 1 до 32766"}},
      {with_line(1, "VV = 5"), {"s.study:1: VV: \"5\" — вне допустимого диапазона: допускается целое число от 1 до 4"}},
      {with_line(14, "ZAW = 1"),
       {"s.study:14: ZAW: \"1\" — вне допустимого диапазона: допускается число не меньше 0 и меньше 1"}},
      {with_line(7, "AP = 0.9 0.8"),
       {"s.study:7: AP: \"0.9 0.8\" — не число: введите число, например 0.25 или 2.5E-2"}},
      {with_line(7, "AP ="), {"s.study:7: AP: нет значения после \"=\""}},
      {with_line(7, "AP 0.9"),
       {"s.study:7: \"AP 0.9\" — ожидается строка вида ИМЯ = значение", "s.study: AP: нет записи; она обязательна"}},
      {with_line(6, "ZZZZ = 3"), {"s.study: LOMA: нет записи; при ZZZZ = 3 она обязательна"}},
      {with_line(1, "VV = 4"),
       {"s.study: AP1: нет записи; при VV = 3 или 4 она обязательна",
        "s.study: UM: нет записи; при VV = 3 или 4 она обязательна"}},
      // Law 3 takes the logarithm of NK: it is refused when NK is 0, as in the dialog.
      {with_line(5, "NK = 0", with_line(6, "ZZZZ = 3\nLOMA = 1")),
       {"s.study:6: ZZZZ: \"3\" — закону Вейбулла нужен коэффициент вариации в (0, 2]; выберите 1, 2 или 4"}},
      // A faulty variant leaves open whether AP1 and UM are needed: one message.
      {with_line(1, "VV = x"),
       {"s.study:1: VV: \"x\" — не целое число: введите целое число от 1 до 4 (цифры без точки)"}},
      // A form feed or a vertical tab before the line end is a blank, as in the dialog.
      {with_line(7, "AP = 0.9\f\v"), {}},
  };
  for (const CASE& c : cases) {
    // A fresh vector for each case, because read_study_file appends to the list and does not clear
    // it.
    std::vector<std::string> faults;
    read_study_file("s.study", c.text, false, faults);
    EXPECT_EQ(faults, c.messages) << c.text;
  }
}

TEST(StudyFile, FaultsComeInTheOrderOfTheLines) {
  // The lines are read before the values, and the values in dialog order;
  // the messages still follow the file from top to bottom.
  const std::string text =
      "ZAW = 2\nVV = 9\nbad line\nMM = 500\nMM = 5\nNN = 0.05\nDS = 0.3\nNK = 0.2\nZZZZ = 1\n"
      "AP = 0.9\nTKON = 0.01\nTMN = 0.05\nTVOS = 0.2\nTRKON = 1\nTRTO = 2\nQQ = 1\n";
  std::vector<std::string> faults;
  read_study_file("s", text, false, faults);
  const std::vector<std::string> expected = {
      "s:1: ZAW: \"2\" — вне допустимого диапазона: допускается число не меньше 0 и меньше 1",
      "s:2: VV: \"9\" — вне допустимого диапазона: допускается целое число от 1 до 4",
      "s:3: \"bad line\" — ожидается строка вида ИМЯ = значение",
      "s:5: MM: запись повторяется (впервые в строке 4)",
      "s:16: QQ: неизвестное имя; допускаются VV, MM, NN, DS, NK, ZZZZ, LOMA, AP, TKON, TMN, TVOS, TRKON, TRTO, "
      "TRREM, AP1, UM, ZAW",
      "s: TRREM: нет записи; она обязательна",
  };
  EXPECT_EQ(faults, expected);
}

TEST(StudyFile, TextFromTheFileIsShownEscapedAndCut) {
  const std::string long_value(100, '7');
  struct CASE {
    std::string name, text, message;
  };
  // Of the 100 digits 40 are shown, then an ellipsis. The newline in the file name is escaped as
  // well, so that a message stays on one line.
  const CASE cases[] = {
      {"s", with_line(7, "AP = \x1b[2J"), "s:7: AP: \"\\x1b[2J\" — не число: введите число, например 0.25 или 2.5E-2"},
      {"s", with_line(7, "AP = 0.9\xff"), "s:7: AP: \"0.9\\xff\" — не число: введите число, например 0.25 или 2.5E-2"},
      {"s", with_line(2, "MM = " + long_value),
       "s:2: MM: \"" + std::string(40, '7') + "…\" — вне допустимого диапазона: допускается целое число от 1 до 32766"},
      {"s", with_line(3, "N\bN = 0.05"),
       "s:3: N\\x08N: неизвестное имя; допускаются VV, MM, NN, DS, NK, ZZZZ, LOMA, AP, TKON, TMN, TVOS, TRKON, "
       "TRTO, TRREM, AP1, UM, ZAW"},
      {"s", with_line(3, "\x1b]0;title\a"), "s:3: \"\\x1b]0;title\\x07\" — ожидается строка вида ИМЯ = значение"},
      {"a\nb", with_line(1, "VV = 7"),
       "a\\x0ab:1: VV: \"7\" — вне допустимого диапазона: допускается целое число от 1 до 4"},
  };
  for (const CASE& c : cases) {
    std::vector<std::string> faults;
    read_study_file(c.name, c.text, false, faults);
    // ASSERT leaves the test here, before front() would be called on an empty vector. Only the
    // first fault is compared, as a spoilt name or line also leaves its entry missing, which is
    // reported after it.
    ASSERT_FALSE(faults.empty()) << c.message;
    EXPECT_EQ(faults.front(), c.message);
  }
}

/// An endless stream of one byte, as /dev/zero; counts what was taken.
class EndlessBuffer : public std::streambuf {
 public:
  explicit EndlessBuffer(char byte) { std::fill(std::begin(chunk_), std::end(chunk_), byte); }
  // Counts whole chunks handed to the stream, including bytes the reader has not consumed yet.
  std::size_t taken = 0;

 protected:
  // Called when the get area is used up, the first time because the constructor sets none. It
  // refills with the same chunk and never returns end of file, so only the reader's own bounds can
  // end the reading.
  int_type underflow() override {
    taken += sizeof chunk_;
    setg(chunk_, chunk_, chunk_ + sizeof chunk_);
    return traits_type::to_int_type(chunk_[0]);
  }

 private:
  char chunk_[1000];
};

TEST(StudyText, ReadWithinBounds) {
  struct CASE {
    std::string text;
    StudyText result;
    std::vector<std::string> faults;
  };
  const std::string line_4096(4096, 'x');
  const std::string line_1000(999, '#');
  std::string near_limit;  // 1048 lines of 1000 bytes, then 576 bytes: exactly 1 MiB
  for (int i = 0; i < 1048; ++i) near_limit += line_1000 + "\n";
  near_limit += std::string(576, '#');
  const CASE cases[] = {
      {kVariant1, StudyText::ok, {}},
      {"", StudyText::ok, {}},
      {"VV = 1\n" + line_4096 + "\n", StudyText::ok, {}},
      {"VV = 1\n" + line_4096 + "x\n", StudyText::too_large, {"f:2: строка длиннее 4096 байт"}},
      {near_limit, StudyText::ok, {}},
      {near_limit + "\n", StudyText::too_large, {"f:1049: файл длиннее 1048576 байт"}},
  };
  for (const CASE& c : cases) {
    std::istringstream in(c.text);
    std::string text;
    std::vector<std::string> faults;
    // Shows the size on failure, since a text here can be a mebibyte long.
    EXPECT_EQ(read_study_text(in, "f", text, faults), c.result) << c.text.size();
    EXPECT_EQ(faults, c.faults) << c.text.size();
    // After too_large the text holds only the chunks read before the fault, so it is compared only
    // on success.
    if (c.result == StudyText::ok) {
      EXPECT_EQ(text, c.text);
    }
  }

  // An endless input is read no further than the bound it first crosses.
  for (const char byte : {'\0', '\n'}) {
    EndlessBuffer endless(byte);
    std::istream in(&endless);
    std::string text;
    std::vector<std::string> faults;
    EXPECT_EQ(read_study_text(in, "/dev/zero", text, faults), StudyText::too_large);
    EXPECT_EQ(faults, std::vector<std::string>{byte == '\0' ? "/dev/zero:1: строка длиннее 4096 байт"
                                                            : "/dev/zero:1048577: файл длиннее 1048576 байт"});
    // The slack is one read of the reader, up to 65536 bytes, and one chunk of 1000 that the
    // buffer hands out whole.
    EXPECT_LE(endless.taken, kMaxStudyFileBytes + 65536 + 1000);
  }
}

}  // namespace
}  // namespace cbmsim
