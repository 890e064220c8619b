/*
 * Checks the two steps from a list's text to the run's points. The first test feeds texts to the
 * parser alone, where only form and count matter. The second passes numbers straight to the check
 * against sample studies, and compares the messages word for word.
 */
#include "batch/cli/periodicities.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/testing/sample_studies.hpp"

namespace cbmsim {
namespace {

TEST(Periodicities, AListOfRealsSeparatedByCommas) {
  struct CASE {
    std::string text;
    std::optional<std::vector<double>> values;
  };
  std::string thousand = "0.1", more;
  // Starts at 1 because the text already holds one value: 999 more make exactly kMaxListed, and
  // `more` goes one past it.
  for (int i = 1; i < 1000; ++i) thousand += ",0.1";
  more = thousand + ",0.1";
  // A comma only separates, so "0,1" is the two values 0 and 1, not a decimal fraction.
  const CASE cases[] = {
      {"0.05,0.1,0.2", std::vector<double>{0.05, 0.1, 0.2}},
      {"0.3,.1,1E-3", std::vector<double>{0.3, 0.1, 0.001}},
      {"0.1", std::vector<double>{0.1}},
      {"-0.1", std::vector<double>{-0.1}},  // the ranges are the study's to judge
      {thousand, std::vector<double>(1000, 0.1)},
      {more, std::nullopt},
      {"", std::nullopt},
      {",0.1", std::nullopt},
      {"0.1,", std::nullopt},
      {"0.1,,0.2", std::nullopt},
      {"0.1;0.2", std::nullopt},
      {"0.1, 0.2", std::nullopt},
      {"0,1", std::vector<double>{0, 1}},
  };
  // The long lists run to about 4000 characters, so a failure shows just the start.
  for (const CASE& c : cases) EXPECT_EQ(parse_periodicities(c.text), c.values) << c.text.substr(0, 20);
}

TEST(Periodicities, EachCheckedAsNNAndDSInEverySlice) {
  // Variant 3 divides the periodicity by UM: 0.0003 reduced by 2 is
  // allowed, by 4 it is not, so the second slice refuses it.
  const STUDY variant3 = example_study("variant3-weibull.study");
  STUDY by_four = variant3;
  by_four.UM = 4;
  std::vector<std::string> faults;
  EXPECT_EQ(listed_periodicities("--periodicities", {0.3, 0.1}, {}, std::nullopt, {variant3, by_four}, faults),
            (std::vector<double>{0.3, 0.1}));
  EXPECT_TRUE(faults.empty());
  listed_periodicities("--periodicities", {0.1, 0.0003, 2000}, {}, std::nullopt, {variant3, by_four}, faults);
  // 0.0003 / 4 = 0.000075 falls below 0.0001 in the second slice; 2000 is refused by the first
  // slice, which ends its check, so it adds one line, not two. ASSERT, because the lines below
  // index `faults`.
  ASSERT_EQ(faults.size(), 2u);
  EXPECT_EQ(faults[0], "cbmsim-batch: --periodicities: 0.0003 — с UM = 4 уменьшенная периодичность меньше 0.0001");
  EXPECT_EQ(faults[1],
            "cbmsim-batch: --periodicities: 2000 — вне допустимого диапазона: допускается число от 0.0001 до 1000");
  // Hours divided by the mean life, in the order given.
  faults.clear();
  // 2000 / 8000 = 0.25 and 400 / 8000 = 0.05; the larger stays first, as nothing is sorted.
  EXPECT_EQ(listed_periodicities("--periodicities-hours", {}, {2000, 400}, 8000.0, {variant3}, faults),
            (std::vector<double>{0.25, 0.05}));
  EXPECT_TRUE(faults.empty());
}

}  // namespace
}  // namespace cbmsim
