/*
 * Runs the whole command line inside the test process: batch_main gets its arguments and a study
 * on string streams, and the status, standard output and standard error are compared with what is
 * expected. One small study has figures worked out by hand; elsewhere one run is the reference for
 * another, so that a slice of --vary, a precision run or an interrupted run must equal the plain
 * run it stands for. A small json reader and the csv helpers take the outputs apart by name. The
 * last tests cover shell quoting, the breaking of lines on a terminal, and cycles ended by the
 * stall rule.
 */
#include "batch/cli/cli.hpp"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "batch/cli/messages.hpp"
#include "batch/cli/options.hpp"
#include "batch/cli/run.hpp"
#include "console/number_text.hpp"

namespace cbmsim {
namespace {

/// The hand-checked study: every rate exactly 1 (law 1, NK 0) and no
/// deviation (ZAW 0), so every replication of a point takes the same path.
/// At EF 0.25 the inspections at 0.25 and 0.5 are good and the one at 0.75
/// finds AP: planned maintenance. At EF 0.5 the inspection at 0.5 is good and
/// the next interval ends at exactly 1: a failure with PRAI 0.5, PRI 1.
const char kHandStudy[] =
    "VV = 1\nMM = 3\nNN = 0.25\nDS = 0.5\nNK = 0\nZZZZ = 1\nAP = 0.75\nTKON = 0.01\nTMN = 0.05\n"
    "TVOS = 0.2\nTRKON = 1\nTRTO = 2\nTRREM = 10\nZAW = 0\n";

// What one run leaves behind. Standard error matters on success too, since the seed and the best
// figures are reported there.
struct RunOutput {
  int status;
  std::string out, err;
};

// The arguments come without the program's name, and `input` is what a study named "-" is read
// from. The error stream here is not std::cerr, so batch_main takes it for no terminal and each
// message stays on one line.
RunOutput run(const std::vector<std::string>& args, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out, err;
  const int status = batch_main(args, in, out, err);
  return {status, out.str(), err.str()};
}

/// The figures of the two points, worked out by hand from the path above
/// with the formulas of the indicators; every interval collapses, since no
/// replication differs from another. NaN: not estimated (TOT and TRE
/// without a failure, TBB, TBE, KTI, GOT and KTI1 without maintenance).
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
struct Expected {
  const char* name;
  double point1, point2;
};
// TRSUM is the sum of the three figures before it. At point 1 that is 2 for one maintenance, 0 for
// repairs and 2 for two inspections at 1 each, so 4; at point 2 it is 0 + 10 + 1 = 11. Bounds are
// listed for five figures only, each equal to its figure because the intervals collapse.
const Expected kHandFigures[] = {
    {"HT", 0.25, 0.5},
    {"KO", 2, 1},
    {"MA", 1, 0},
    {"RE", 0, 1},
    {"TBB", 0.75, kNaN},
    {"TBE", 0.75, kNaN},
    {"TOT", kNaN, 1},
    {"TRE", kNaN, 0.5},
    {"KTI", 0.9375, kNaN},              // 0.75 / (0.05 + 0.75)
    {"GOT", 1, kNaN},                   // 0.75 / 0.75
    {"KTI1", 0.914634146341463, kNaN},  // 0.75 / (0.02 + 0.75 + 0.05)
    {"TRSTO", 2, 0},
    {"TRSREM", 0, 10},
    {"TRSKON", 2, 1},
    {"TRSUM", 4, 11},
    {"CIKL", 0.82, 1.21},                          // 0.8 + 0.02; (1 + 0.2) + 0.01
    {"TREL", 4.87804878048780, 9.09090909090909},  // 4 / 0.82; 11 / 1.21
    {"MA_lo", 1, 0},
    {"MA_hi", 1, 0},
    {"RE_lo", 0, 1},
    {"RE_hi", 0, 1},
    {"TOT_lo", kNaN, 1},
    {"TOT_hi", kNaN, 1},
    {"KTI1_lo", 0.914634146341463, kNaN},
    {"KTI1_hi", 0.914634146341463, kNaN},
    {"TREL_lo", 4.87804878048780, 9.09090909090909},
    {"TREL_hi", 4.87804878048780, 9.09090909090909},
    // Against the best point, point 1 for both: 0 there; at point 2 KTI1 is
    // not estimated, and TREL differs by 11 / 1.21 - 4 / 0.82 with no
    // uncertainty at all, so point 2 cannot be the best.
    {"KTI1_diff", 0, kNaN},
    {"KTI1_diff_lo", 0, kNaN},
    {"KTI1_diff_hi", 0, kNaN},
    {"KTI1_maybe_best", 1, 0},
    {"TREL_diff", 0, 4.21286031042129},
    {"TREL_diff_lo", 0, 4.21286031042129},
    {"TREL_diff_hi", 0, 4.21286031042129},
    {"TREL_maybe_best", 1, 0},
};

// Reads with std::from_chars, which takes no leading blank or plus sign and ignores the locale.
// The end pointer must reach the end of the text, so "1.5x" fails the test instead of passing as
// 1.5; an empty text gives 0.
double number(const std::string& text) {
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_EQ(result.ptr, text.data() + text.size()) << text;
  return value;
}

// Keeps empty fields, which mean "not estimated" in the csv: "a,,b" gives three. A text that ends
// with the separator gives an empty last field, and an empty text gives one empty field.
std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = line.find(separator, start);
    // On the last field `end` is npos and the length is far too large; substr cuts it at the end
    // of the line.
    fields.push_back(line.substr(start, end - start));
    if (end == std::string::npos) return fields;
    start = end + 1;
  }
}

TEST(HandStudy, CsvGivesTheFiguresWorkedOutByHand) {
  const RunOutput result = run({"--seed", "7", "--points", "2", "--format", "csv", "-"}, kHandStudy);
  ASSERT_EQ(result.status, 0) << result.err;
  std::vector<std::string> lines = split(result.out, '\n');
  ASSERT_EQ(lines.size(), 4u);  // header, two points, and the empty rest after the last line end
  EXPECT_EQ(lines[3], "");
  const std::vector<std::string> header = split(lines[0], ',');
  // 62 columns: point and HT, 16 figures, two bounds for each of them, three columns about the
  // run, four comparison columns for each of KTI1 and TREL, and the count of stalled cycles. The
  // indices below follow from it: bounds start at 2 + 16 = 18, the run's columns at 18 + 32 = 50,
  // the comparisons at 53.
  ASSERT_EQ(header.size(), 2u + 16 + 32 + 3 + 8 + 1);
  EXPECT_EQ(header[0], "point");
  EXPECT_EQ(header[1], "HT");
  EXPECT_EQ(header[2], "KO");
  EXPECT_EQ(header[18], "KO_lo");
  EXPECT_EQ(header[19], "KO_hi");
  EXPECT_EQ(header[50], "seed");
  EXPECT_EQ(header[51], "replications");
  EXPECT_EQ(header[52], "interrupted");
  const std::vector<std::string> compared(header.begin() + 53, header.end() - 1);
  EXPECT_EQ(compared, (std::vector<std::string>{"KTI1_diff", "KTI1_diff_lo", "KTI1_diff_hi", "KTI1_maybe_best",
                                                "TREL_diff", "TREL_diff_lo", "TREL_diff_hi", "TREL_maybe_best"}));
  EXPECT_EQ(header.back(), "stalled");
  for (int p = 1; p <= 2; ++p) {
    const std::vector<std::string> row = split(lines[p], ',');
    ASSERT_EQ(row.size(), header.size());
    std::map<std::string, std::string> field;
    for (std::size_t i = 0; i < row.size(); ++i) field[header[i]] = row[i];
    EXPECT_EQ(field["point"], std::to_string(p));
    EXPECT_EQ(field["seed"], "7");
    EXPECT_EQ(field["replications"], "3");
    EXPECT_EQ(field["interrupted"], "0");
    for (const Expected& e : kHandFigures) {
      // Needed before the lookups below: operator[] would add a missing column as an empty text,
      // and that would pass for a figure that is not estimated.
      ASSERT_TRUE(field.count(e.name)) << e.name;
      const double expected = p == 1 ? e.point1 : e.point2;
      if (std::isnan(expected)) {
        EXPECT_EQ(field[e.name], "") << e.name << " point " << p;
      } else {
        // The hand figures are given to 15 digits at most, so they are compared within a tolerance
        // and not exactly.
        EXPECT_NEAR(number(field[e.name]), expected, 1e-9) << e.name << " point " << p;
      }
    }
  }
}

/// Just enough json for the test: objects, arrays, strings without escapes,
/// numbers, true, false and null.
struct JSON {
  // `kind` says which of the other fields counts: `value` for a number or a boolean (true is 1,
  // false 0), `text` for a string, `items` for an array and `members` for an object. The tests
  // check the kind where a boolean or a null could pass for a number.
  enum { null, boolean, number, string, array, object } kind = null;
  double value = 0;
  std::string text;
  std::vector<JSON> items;
  std::map<std::string, JSON> members;
  // Both operators use at(), so a missing key or index throws and fails the test instead of giving
  // an empty value.
  const JSON& operator[](const std::string& key) const { return members.at(key); }
  const JSON& operator[](std::size_t i) const { return items.at(i); }
};

// A recursive descent over the text with one position, at_: read takes one value and calls itself
// for what an array or object holds. Anything outside the small grammar throws, so a malformed
// output ends the test with an exception.
class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : text_(text) {}
  // Reads one value and then accepts nothing but blanks, so a second value or a stray bracket
  // after the document is an error.
  JSON document() {
    JSON value = read();
    blanks();
    if (at_ != text_.size()) throw std::runtime_error("text after the document");
    return value;
  }

 private:
  void blanks() {
    while (at_ < text_.size() && std::string_view(" \n\r\t").find(text_[at_]) != std::string_view::npos) ++at_;
  }
  void expect(char c) {
    blanks();
    if (at_ >= text_.size() || text_[at_] != c) throw std::runtime_error(std::string("expected ") + c);
    ++at_;
  }
  // Looks without taking: at_ moves past blanks only, and a following expect takes the character.
  bool next_is(char c) {
    blanks();
    return at_ < text_.size() && text_[at_] == c;
  }
  std::string string() {
    expect('"');
    // The first quote found ends the string. An escaped quote would end it too early, but the
    // backslash is then inside the piece taken and is refused below.
    const std::size_t end = text_.find('"', at_);
    if (end == std::string::npos) throw std::runtime_error("open string");
    std::string s = text_.substr(at_, end - at_);
    if (s.find('\\') != std::string::npos) throw std::runtime_error("escapes are not expected");
    at_ = end + 1;
    return s;
  }
  JSON read() {
    JSON v;
    blanks();
    if (next_is('{')) {
      expect('{');
      v.kind = JSON::object;
      // The empty object is dealt with first because the loop reads at least one member. The comma
      // expression takes the brace and then returns the value.
      if (next_is('}')) return expect('}'), v;
      // After a member, a comma is seen by next_is and taken by expect, and the loop goes round.
      // Another member must follow, so {"a": 1,} fails when string looks for its opening quote.
      do {
        std::string key = string();
        expect(':');
        // The map would keep only the last of two equal keys, and a figure written twice would go
        // unnoticed.
        if (v.members.count(key)) throw std::runtime_error("repeated key " + key);
        v.members[key] = read();
      } while (next_is(',') && (expect(','), true));
      expect('}');
    } else if (next_is('[')) {
      expect('[');
      v.kind = JSON::array;
      if (next_is(']')) return expect(']'), v;
      // A trailing comma fails here as well: read then meets the closing bracket, takes it for the
      // start of a number and finds no digit.
      do v.items.push_back(read());
      while (next_is(',') && (expect(','), true));
      expect(']');
    } else if (next_is('"')) {
      v.kind = JSON::string;
      v.text = string();
    } else if (text_.compare(at_, 4, "true") == 0 || text_.compare(at_, 5, "false") == 0) {
      v.kind = JSON::boolean;
      // The first letter is enough, as the condition above has matched the whole word; the
      // position then moves by 4 for true and 5 for false.
      v.value = text_[at_] == 't';
      at_ += v.value ? 4 : 5;
    } else if (text_.compare(at_, 4, "null") == 0) {
      at_ += 4;
    } else {
      // The json number grammar: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
      const std::size_t start = at_;
      // Takes a run of digits and demands at least one, so "-", "1." and "1e" are refused. The
      // cast is needed because std::isdigit is not defined for negative values other than EOF.
      auto digits = [&] {
        const std::size_t from = at_;
        while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) ++at_;
        if (at_ == from) throw std::runtime_error("digits expected at " + std::to_string(from));
      };
      // At the end of the text this reads the terminating NUL, which std::string allows; it
      // matches neither test, and digits throws.
      if (text_[at_] == '-') ++at_;
      // A leading zero stands alone in json. From "012" only the 0 is taken here, and the "12"
      // left over fails in the caller, which expects a comma, a bracket or the end.
      if (text_[at_] == '0') ++at_;
      else digits();
      if (at_ < text_.size() && text_[at_] == '.') ++at_, digits();
      if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
        ++at_;
        if (text_[at_] == '+' || text_[at_] == '-') ++at_;
        digits();
      }
      v.kind = JSON::number;
      // The piece that matched the grammar is converted by the same function as the csv fields, so
      // both formats are compared on equal terms.
      v.value = number(text_.substr(start, at_ - start));
    }
    return v;
  }

  // Held by reference, so the text must outlive the reader. A temporary output passed straight in
  // lasts to the end of the full expression, which includes the call of document, and the JSON
  // returned owns its strings.
  const std::string& text_;
  std::size_t at_ = 0;
};

TEST(HandStudy, JsonGivesTheStudyTheSeedAndTheFiguresWorkedOutByHand) {
  const RunOutput result = run({"--format=json", "--points=2", "--seed=7", "-"}, kHandStudy);
  ASSERT_EQ(result.status, 0) << result.err;
  const JSON document = JsonReader(result.out).document();
  EXPECT_EQ(document["seed"].value, 7);
  EXPECT_EQ(document["replications"].value, 3);
  const JSON& study = document["study"];
  EXPECT_EQ(study.members.size(), 14u);  // no LOMA, AP1 or UM in a variant 1 study under law 1
  EXPECT_EQ(study["VV"].value, 1);
  EXPECT_EQ(study["MM"].value, 3);
  EXPECT_EQ(study["AP"].value, 0.75);
  EXPECT_EQ(study["TRREM"].value, 10);
  const JSON& points = document["points"];
  ASSERT_EQ(points.items.size(), 2u);
  for (std::size_t p = 0; p < 2; ++p) {
    EXPECT_EQ(points[p]["point"].value, static_cast<double>(p + 1));
    // 59 members, three fewer than the csv has columns: seed, replications and interrupted belong
    // to the whole document here and are not repeated at each point.
    EXPECT_EQ(points[p].members.size(), 2u + 16 + 32 + 8 + 1);
    EXPECT_EQ(points[p]["KTI1_maybe_best"].kind, JSON::boolean);
    for (const Expected& e : kHandFigures) {
      const double expected = p == 0 ? e.point1 : e.point2;
      if (std::isnan(expected)) {
        // What the csv leaves as an empty field is null in json; the key itself must still be
        // there, or the lookup throws.
        EXPECT_EQ(points[p][e.name].kind, JSON::null) << e.name << " point " << p + 1;
      } else {
        EXPECT_NEAR(points[p][e.name].value, expected, 1e-9) << e.name << " point " << p + 1;
      }
    }
  }
  // Both best figures are at the first point, an end of the grid.
  EXPECT_EQ(document["best"]["KTI1"]["point"].value, 1);
  EXPECT_EQ(document["best"]["KTI1"]["grid_end"].kind, JSON::boolean);
  EXPECT_EQ(document["best"]["KTI1"]["grid_end"].value, 1);
  EXPECT_EQ(document["best"]["TREL"]["point"].value, 1);
  // The sets that may be best: the first point alone.
  for (const char* name : {"KTI1", "TREL"}) {
    const JSON& set = document["best"][name]["maybe_best"];
    ASSERT_EQ(set.items.size(), 1u) << name;
    EXPECT_EQ(set[0].value, 1) << name;
  }
  // The precision block belongs to runs with --precision; a plain run must not have the key at
  // all.
  EXPECT_EQ(document.members.count("precision"), 0u);
  // The seed and the best figures are also reported beside the data.
  EXPECT_NE(result.err.find("зерно 7;"), std::string::npos);
  EXPECT_NE(result.err.find("наибольший KTI1 = 0.9146"), std::string::npos);
}

TEST(HandStudy, TableShowsTheLabelsOfTheResultPages) {
  const RunOutput result = run({"--seed", "7", "--points", "2", "-"}, kHandStudy);
  ASSERT_EQ(result.status, 0) << result.err;
  // Each row shows the value and then its two bounds, equal here because the interval has no
  // width. Only pieces of the table are looked for, not the whole text.
  EXPECT_NE(result.out.find("коэфф. тех.исп. с учетом контроля (KTI1)            0.9146     0.9146     0.9146\n"),
            std::string::npos);
  EXPECT_NE(result.out.find("вероятность планового ТО (MA)                       1.0000     1.0000     1.0000\n"),
            std::string::npos);
  EXPECT_NE(result.out.find("зерно 7, повторений в точке 3, точек 2"), std::string::npos);
  EXPECT_NE(result.out.find("наибольший KTI1 = 0.9146 (95%: 0.9146 .. 0.9146) при периодичности 0.250 "
                            "(точка 1 из 2)\n  внимание: это край сетки"),
            std::string::npos);
  // A figure that rests on nothing that happened, and the sets that may be best.
  EXPECT_NE(result.out.find("коэфф. тех.исп. с учетом контроля (KTI1)        нет оценки нет оценки нет оценки\n"),
            std::string::npos);
  // 4 / 0.82 = 4.878 is shown as 4.9 in the table, while the csv and json keep the digits the
  // tests above compare.
  EXPECT_NE(result.out.find("за пределами диапазона NN..DS\n"
                            "не отличимы от наилучшего по KTI1 (95%): периодичность 0.250 (точка 1 из 2)\n"
                            "наименьший TREL = 4.9 (95%: 4.9 .. 4.9)"),
            std::string::npos);
  EXPECT_NE(result.out.find("не отличимы от наилучшего по TREL (95%): периодичность 0.250 (точка 1 из 2)\n"),
            std::string::npos);
}

TEST(Options, ReadsEveryOptionInBothForms) {
  std::vector<std::string> faults;
  // Mixes "--name value" with "--name=value" and takes the largest values allowed:
  // 18446744073709551615 is 2 to the 64th less 1, and 1000000000 and 1000 are the upper ends for
  // replications and points.
  const Options o = parse_options({"--seed",
                                   "18446744073709551615",
                                   "--replications=1000000000",
                                   "--points",
                                   "1000",
                                   "--threads=3",
                                   "--format",
                                   "json",
                                   "--plot",
                                   "a.svg",
                                   "--precision=0.05",
                                   "--vary",
                                   "AP=0.5:0.9:5",
                                   "--report",
                                   "r.html",
                                   "--xlsx=w.xlsx",
                                   "--progress",
                                   "--quiet",
                                   "--quiet",
                                   "study.txt"},
                                  faults);
  EXPECT_TRUE(faults.empty());
  EXPECT_EQ(o.seed, 18446744073709551615ULL);
  EXPECT_EQ(o.replications, 1000000000ULL);
  EXPECT_EQ(o.points, 1000);
  EXPECT_EQ(o.threads, 3);
  EXPECT_EQ(o.format, Format::json);
  EXPECT_EQ(o.plot, "a.svg");
  EXPECT_EQ(o.precision, 0.05);
  EXPECT_EQ(o.vary, "AP=0.5:0.9:5");
  EXPECT_EQ(o.report, "r.html");
  EXPECT_EQ(o.xlsx, "w.xlsx");
  EXPECT_TRUE(o.progress);
  // The flag appears twice in the arguments and is accepted, whereas a second --points is refused
  // in the test of bad options.
  EXPECT_TRUE(o.quiet);
  EXPECT_EQ(o.study, "study.txt");
  // The study is the one thing that must be given; "-" alone supplies it, so what is left shows
  // the defaults. The same `faults` goes into each call and must still be empty after it.
  const Options defaults = parse_options({"-"}, faults);
  EXPECT_TRUE(faults.empty());
  EXPECT_FALSE(defaults.seed);
  EXPECT_FALSE(defaults.replications);
  EXPECT_EQ(defaults.points, 6);
  // 0 means that no count was given. It cannot be confused with a count, since --threads 0 is
  // refused.
  EXPECT_EQ(defaults.threads, 0);
  EXPECT_EQ(defaults.format, Format::table);
  EXPECT_FALSE(defaults.precision);
  EXPECT_EQ(defaults.vary, "");
  EXPECT_EQ(defaults.report, "");
  EXPECT_EQ(defaults.xlsx, "");
  EXPECT_FALSE(defaults.progress);
  EXPECT_FALSE(defaults.quiet);
  EXPECT_EQ(defaults.study, "-");
  // After "--" a name that looks like an option is the study file.
  EXPECT_EQ(parse_options({"--", "--seed"}, faults).study, "--seed");
  EXPECT_TRUE(faults.empty());
}

/// Columns of UTF-8 text: one per code point.
std::size_t columns(const std::string& line) {
  std::size_t count = 0;
  // In UTF-8 the bytes after the first of a character have the form 10xxxxxx, which the mask 0xC0
  // picks out as 0x80. A Cyrillic letter takes two bytes and counts once.
  for (const char c : line) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

TEST(Options, EveryBadOptionIsRefusedWithStatusTwoAndTheUsageLine) {
  // One command line and the first line it must put on standard error; the usage line that follows
  // is added in the loop.
  struct CASE {
    std::vector<std::string> args;
    std::string message;
  };
  // Longer than the 40 code points shown. As the name of an option the two dashes count as well,
  // so 38 letters are left before the ellipsis; as a value all 40 are letters.
  const std::string y60(60, 'y');
  const CASE cases[] = {
      // A name within two edits of an option is named.
      {{"--speed", "s"}, "cbmsim-batch: \"--speed\" — неизвестный параметр; возможно, имелось в виду --seed"},
      {{"--replication", "100", "s"},
       "cbmsim-batch: \"--replication\" — неизвестный параметр; возможно, имелось в виду --replications"},
      {{"--plot", "x.png", "s"},
       "cbmsim-batch: --plot: \"x.png\" — имя файла должно оканчиваться на .svg (этот параметр пишет только такой "
       "файл)"},
      {{"--xlsx", "r.csv", "s"},
       "cbmsim-batch: --xlsx: \"r.csv\" — имя файла должно оканчиваться на .xlsx (этот параметр пишет только "
       "такой файл)"},
      {{"-x", "s"}, "cbmsim-batch: \"-x\" — неизвестный параметр"},
      // What the user typed is shown escaped and cut after 40 code points.
      {{"--\x1b[2J", "s"}, "cbmsim-batch: \"--\\x1b[2J\" — неизвестный параметр"},
      {{"--" + y60, "s"}, "cbmsim-batch: \"--" + std::string(38, 'y') + "…\" — неизвестный параметр"},
      {{"s", "--seed"}, "cbmsim-batch: --seed: нет значения"},
      {{"--seed", "-1", "s"}, "cbmsim-batch: --seed: \"-1\" — ожидается целое число от 0 до 18446744073709551615"},
      // Longer than 80 columns, and still one line (broken only on a terminal).
      {{"--seed", "18446744073709551616", "s"},
       "cbmsim-batch: --seed: \"18446744073709551616\" — ожидается целое число от 0 до 18446744073709551615"},
      {{"--seed=4x", "s"}, "cbmsim-batch: --seed: \"4x\" — ожидается целое число от 0 до 18446744073709551615"},
      {{"--seed", y60, "s"},
       "cbmsim-batch: --seed: \"" + std::string(40, 'y') + "…\" — ожидается целое число от 0 до 18446744073709551615"},
      {{"--replications", "0", "s"}, "cbmsim-batch: --replications: \"0\" — ожидается целое число от 1 до 1000000000"},
      {{"--replications", "1000000001", "s"},
       "cbmsim-batch: --replications: \"1000000001\" — ожидается целое число от 1 до 1000000000"},
      {{"--points", "1", "s"}, "cbmsim-batch: --points: \"1\" — ожидается целое число от 2 до 1000"},
      {{"--points", "1001", "s"}, "cbmsim-batch: --points: \"1001\" — ожидается целое число от 2 до 1000"},
      {{"--threads", "0", "s"}, "cbmsim-batch: --threads: \"0\" — ожидается целое число от 1 до 1024"},
      {{"--format", "xml", "s"}, "cbmsim-batch: --format: \"xml\" — ожидается table, csv, json или summary"},
      {{"--plot=", "s"}, "cbmsim-batch: --plot: пустое имя файла"},
      {{"--report=", "s"}, "cbmsim-batch: --report: пустое имя файла"},
      {{"--xlsx", "", "s"}, "cbmsim-batch: --xlsx: пустое имя файла"},
      {{"--precision", "0", "s"}, "cbmsim-batch: --precision: \"0\" — ожидается число больше 0 и меньше 1"},
      {{"--precision", "1", "s"}, "cbmsim-batch: --precision: \"1\" — ожидается число больше 0 и меньше 1"},
      {{"--precision", "0,1", "s"}, "cbmsim-batch: --precision: \"0,1\" — ожидается число больше 0 и меньше 1"},
      {{"--vary", "AP=0.5:0.9", "s"}, "cbmsim-batch: --vary: \"AP=0.5:0.9\" — ожидается ИМЯ=ОТ:ДО:N (AP=0.5:0.9:5)"},
      {{"--vary", "=0.5:0.9:5", "s"}, "cbmsim-batch: --vary: \"=0.5:0.9:5\" — ожидается ИМЯ=ОТ:ДО:N (AP=0.5:0.9:5)"},
      {{"--vary=AP=0.5:x:5", "s"}, "cbmsim-batch: --vary: \"AP=0.5:x:5\" — ожидается ИМЯ=ОТ:ДО:N (AP=0.5:0.9:5)"},
      {{"--vary=AP=0.5:0.9:5.5", "s"},
       "cbmsim-batch: --vary: \"AP=0.5:0.9:5.5\" — ожидается ИМЯ=ОТ:ДО:N (AP=0.5:0.9:5)"},
      {{"--quiet=1", "s"}, "cbmsim-batch: --quiet: значение не допускается"},
      {{"--points", "3", "--points", "4", "s"}, "cbmsim-batch: --points: параметр задан второй раз"},
      {{"a", "b"}, "cbmsim-batch: \"b\" — лишний аргумент: файл исследования уже указан (\"a\")"},
      {{"a", "b\r"}, "cbmsim-batch: \"b\\x0d\" — лишний аргумент: файл исследования уже указан (\"a\")"},
      {{"--seed", "1"}, "cbmsim-batch: не указан файл исследования"},
  };
  for (const CASE& c : cases) {
    const RunOutput result = run(c.args, kHandStudy);
    EXPECT_EQ(result.status, 2) << c.message;
    // Compared as a whole, so one bad option gives one message and the usage line and nothing
    // more; in particular nothing is said of reading the study "s".
    EXPECT_EQ(result.err, c.message + "\n" + usage() + "\n");
    EXPECT_EQ(result.out, "");
  }
}

TEST(Options, ProgressAndQuietLeaveStandardOutputAsItIs) {
  const std::vector<std::string> plain = {"--seed", "7", "--points", "2", "--format", "csv", "-"};
  const RunOutput reference = run(plain, kHandStudy);
  std::vector<std::string> args = plain;
  args.insert(args.begin(), "--progress");
  const RunOutput progress = run(args, kHandStudy);
  EXPECT_EQ(progress.status, 0) << progress.err;
  EXPECT_EQ(progress.out, reference.out);
  // `args` still holds --progress from the run before, so this run is given both options.
  args.insert(args.begin(), "--quiet");
  const RunOutput quiet = run(args, kHandStudy);
  EXPECT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.out, reference.out);
  // --quiet wins over --progress, and leaves out the summary lines too.
  EXPECT_EQ(quiet.err, "");
  EXPECT_NE(reference.err.find("зерно 7;"), std::string::npos);
}

TEST(StudyFaults, EndTheRunWithStatusTwoBeforeAnythingIsComputed) {
  const RunOutput result = run({"--seed", "1", "-"}, "VV = 7\nMM = 3\n");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  // Both faults come out of one run: reading goes on after the first. The text is compared only as
  // the start of the message, because the lines for the other missing entries follow. Faults
  // inside a study carry its name and line in place of the program's name, and no usage line.
  EXPECT_EQ(result.err.rfind("<stdin>:1: VV: \"7\" — вне допустимого диапазона: допускается целое число от 1 до 4\n"
                             "<stdin>: NN: нет записи; она обязательна\n",
                             0),
            0u)
      << result.err;
  // The seed is reported with the results, so its absence shows that the run ended before them.
  EXPECT_EQ(result.err.find("зерно"), std::string::npos);

  const RunOutput missing = run({"/nonexistent/study.txt"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "cbmsim-batch: /nonexistent/study.txt: не удается прочитать файл исследования\n");
  // On some systems a directory can be opened and fails only when it is read; the user must get
  // the same message as for a missing file.
  const RunOutput directory = run({"/"});
  EXPECT_EQ(directory.status, 2);
  EXPECT_EQ(directory.err, "cbmsim-batch: /: не удается прочитать файл исследования\n");

  // Status 2 and not 1: the output files are opened before the computation, so a path that cannot
  // be opened costs no computing time.
  const RunOutput plot = run({"--plot", "/nonexistent/dir/p.svg", "-"}, kHandStudy);
  EXPECT_EQ(plot.status, 2);
  EXPECT_EQ(plot.out, "");
  EXPECT_EQ(plot.err, "cbmsim-batch: --plot: /nonexistent/dir/p.svg: не удается открыть файл для записи\n");
}

TEST(Options, HelpAndVersion) {
  const RunOutput help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind(usage(), 0), 0u);
  EXPECT_EQ(help.out, help_text());
  // A terminal of 80 columns and 25 lines shows it whole.
  std::vector<std::string> lines = split(help.out, '\n');
  // The help ends with a line end, which split turns into an empty last field; it is removed so
  // that the count below is of real lines.
  ASSERT_EQ(lines.back(), "");
  lines.pop_back();
  EXPECT_LE(lines.size(), 25u);
  for (const std::string& line : lines) EXPECT_LE(columns(line), 80u) << line;
  for (const char* name : {"--seed N", "--replications N", "--points N", "--threads N", "--format ФОРМАТ",
                           "--plot ФАЙЛ.svg", "--precision R", "--vary ИМЯ=ОТ:ДО:N", "--report ФАЙЛ.html",
                           "--xlsx ФАЙЛ.xlsx", "--progress", "--quiet", "-h, --help", "--version"}) {
    // The line end and two blanks in front and the blank behind pin the name to the start of an
    // option's line, so a mention in running text does not count, nor does a longer name that
    // begins the same way.
    EXPECT_NE(help.out.find(std::string("\n  ") + name + " "), std::string::npos) << name;
  }
  // The ranges of the help are those the parser applies.
  EXPECT_NE(help.out.find("от 1 до 1000000000"), std::string::npos);
  EXPECT_NE(help.out.find("от 2 до 1000"), std::string::npos);
  EXPECT_NE(help.out.find("больше 0 и меньше 1"), std::string::npos);
  const RunOutput version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("cbmsim-batch ", 0), 0u);
}

/// examples/variant1-normal.study without its comments: the best periodicity
/// moves from the last point to the third as AP goes from 0.6 to 0.9.
const char kVariant1[] =
    "VV = 1\nMM = 1000\nNN = 0.05\nDS = 0.3\nNK = 0.2\nZZZZ = 1\nAP = 0.9\nTKON = 0.01\nTMN = 0.05\n"
    "TVOS = 0.2\nTRKON = 1\nTRTO = 2\nTRREM = 10\nZAW = 0.3\n";

/// examples/variant3-weibull.study without its comments.
const char kVariant3[] =
    "VV = 3\nMM = 1000\nNN = 0.05\nDS = 0.3\nNK = 0.3\nZZZZ = 3\nLOMA = 0.9\nAP = 0.9\nTKON = 0.01\n"
    "TMN = 0.05\nTVOS = 0.2\nTRKON = 1\nTRTO = 2\nTRREM = 10\nAP1 = 0.6\nUM = 2\nZAW = 0.3\n";

/// The study text with the line of one entry replaced by NAME = value (or
/// added when the text has none; removed when value is empty).
std::string with_entry(const std::string& study, const std::string& name, const std::string& value) {
  std::string text;
  bool found = false;
  for (const std::string& line : split(study, '\n')) {
    // Drops the empty rest after the last line end, which would otherwise come back as a blank
    // line in the study.
    if (line.empty()) continue;
    // The " = " is part of the match, so replacing AP leaves the line of AP1 alone.
    if (line.rfind(name + " = ", 0) == 0) {
      found = true;
      if (!value.empty()) text += name + " = " + value + "\n";
    } else {
      text += line + "\n";
    }
  }
  if (!found && !value.empty()) text += name + " = " + value + "\n";
  return text;
}

/// The lines of a text, without the empty rest after the last line end.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines = split(text, '\n');
  // Removes one empty field only; a blank line inside the output, or a second one at its end,
  // stays and is seen by the size checks.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

TEST(Vary, EachSliceIsThePlainRunWithThatValueWrittenInTheStudyFile) {
  struct CASE {
    std::string study;
    std::string option;
    std::string name;
    std::vector<std::string> values;  ///< as the study file would have them
  };
  const CASE cases[] = {
      {kVariant1, "AP=0.6:0.9:4", "AP", {"0.6", "0.7", "0.8", "0.9"}},
      // The entry need not be in the file.
      {with_entry(kVariant1, "AP", ""), "AP=0.6:0.9:4", "AP", {"0.6", "0.7", "0.8", "0.9"}},
      {kVariant3, "UM=1:3:3", "UM", {"1", "2", "3"}},
      {kVariant3, "ZAW=0:0.5:3", "ZAW", {"0", "0.25", "0.5"}},
  };
  for (const CASE& c : cases) {
    const std::vector<std::string> common = {"--seed",   "11", "--replications", "5000",
                                             "--points", "3",  "--format",       "csv"};
    std::vector<std::string> args = common;
    // The thread count must stay the last but one argument, because it is changed by position
    // below.
    args.insert(args.end(), {"--vary", c.option, "--threads", "1", "-"});
    const RunOutput varied = run(args, c.study);
    ASSERT_EQ(varied.status, 0) << c.option << ": " << varied.err;
    // Index size - 2 is the value after --threads, just before the "-". The same command then runs
    // on 3 threads and must give the same bytes.
    args[args.size() - 2] = "3";
    EXPECT_EQ(run(args, c.study).out, varied.out) << c.option << ": 1 and 3 threads";
    const std::vector<std::string> rows = lines_of(varied.out);
    // One header for the whole output and three points for each value: four values of AP give 13
    // lines.
    ASSERT_EQ(rows.size(), 1 + 3 * c.values.size()) << c.option;
    for (std::size_t j = 0; j < c.values.size(); ++j) {
      std::vector<std::string> plain_args = common;
      plain_args.push_back("-");
      const RunOutput plain = run(plain_args, with_entry(c.study, c.name, c.values[j]));
      ASSERT_EQ(plain.status, 0) << plain.err;
      const std::vector<std::string> expected = lines_of(plain.out);
      ASSERT_EQ(expected.size(), 4u);
      // The varied entry is put in front as a column of its own; the rest of the header is that of
      // a plain run.
      EXPECT_EQ(rows[0], c.name + "," + expected[0]);
      for (std::size_t p = 1; p <= 3; ++p) {
        // Row j * 3 + p is point p of value j: for the second value and point 2 that is row 5. The
        // rows are compared as text, so a slice must use the same random numbers as the plain run
        // and the value must be the very number that the study file gives: 0.7, with no rounding
        // left over from the steps between 0.6 and 0.9.
        EXPECT_EQ(rows[j * 3 + p], c.values[j] + "," + expected[p]) << c.option << " value " << c.values[j];
      }
    }
  }
}

TEST(Vary, WholeStudyLineNamesThePairWithTheBestFigure) {
  const RunOutput result =
      run({"--seed", "1", "--vary", "AP=0.6:0.9:4", "--format", "csv", "--replications", "4000", "-"}, kVariant1);
  ASSERT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> rows = lines_of(result.out);
  const std::vector<std::string> header = split(rows[0], ',');
  // Columns are found by name, since the varied entry shifts them by one. A name that is not in
  // the header gives the header's size, an index beyond the row.
  auto column = [&](const std::string& name) {
    return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
  };
  // The best of every slice, and of all of them, from the csv.
  std::vector<std::string> best_HT_of_slice(4);
  // -1 lies below any KTI1 and HUGE_VAL above any finite TREL, so the first row replaces both.
  std::vector<double> best_of_slice(4, -1);
  std::string best_AP, best_HT, low_AP, low_HT;
  double best = -1, low = HUGE_VAL;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const std::vector<std::string> row = split(rows[r], ',');
    const double KTI1 = number(row[column("KTI1")]);
    const double TREL = number(row[column("TREL")]);
    // Six points is the default, so rows 1 to 6 belong to slice 0 and row 7 begins slice 1.
    const std::size_t s = (r - 1) / 6;
    if (KTI1 > best_of_slice[s]) best_of_slice[s] = KTI1, best_HT_of_slice[s] = row[column("HT")];
    // The comparison is strict, so of equal figures the first in the order of the csv is kept.
    if (KTI1 > best) best = KTI1, best_AP = row[0], best_HT = row[column("HT")];
    if (TREL < low) low = TREL, low_AP = row[0], low_HT = row[column("HT")];
  }
  // The best periodicity moves with AP, so the pair is not found on one axis alone.
  EXPECT_NE(best_HT_of_slice.front(), best_HT_of_slice.back());
  // Figures with the decimals of their intervals (four of KTI1 here, one
  // or two of TREL), periodicities with the grid's three.
  auto shown = [](const std::string& HT) { return format_real(number(HT), 0, 3); };
  // The number between the given text and the next blank on standard error. When the text is
  // missing the result is NaN, which lies near nothing, so the comparison fails and prints the
  // messages.
  auto figure_after = [&](const std::string& text) {
    const std::size_t at = result.err.find(text);
    return at == std::string::npos
               ? NAN
               : number(result.err.substr(at + text.size(), result.err.find(' ', at + text.size()) - at - text.size()));
  };
  // Half a unit of the fourth decimal, the most that rounding the figure for display can move it.
  EXPECT_NEAR(figure_after("по всему исследованию наибольший KTI1 = "), best, 0.5e-4) << result.err;
  EXPECT_NE(result.err.find("при AP = " + best_AP + " и периодичности " + shown(best_HT)), std::string::npos)
      << result.err;
  // TREL is shown with one decimal at the least, so the tolerance is half of 0.1.
  EXPECT_NEAR(figure_after("по всему исследованию наименьший TREL = "), low, 0.05) << result.err;
  EXPECT_NE(result.err.find("при AP = " + low_AP + " и периодичности " + shown(low_HT)), std::string::npos);
  // The same pair in json, with the warnings' flags.
  const RunOutput json =
      run({"--seed", "1", "--vary", "AP=0.6:0.9:4", "--format", "json", "--replications", "4000", "-"}, kVariant1);
  ASSERT_EQ(json.status, 0) << json.err;
  const JSON document = JsonReader(json.out).document();
  EXPECT_EQ(document["vary"]["name"].text, "AP");
  ASSERT_EQ(document["vary"]["values"].items.size(), 4u);
  EXPECT_EQ(document["vary"]["values"][1].value, 0.7);
  ASSERT_EQ(document["slices"].items.size(), 4u);
  EXPECT_EQ(document["slices"][2]["AP"].value, 0.8);
  EXPECT_EQ(document["slices"][2]["points"].items.size(), 6u);
  // With --vary the points sit inside their slices; the top level must not have a list that could
  // be taken for a plain run's.
  EXPECT_EQ(document.members.count("points"), 0u);
  const JSON& overall = document["overall"]["KTI1"];
  EXPECT_EQ(overall["AP"].value, number(best_AP));
  EXPECT_EQ(overall["HT"].value, number(best_HT));
  // The flag says that the best value is the first or last of those tried, so the true best may
  // lie outside them. The boolean is read as 1 or 0 and compared with the same question asked of
  // the csv.
  EXPECT_EQ(overall["value_end"].value, best_AP == "0.6" || best_AP == "0.9");
  // The table: one block per value, the whole study last.
  const RunOutput table = run({"--seed", "1", "--vary", "AP=0.6:0.9:4", "--replications", "4000", "-"}, kVariant1);
  for (const char* heading :
       {"\n======== AP = 0.6 (значение 1 из 4) ========\n", "\n======== AP = 0.9 (значение 4 из 4) ========\n"}) {
    EXPECT_NE(table.out.find(heading), std::string::npos) << heading;
  }
  EXPECT_NE(table.out.find("\nпо всему исследованию наибольший KTI1 = "), std::string::npos);
  // The throughput counts every cycle of every slice.
  EXPECT_NE(result.err.find("зерно 1; 96000 повторений за"), std::string::npos) << result.err;
}

TEST(NotEstimated, OneFailureGivesTheValueOfTOTWithoutBounds) {
  // Seed 11 leaves exactly one failure in the 12 cycles at periodicity 0.2.
  const std::string study = with_entry(kVariant1, "DS", "0.2");
  const std::vector<std::string> args = {"--seed", "11", "--points", "2", "--replications", "12"};
  std::vector<std::string> csv_args = args, json_args = args;
  csv_args.insert(csv_args.end(), {"--format", "csv", "-"});
  json_args.insert(json_args.end(), {"--format", "json", "-"});
  const RunOutput csv = run(csv_args, study);
  ASSERT_EQ(csv.status, 0) << csv.err;
  const std::vector<std::string> rows = lines_of(csv.out);
  ASSERT_EQ(rows.size(), 3u);
  const std::vector<std::string> header = split(rows[0], ',');
  std::map<std::string, std::string> field;
  const std::vector<std::string> row = split(rows[2], ',');
  for (std::size_t i = 0; i < header.size(); ++i) field[header[i]] = row[i];
  EXPECT_EQ(field["RE"], "0.08333333333333333");  // 1 / 12
  // One failure is enough for a mean but says nothing of the spread, so the value is there and
  // both bounds are empty. The json below must make the same difference with a number and two
  // nulls.
  EXPECT_NE(field["TOT"], "");
  EXPECT_EQ(field["TOT_lo"], "");
  EXPECT_EQ(field["TOT_hi"], "");
  const JSON document = JsonReader(run(json_args, study).out).document();
  const JSON& point = document["points"][1];
  EXPECT_EQ(point["TOT"].kind, JSON::number);
  EXPECT_EQ(point["TOT_lo"].kind, JSON::null);
  EXPECT_EQ(point["TOT_hi"].kind, JSON::null);
}

TEST(Vary, RefusedWithStatusTwoBeforeAnythingIsComputed) {
  struct CASE {
    std::string study;
    std::string option;
    std::string message;
  };
  // The values are spread evenly from the first to the last and each is judged: ZAW=0.5:1:3 gives
  // 0.5, 0.75 and 1, and the 1 is refused; UM=1:2:3 gives 1, 1.5 and 2, and the 1.5 is not whole.
  // Only the last case breaks the form of the option itself, and only there does the usage line
  // follow.
  const CASE cases[] = {
      {kVariant1, "ZAW=0.5:1:3",
       "cbmsim-batch: --vary: ZAW = 1 — вне допустимого диапазона: допускается число не меньше 0 и меньше 1\n"},
      {kVariant1, "TVOS=0:0.2:2",
       "cbmsim-batch: --vary: TVOS = 0 — вне допустимого диапазона: допускается число от 0.000001 до 1000\n"},
      // Judged with the other entries known: law 3 needs NK > 0.
      {kVariant3, "NK=0:0.3:4",
       "cbmsim-batch: --vary: NK = 0 — при законе Вейбулла (ZZZZ = 3) допускается число больше 0 и не больше 2\n"},
      {kVariant1, "AP1=0.5:0.6:2",
       "cbmsim-batch: --vary: AP1 — запись не используется в этом исследовании (только при VV = 3 или 4)\n"},
      {kVariant1, "LOMA=1:2:2",
       "cbmsim-batch: --vary: LOMA — запись не используется в этом исследовании (только при ZZZZ = 3)\n"},
      {kVariant3, "UM=1:2:3",
       "cbmsim-batch: --vary: UM = 1.5 — не целое число: значения целой записи должны быть целыми\n"},
      {kVariant3, "UM=0:2:3",
       "cbmsim-batch: --vary: UM = 0 — вне допустимого диапазона: допускается целое число от 1 до 32767\n"},
      {kVariant1, "AP=0.6:0.9:1", "cbmsim-batch: --vary: \"1\" — ожидается число значений от 2 до 100\n"},
      {kVariant1, "AP=0.6:0.9:101", "cbmsim-batch: --vary: \"101\" — ожидается число значений от 2 до 100\n"},
      {kVariant1, "MM=1:2:2",
       "cbmsim-batch: --vary: MM — эту запись менять нельзя; допускаются NK, LOMA, AP, TKON, TMN, TVOS, TRKON, "
       "TRTO, TRREM, AP1, UM, ZAW\n"},
      {kVariant1, "XX=1:2:2",
       "cbmsim-batch: --vary: \"XX\" — неизвестная запись; допускаются NK, LOMA, AP, TKON, TMN, TVOS, TRKON, TRTO, "
       "TRREM, AP1, UM, ZAW\n"},
      {kVariant1, "AP=0.6:0.9",
       "cbmsim-batch: --vary: \"AP=0.6:0.9\" — ожидается ИМЯ=ОТ:ДО:N (AP=0.5:0.9:5)\n" + usage() + "\n"},
  };
  for (const CASE& c : cases) {
    const RunOutput result = run({"--seed", "1", "--vary", c.option, "-"}, c.study);
    EXPECT_EQ(result.status, 2) << c.option;
    EXPECT_EQ(result.out, "") << c.option;
    EXPECT_EQ(result.err, c.message) << c.option;
  }
  // Given twice.
  const RunOutput twice = run({"--vary", "AP=0.6:0.9:4", "--vary", "AP=0.6:0.9:4", "-"}, kVariant1);
  EXPECT_EQ(twice.status, 2);
  EXPECT_EQ(twice.err, "cbmsim-batch: --vary: параметр задан второй раз\n" + usage() + "\n");
}

/// The replications per point a precision run ended with, from its line on standard error.
std::uint64_t final_count(const std::string& err) {
  const std::string marker = "повторений в точке ";
  const std::size_t at = err.find(marker);
  EXPECT_NE(at, std::string::npos) << err;
  // EXPECT_NE does not end the function, so the return keeps npos out of the arithmetic below.
  if (at == std::string::npos) return 0;
  // std::stoull stops at the first character that is not a digit, so whatever follows the count on
  // its line does no harm.
  return static_cast<std::uint64_t>(std::stoull(err.substr(at + marker.size())));
}

TEST(Precision, EqualsThePlainRunWithItsFinalCount) {
  // 0.006 takes rounds of 4096, 8192, 16384 and 32768 replications here.
  const std::vector<std::string> args = {"--seed", "3", "--points", "3", "--precision", "0.006", "--format", "csv"};
  // The same run on one thread and on three: when to stop must depend on the figures alone, not on
  // how the tasks were shared out.
  std::vector<std::string> one = args, three = args;
  one.insert(one.end(), {"--threads", "1", "-"});
  three.insert(three.end(), {"--threads", "3", "-"});
  const RunOutput precise = run(one, kVariant1);
  ASSERT_EQ(precise.status, 0) << precise.err;
  EXPECT_NE(precise.err.find("cbmsim-batch: точность 0.006: достигнута, повторений в точке "), std::string::npos)
      << precise.err;
  // The study has MM = 1000 and no --replications is given, yet the rounds go far beyond it: with
  // --precision, MM does not limit the count.
  const std::uint64_t count = final_count(precise.err);
  // More than 8192 means that at least two rounds missed the target and were extended, which is
  // the case worth comparing with a plain run.
  EXPECT_GT(count, 2 * 4096u);
  // A power of two has a single bit set, and taking 1 from it sets the bits below instead, so the
  // two have none in common: 32768 & 32767 is 0.
  EXPECT_EQ(count & (count - 1), 0u) << "a whole round: 4096 doubled";
  EXPECT_EQ(run(three, kVariant1).out, precise.out);
  const RunOutput plain =
      run({"--seed", "3", "--points", "3", "--replications", std::to_string(count), "--format", "csv", "-"}, kVariant1);
  // The rounds must add up to exactly the replications that a plain run of that count makes. Equal
  // text also means that a precision run leaves no mark of its own in the csv.
  EXPECT_EQ(plain.out, precise.out);

  // The cap: --replications, reached without the target.
  const RunOutput capped =
      run({"--seed", "3", "--points", "3", "--precision", "0.0001", "--replications", "5000", "--format", "json", "-"},
          kVariant1);
  // Missing the target is no error: the run ends with status 0 and reports what it has. The cap of
  // 5000 lies between the rounds 4096 and 8192, so the last round is cut short.
  ASSERT_EQ(capped.status, 0) << capped.err;
  EXPECT_NE(capped.err.find("точность 0.0001: не достигнута, повторений в точке 5000\n"), std::string::npos)
      << capped.err;
  const JSON document = JsonReader(capped.out).document();
  EXPECT_EQ(document["precision"]["target"].value, 0.0001);
  EXPECT_EQ(document["precision"]["met"].kind, JSON::boolean);
  EXPECT_EQ(document["precision"]["met"].value, 0);
  EXPECT_EQ(document["precision"]["replications"].value, 5000);
  EXPECT_EQ(document["replications"].value, 5000);
  // The table says it in its header; MM may then be left out.
  const RunOutput table =
      run({"--seed", "3", "--points", "3", "--precision", "0.05", "-"}, with_entry(kVariant1, "MM", ""));
  // The study has no MM here, and the wide target is met in the first round of 4096.
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_NE(table.out.find("\nточность 0.05 (полуширина 95% KTI1 и TREL): достигнута, повторений в точке 4096\n"),
            std::string::npos)
      << table.out;
}

TEST(Interrupt, WritesTheCompletedBlocksAndEndsWithTheSignalsStatus) {
  RunControl hooks;
  // Stops the run as a signal would, but after exactly one block of 4096 replications, so the
  // outcome does not hang on timing.
  hooks.stop_at_block = 1;
  std::istringstream in(kVariant1);
  std::ostringstream out, err;
  const int status = batch_main({"--seed", "5", "--replications", "10000", "--format", "csv", "--threads", "3", "-"},
                                in, out, err, hooks);
  // 128 plus the number of the signal, as shells report it; SIGINT is 2.
  EXPECT_EQ(status, 130);
  EXPECT_NE(err.str().find("cbmsim-batch: прервано: 4096 из 10000 повторений\n"), std::string::npos) << err.str();
  // Every format is the plain run of the count completed and says that the
  // run was interrupted, of how many asked.
  struct Case {
    std::string format;
    std::string plain;        // in the plain run of 4096
    std::string interrupted;  // in its place after the interrupt
  };
  // The line that the table and the summary put after their heading when a run was cut short.
  const std::string line = "прервано: выполнено 4096 из 10000 повторений в точке; оценки по выполненным\n";
  const Case cases[] = {
      {"csv", ",4096,0,", ",4096,1,"},
      {"json", "\"interrupted\": false,\n  \"requested\": 4096,", "\"interrupted\": true,\n  \"requested\": 10000,"},
      {"table", "доверительные интервалы 95%\n", "доверительные интервалы 95%\n" + line},
      {"summary", "интервалы 95%\n", "интервалы 95%\n" + line},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    std::istringstream study(kVariant1);
    std::ostringstream cut, said;
    ASSERT_EQ(batch_main({"--seed", "5", "--replications", "10000", "--format", c.format, "--threads", "3", "-"}, study,
                         cut, said, hooks),
              130);
    // The expected text is built from a plain run of 4096 by changing only the places that must
    // tell of the interrupt, so any other difference in the output fails the comparison.
    std::string expected = run({"--seed", "5", "--replications", "4096", "--format", c.format, "-"}, kVariant1).out;
    std::size_t replaced = 0;
    // The search goes on behind the text just put in. For the table and the summary that text
    // begins with the one searched for, and starting again at the same place would never end.
    for (std::size_t at = expected.find(c.plain); at != std::string::npos;
         at = expected.find(c.plain, at + c.interrupted.size())) {
      expected.replace(at, c.plain.size(), c.interrupted);
      ++replaced;
    }
    // The csv repeats the count in each of its six rows; the other formats say it once. The check
    // also catches a pattern that no longer occurs, which would leave the expected text unchanged.
    EXPECT_EQ(replaced, c.format == "csv" ? 6u : 1u);
    EXPECT_EQ(cut.str(), expected);
  }

  // Stopped before a whole block: nothing to write.
  hooks.stop_at_block = 0;
  std::istringstream again(kVariant1);
  std::ostringstream nothing, why;
  // The status still tells of the signal, although there was no output to write.
  EXPECT_EQ(batch_main({"--seed", "5", "--replications", "10000", "-"}, again, nothing, why, hooks), 130);
  EXPECT_EQ(nothing.str(), "");
  EXPECT_NE(why.str().find("прервано: 0 из 10000 повторений\n"), std::string::npos) << why.str();

  // SIGTERM's number gives 143.
  StudyResult interrupted;
  // A result made by hand and passed straight to finish, because the hook above stops a run only
  // in the manner of SIGINT. SIGTERM is 15, and 128 + 15 = 143.
  interrupted.interrupted = true;
  interrupted.replications = 4096;
  interrupted.requested = 8192;
  std::ostringstream said;
  EXPECT_EQ(finish(interrupted, 15, kExitOk, said), 143);
  EXPECT_EQ(said.str(), "cbmsim-batch: прервано: 4096 из 8192 повторений\n");
  // Without an interrupt the status of the writing passes through unchanged.
  EXPECT_EQ(finish(StudyResult{}, 0, kExitOutput, said), kExitOutput);
}

/// A fresh directory for files a test writes, removed with it.
class TempDir {
 public:
  TempDir() {
    // The directory name comes from googletest's own TempDir, called with its full qualification
    // because this class has the same name. mkdtemp writes over the six X in place, so it needs a
    // buffer that can be changed.
    std::string pattern = ::testing::TempDir() + "cbmsim-cli-XXXXXX";
    path_ = mkdtemp(pattern.data()) ? pattern : "";
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Counts what lies directly in the directory, whatever its name, so a temporary file left beside
  // an output is noticed as well. The braces stand for the end iterator.
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(path_), {}));
  }

 private:
  std::string path_;
};

TEST(OutputPaths, ThePlotMayNotReplaceTheStudyAndAFailedRunLeavesNoFile) {
  const TempDir dir;
  // A study file named as a plot.
  const std::string study = dir.file("v.svg");
  // The name ends in .svg, so the check of the ending lets it pass and only the clash with the
  // study can refuse it.
  std::ofstream(study) << kVariant1;
  const RunOutput same = run({"--seed", "1", "--plot", study, study});
  EXPECT_EQ(same.status, 2);
  EXPECT_EQ(same.out, "");
  EXPECT_EQ(same.err, "cbmsim-batch: --plot: " + study + " — это файл исследования\n");
  std::ifstream kept(study);
  // The refusal must come before anything opens the path for writing, which would have emptied the
  // study.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), kVariant1);

  // A cycle that cannot finish: the exception reaches main, and no plot,
  // whole or half, is left.
  RunControl hooks;
  // Makes the first task fail as a cycle that cannot end would. By then the plot has been opened,
  // so this shows that an exception on its way out also removes what was begun.
  hooks.task_starting = [](std::uint64_t task) {
    if (task == 0) throw std::runtime_error("cycle");
  };
  std::istringstream in(kVariant1);
  std::ostringstream out, err;
  EXPECT_THROW(batch_main({"--seed", "1", "--plot", dir.file("p.svg"), "-"}, in, out, err, hooks), std::runtime_error);
  EXPECT_EQ(dir.entries(), 1u);  // the study alone

  // A plot written whole.
  const RunOutput plotted = run({"--seed", "1", "--replications", "100", "--plot", dir.file("p.svg"), "-"}, kVariant1);
  EXPECT_EQ(plotted.status, 0) << plotted.err;
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.file("p.svg")));
  // The study and the plot: nothing that was used while writing may remain next to them.
  EXPECT_EQ(dir.entries(), 2u);
}

}  // namespace
}  // namespace cbmsim

namespace cbmsim {
namespace {

/// The words a POSIX shell makes of a command line, each ended by a NUL
/// (the shell's own reading, not ours).
std::string words_of(const std::string& line) {
  // printf repeats its format for each argument, so each word comes out followed by a NUL. No
  // argument can contain a NUL, which makes the ends certain even for words with blanks or line
  // ends in them.
  const std::string command = "printf '%s\\0' " + line;
  // popen hands its text to a shell too, so the command is quoted once more: the outer shell
  // undoes this layer and the inner one reads the line under test. The quoting is thus tried at
  // two levels.
  const std::string script = "/bin/sh -c " + shell_quoted(command);
  std::string words;
  FILE* pipe = ::popen(script.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  char buffer[4096];
  // The length is passed along because the output is full of NULs, at which a plain C string would
  // stop.
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) words.append(buffer, got);
  ::pclose(pipe);
  return words;
}

TEST(CommandLine, EveryArgumentReadsBackAsItWasGiven) {
  // The command that reproduces a run is quoted for a shell: each token must
  // come back from /bin/sh as the same bytes, as one word.
  const std::vector<std::string> tokens = {
      "plain.study", "--seed=42", "AP=0.6:0.9:4", "with blank.study", "tab\there",    "it's",        "\"double\"",
      "$HOME",       "`date`",    "*.study",      "a;b&c|d",          "new\nline",    "back\\slash", "исследование 1",
      "~user",       "",          "(x)",          "!event",           "#not-comment", "a{b,c}",      "%percent@at"};
  for (const std::string& token : tokens) {
    // The NUL is made with a count, since the literal "\0" would convert to an empty string. The
    // empty token must give one NUL alone: an empty word, not a missing one.
    EXPECT_EQ(words_of(shell_quoted(token)), token + std::string(1, '\0')) << "token " << token;
  }
  // Together, as the report quotes a whole run.
  std::string line, expected;
  for (const std::string& token : tokens) {
    // Words are set apart by a single blank, so a token whose quoting did not close would swallow
    // the next and change the result.
    line += " " + shell_quoted(token);
    expected += token + std::string(1, '\0');
  }
  EXPECT_EQ(words_of(line), expected);
}

}  // namespace
}  // namespace cbmsim

namespace cbmsim {
namespace {

TEST(Messages, OneLineEachBrokenOnlyForATerminal) {
  const std::string message = fault(std::string(30, 'a') + " — " + std::string(30, 'b') + " " + std::string(30, 'c'));
  EXPECT_EQ(message.find('\n'), std::string::npos);
  std::ostringstream screen;
  {
    // At width 50 the program's name and blank (14), the 30 letters and the dash with its blank
    // make 46 columns, and the next word does not fit. Each further line starts with two blanks,
    // and 2 + 30 + 1 + 30 = 63 is again too wide, so the message takes three lines.
    TerminalLines lines(screen.rdbuf(), 50);
    std::ostream err(&lines);
    err << message << '\n' << std::flush;
    // A line redrawn in place reaches the screen when flushed, unbroken.
    err << '\r' << std::string(60, '#') << std::flush;
    // The carriage return and 60 characters make the last 61. They exceed the width and still must
    // not be broken, as a progress line has to stay on one row to be drawn over.
    EXPECT_EQ(screen.str().substr(screen.str().size() - 61), '\r' + std::string(60, '#'));
    err << '\n';
  }
  EXPECT_EQ(screen.str(), "cbmsim-batch: " + std::string(30, 'a') + " —\n  " + std::string(30, 'b') + "\n  " +
                              std::string(30, 'c') + "\n\r" + std::string(60, '#') + "\n");
}

}  // namespace
}  // namespace cbmsim

namespace cbmsim {
namespace {

/// A study file with the entries of a stalling case.
std::string stall_study(int VV, int ZZZZ, double NK, double ZAW, double HT) {
  // NN and DS are both HT, so each point of the grid has the same periodicity. LOMA, AP1 and UM
  // are written for each variant and law; entries that a study does not use are accepted.
  std::ostringstream text;
  text << "VV = " << VV << "\nMM = 2000\nNN = " << HT << "\nDS = " << HT << "\nNK = " << NK << "\nZZZZ = " << ZZZZ
       << "\nLOMA = 1\nAP = 0.9\nTKON = 0.01\nTMN = 0.05\nTVOS = 0.2\nTRKON = 1\nTRTO = 2\nTRREM = 10\nAP1 = 0.6\n"
       << "UM = 2\nZAW = " << ZAW << "\n";
  return text.str();
}

TEST(Stalls, FiguresThatRestOnTheCountOfInspectionsAreNotEstimatedWhereTheRuleEndedCycles) {
  // Variant 2, Weibull rates, NK 0.3, ZAW 0.5 at 0.15: the model's KO is 369
  // (its last cycles take some 10^5 intervals), the rule ends them at about
  // 25. Under the uniform law with (1 - ZAW)(1 + sqrt 3 NK) < 1 a cycle with
  // a low factor can never leave the residual zone at all.
  const struct {
    int VV, ZZZZ;
    double NK, ZAW, HT;
  } cases[] = {{2, 3, 0.3, 0.5, 0.15}, {4, 4, 0.2, 0.3, 0.15}, {2, 4, 0.2, 0.3, 0.2}};
  // For the last two cases the bound named above is 0.7 times (1 + 1.732 times 0.2), about 0.942
  // and so below 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "VV " << c.VV << ", ZZZZ " << c.ZZZZ);
    const RunOutput result =
        run({"--seed", "3", "--points", "2", "--format", "csv", "-"}, stall_study(c.VV, c.ZZZZ, c.NK, c.ZAW, c.HT));
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> lines = split(result.out, '\n');
    const std::vector<std::string> header = split(lines[0], ',');
    const auto column = [&](std::string_view name) {
      return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
    };
    const std::vector<std::string> row = split(lines[1], ',');
    // Shows first that the rule did end cycles here; without that, the empty fields below would
    // prove nothing about it.
    EXPECT_GT(std::stoll(row[column("stalled")]), 0);
    for (const char* name : {"KO", "KTI1", "TREL", "CIKL", "TRSUM", "TRSKON", "KO_lo", "TREL_hi", "KTI1_diff"}) {
      // The count of inspections enters each of these, directly or through the cost and length of
      // a cycle, and the bounds and differences drawn from them go with them.
      EXPECT_EQ(row[column(name)], "") << name;
    }
    // What does not rest on the count stays.
    for (const char* name : {"MA", "RE", "TBB", "TBE", "KTI", "GOT"}) EXPECT_NE(row[column(name)], "") << name;
    // Both points are named, as they have the same periodicity and so the same trouble.
    EXPECT_NE(result.err.find("cbmsim-batch: в точках 1, 2 (периодичность "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("запас до порога стал меньше точности чисел"), std::string::npos);
  }
}

TEST(Stalls, WithoutADeviationEveryFigureStaysAndNothingIsSaid) {
  // At ZAW 0 every interval draws a new rate, so a cycle whose margin the
  // rule took to the threshold would have ended within a few more steps in
  // the model too: KO stays estimated, nothing is said. Variants 1 and 3
  // have no residual steps, so the rule never acts there.
  for (int VV = 1; VV <= 4; ++VV) {
    for (int ZZZZ = 1; ZZZZ <= 4; ++ZZZZ) {
      SCOPED_TRACE(::testing::Message() << "VV " << VV << ", ZZZZ " << ZZZZ);
      const RunOutput result =
          run({"--seed", "3", "--points", "2", "--format", "csv", "-"}, stall_study(VV, ZZZZ, 0.3, 0, 0.15));
      ASSERT_EQ(result.status, 0) << result.err;
      const std::vector<std::string> lines = split(result.out, '\n');
      // Skips the header and the empty field that split gives after the last line end.
      for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::vector<std::string> row = split(lines[i], ',');
        EXPECT_NE(row[2], "");  // KO
        // The count is checked only where the rule cannot act. Variants 2 and 4 may have stalled
        // cycles, and the test allows them as long as KO is still given.
        if (VV == 1 || VV == 3) {
          EXPECT_EQ(row.back(), "0");
        }
      }
      // Part of the warning that the test above looks for; at ZAW 0 it must not appear, whatever
      // the count in the last column.
      EXPECT_EQ(result.err.find("точности чисел"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace cbmsim
