/*
 * Checks the study file reader on complete texts and on texts with one line changed, and compares
 * the messages it adds. The edited texts start from kVariant1, which with_line changes by line
 * number, so the numbers in the expected messages follow from the order of its entries. Where a
 * value is refused, the expected wording comes from parse_entry through dialog_says; messages
 * about names, repeats and missing entries are spelled out.
 */
#include "batch/studyfile.hpp"

#include <gtest/gtest.h>

namespace cbmsim {
namespace {

/// A variant 1 study under law 1, complete, one entry per line.
const std::string kVariant1 =
    "VV = 1\nMM = 500\nNN = 0.05\nDS = 0.3\nNK = 0.2\nZZZZ = 1\nAP = 0.9\nTKON = 0.01\n"
    "TMN = 0.05\nTVOS = 0.2\nTRKON = 1\nTRTO = 2\nTRREM = 10\nZAW = 0.3\n";

/// The study with line `line` (from 1) replaced by `text` ("" drops it).
std::string with_line(int line, const std::string& text, const std::string& base = kVariant1) {
  std::string result;
  int number = 0;
  std::size_t start = 0;
  while (start < base.size()) {
    const std::size_t end = base.find('\n', start);
    ++number;
    if (number == line) {
      if (!text.empty()) result += text + "\n";
    } else {
      result += base.substr(start, end - start + 1);
    }
    // `base` must end in a newline: without one find gives npos for the last line, and npos + 1
    // wraps to 0, the start of the text.
    start = end + 1;
  }
  return result;
}

TEST(StudyFile, ReadsEveryEntryWithCommentsBlankLinesAndCarriageReturns) {
  // The last line has no newline, so an entry that ends with the text must be read too.
  const std::string text =
      "# variant 3 under the Weibull law\r\n\r\nVV = 3   # additional category\r\nMM=1000\r\n"
      "NN = 5E-2\r\nDS = .3\r\nNK = 0.3\r\nZZZZ = 3\r\nLOMA = 0.9\r\n\tAP = 0.9\r\nTKON = 0.01\r\n"
      "TMN = 0.05\r\nTVOS = 0.2\r\nTRKON = 1\r\nTRTO = 2\r\nTRREM = 10\r\nAP1 = 0.6\r\nUM = 2\r\nZAW = 0";
  std::vector<std::string> faults;
  const StudyFile file = read_study_file("v3.study", text, false, faults);
  EXPECT_TRUE(faults.empty()) << faults.front();
  const STUDY& s = file.study;
  EXPECT_TRUE(file.has_MM);
  EXPECT_EQ(s.VV, 3);
  EXPECT_EQ(s.MM, 1000);
  // Compared exactly: 5E-2 must read as the same double as the literal 0.05.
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

// Under variant 1 and law 1 these three entries must raise no fault and leave their fields at 0.
TEST(StudyFile, EntriesTheStudyDoesNotAskAreCheckedButNotStored) {
  std::vector<std::string> faults;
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

/// What the dialog says of that answer, given the entries before it: the
/// file is judged by the same code.
std::string dialog_says(Entry entry, std::string_view token, const STUDY& before = STUDY{}) {
  // parse_entry gives a message only when it refuses the token; the parsed value is not used here.
  double value = 0;
  return parse_entry(entry, token, before, value).value_or("accepted");
}

TEST(StudyFile, EachFaultIsOneLineNamingFileLineAndEntry) {
  // The entries that stand before ZZZZ in the file, since the refusal of law 3 depends on NK.
  STUDY no_variation;
  no_variation.VV = 1;
  no_variation.MM = 500;
  no_variation.NN = 0.05;
  no_variation.DS = 0.3;
  no_variation.NK = 0;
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
       {"s.study:4: DS: " + dialog_says(Entry::DS, "0,3")}},
      {with_line(2, "MM = 1.5"),
       {"s.study:2: MM: " + dialog_says(Entry::MM, "1.5")}},
      {with_line(2, "MM = 0"), {"s.study:2: MM: " + dialog_says(Entry::MM, "0")}},
      {with_line(1, "VV = 5"), {"s.study:1: VV: " + dialog_says(Entry::VV, "5")}},
      {with_line(14, "ZAW = 1"),
       {"s.study:14: ZAW: " + dialog_says(Entry::ZAW, "1")}},
      {with_line(7, "AP = 0.9 0.8"), {"s.study:7: AP: " + dialog_says(Entry::AP, "0.9 0.8")}},
      {with_line(7, "AP ="), {"s.study:7: AP: нет значения после \"=\""}},
      {with_line(7, "AP 0.9"),
       {"s.study:7: \"AP 0.9\" — ожидается строка вида ИМЯ = значение", "s.study: AP: нет записи; она обязательна"}},
      {with_line(6, "ZZZZ = 3"), {"s.study: LOMA: нет записи; при ZZZZ = 3 она обязательна"}},
      {with_line(1, "VV = 4"),
       {"s.study: AP1: нет записи; при VV = 3 или 4 она обязательна",
        "s.study: UM: нет записи; при VV = 3 или 4 она обязательна"}},
      // Law 3 takes the logarithm of NK: it is refused when NK is 0, as in the dialog.
      {with_line(5, "NK = 0", with_line(6, "ZZZZ = 3\nLOMA = 1")),
       {"s.study:6: ZZZZ: " + dialog_says(Entry::ZZZZ, "3", no_variation)}},
      // A faulty variant leaves open whether AP1 and UM are needed: one message.
      {with_line(1, "VV = x"),
       {"s.study:1: VV: " + dialog_says(Entry::VV, "x")}},
  };
  for (const CASE& c : cases) {
    // Guards the table itself: a token that the dialog takes would put "accepted" into the
    // expected message.
    for (const std::string& message : c.messages) EXPECT_EQ(message.find("accepted"), std::string::npos);
    std::vector<std::string> faults;
    read_study_file("s.study", c.text, false, faults);
    // Compares whole vectors, so an extra, absent or reordered message fails as well.
    EXPECT_EQ(faults, c.messages) << c.text;
  }
}

}  // namespace
}  // namespace cbmsim
