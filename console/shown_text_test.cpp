/*
 * Checks with literal cases how text is escaped for display, where a long token is cut, and how
 * many columns UTF-8 text takes, the last two counted in code points.
 */
#include "console/shown_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace cbmsim {
namespace {

// A \x escape in a literal takes in all the hex digits that follow it, so the byte 0xff and the
// character 1 must stay two separate literals.
TEST(ShownText, EscapesControlsAndInvalidUtf8AndKeepsCyrillic) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"0.25", "0.25"},
      {"\x1b[2J", "\\x1b[2J"},
      {"a\tb\r", "a\\x09b\\x0d"},
      {"\x7f", "\\x7f"},
      {"\xff"
       "1",
       "\\xff1"},
      {"\xd0", "\\xd0"},                    // a truncated two-byte sequence
      {"\xc0\xaf", "\\xc0\\xaf"},           // an overlong slash
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate
      {"запятая", "запятая"},
      {"a\\b", "a\\\\b"},
  };
  for (const auto& c : cases) EXPECT_EQ(escaped(c.in), c.out) << c.in;
}

TEST(ShownText, CutsLongTokensAfterFortyCodePoints) {
  EXPECT_EQ(shown_token(std::string(40, '7')), std::string(40, '7'));
  EXPECT_EQ(shown_token(std::string(10000000, '7')), std::string(40, '7') + "…");
  // Code points, not bytes: forty Cyrillic letters are eighty bytes.
  std::string cyrillic;
  for (int i = 0; i < 41; ++i) cyrillic += "ж";
  // The 41st letter is over the limit of 40, so the first 80 bytes are kept and the cut is marked.
  EXPECT_EQ(shown_token(cyrillic), cyrillic.substr(0, 80) + "…");
  EXPECT_EQ(shown_token("\x1b"), "\\x1b");
}

TEST(ShownText, ColumnsCountCodePointsNotBytes) {
  const struct {
    std::string_view text;
    std::size_t columns;
  } cases[] = {{"", 0}, {"KTI1", 4}, {"жёлтый", 6}, {"…", 1}, {"95%: 7.2 … 7.3", 14}};
  for (const auto& c : cases) EXPECT_EQ(text_columns(c.text), c.columns) << c.text;
}

}  // namespace
}  // namespace cbmsim
