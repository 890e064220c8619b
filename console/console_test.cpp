/*
 * Pins the behaviour of the dialog console: how it reads typed numbers and how it tracks the
 * cursor on an 80-column screen. The tests drive a Console over string streams, so the typed text
 * is fixed and what is written can be compared exactly. Input and output share state: a read
 * flushes pending output first, and a line end consumed from the input returns the column to 0.
 * READINT and READREAL leave the rest of their line unread, so SKIPLINE is what moves on to the
 * next one.
 */
#include "console/console.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

namespace cbmsim {
namespace {

// ---------------------------------------------------------------------------
// READINT, READREAL and SKIPLINE on an input stream.

struct Screen {
  explicit Screen(const std::string& input, bool terminal = false) : in(input), console(in, out, terminal) {}
  std::istringstream in;
  std::ostringstream out;
  // Members are initialised in declaration order, so both streams must stay declared before the
  // console constructed from them.
  Console console;
};

TEST(ReadNumbers, SkipBlanksTabsAndEmptyLines) {
  Screen s(" \t\n\n   \r\n\t 12\t34\n-7 x\n");
  std::int16_t a = 0;
  std::int16_t b = 0;
  ReadResult r = s.console.READINT(a);
  EXPECT_EQ(r.status, ReadStatus::ok);
  EXPECT_EQ(r.token, "12");
  EXPECT_EQ(a, 12);
  // Without a SKIPLINE the next read takes the next run on the same line.
  r = s.console.READINT(b);
  EXPECT_EQ(r.status, ReadStatus::ok);
  EXPECT_EQ(b, 34);
  double x = 0;
  // The line end after 34 counts as a blank, so this read crosses it without a SKIPLINE.
  r = s.console.READREAL(x);
  EXPECT_EQ(r.status, ReadStatus::ok);
  EXPECT_EQ(x, -7.0);
  EXPECT_TRUE(s.console.SKIPLINE());  // discards " x\n"
  r = s.console.READREAL(x);
  EXPECT_EQ(r.status, ReadStatus::end_of_input);
  EXPECT_EQ(r.token, "");
  EXPECT_EQ(s.out.str(), "");  // the console echoes nothing
}

// SKIPLINE drops the " 3" left on the first line, so the second read gives 4. It returns true when
// it finds a line end, and false once the input is used up.
TEST(ReadNumbers, OnlyTheFirstNumberOfALineCountsAfterSkipline) {
  Screen s("2 3\n4\n");
  std::int16_t v = 0;
  ASSERT_EQ(s.console.READINT(v).status, ReadStatus::ok);
  EXPECT_EQ(v, 2);
  EXPECT_TRUE(s.console.SKIPLINE());
  ASSERT_EQ(s.console.READINT(v).status, ReadStatus::ok);
  EXPECT_EQ(v, 4);
  EXPECT_TRUE(s.console.SKIPLINE());
  EXPECT_FALSE(s.console.SKIPLINE());
}

// The CR must not end up in the token: parse_int and parse_real refuse "3\r" as malformed.
TEST(ReadNumbers, CrlfLinesReadLikeLf) {
  Screen s("3\r\n0.5\r\n");
  std::int16_t v = 0;
  double x = 0;
  EXPECT_EQ(s.console.READINT(v).token, "3");
  EXPECT_TRUE(s.console.SKIPLINE());
  ReadResult r = s.console.READREAL(x);
  EXPECT_EQ(r.status, ReadStatus::ok);
  EXPECT_EQ(r.token, "0.5");
  EXPECT_EQ(x, 0.5);
  EXPECT_TRUE(s.console.SKIPLINE());
  EXPECT_EQ(s.console.READREAL(x).status, ReadStatus::end_of_input);
}

// The comma does not end a token, so "0,5" is reported whole. The targets start at 9 to show that
// a failed read leaves them alone.
TEST(ReadNumbers, MalformedTokenIsQuotedAndTargetKept) {
  Screen s("0,5 rest\n1.5\n");
  double x = 9.0;
  ReadResult r = s.console.READREAL(x);
  EXPECT_EQ(r.status, ReadStatus::malformed);
  EXPECT_EQ(r.token, "0,5");
  EXPECT_EQ(x, 9.0);
  EXPECT_TRUE(s.console.SKIPLINE());
  std::int16_t v = 9;
  r = s.console.READINT(v);
  EXPECT_EQ(r.status, ReadStatus::malformed);
  EXPECT_EQ(r.token, "1.5");
  EXPECT_EQ(v, 9);
}

// The first token counts as 32 zeros, so the value is 0 and not 17. The second, a 1 and 31 zeros,
// is 10^31 and out of range. The third counts 31 zeros and the 7, and drops the x that would have
// made it malformed.
TEST(ReadNumbers, OnlyTheFirst32CharactersOfAnIntegerCount) {
  const std::string zeros32(32, '0');
  // A 33rd character is consumed and ignored, whatever it is.
  Screen s(zeros32 + "17x\n" + "1" + std::string(31, '0') + "\n" + std::string(31, '0') + "7x\n");
  std::int16_t v = 5;
  ReadResult r = s.console.READINT(v);
  EXPECT_EQ(r.status, ReadStatus::ok);
  EXPECT_EQ(r.token, zeros32);
  EXPECT_EQ(v, 0);
  EXPECT_TRUE(s.console.SKIPLINE());
  r = s.console.READINT(v);
  EXPECT_EQ(r.status, ReadStatus::out_of_range);
  EXPECT_EQ(r.token.size(), 32u);
  EXPECT_TRUE(s.console.SKIPLINE());
  r = s.console.READINT(v);
  EXPECT_EQ(r.status, ReadStatus::ok);
  EXPECT_EQ(v, 7);
}

// 63 zeros and the 1 fill the 64 counted characters, so "abc" is dropped and the value is 1. In
// the second token the cut falls before "e-70": the result is 1e63, where the whole text would
// give 1e-7.
TEST(ReadNumbers, OnlyTheFirst64CharactersOfARealCount) {
  Screen s(std::string(63, '0') + "1abc\n" + "1" + std::string(63, '0') + "e-70\n");
  double x = 0;
  ReadResult r = s.console.READREAL(x);
  EXPECT_EQ(r.status, ReadStatus::ok);
  EXPECT_EQ(r.token.size(), 64u);
  EXPECT_EQ(x, 1.0);
  EXPECT_TRUE(s.console.SKIPLINE());
  r = s.console.READREAL(x);
  EXPECT_EQ(r.status, ReadStatus::ok);
  EXPECT_EQ(x, 1e63);
}

// The 32 kept nines are still far above 32767, so cutting the token does not hide the overflow.
// The first SKIPLINE takes the " 1" left behind.
TEST(ReadNumbers, HugeLineKeepsOnlyTheCountedCharacters) {
  Screen s(std::string(4'000'000, '9') + " 1\n" + std::string(4'000'000, 'z') + "\n5\n");
  std::int16_t v = 0;
  ReadResult r = s.console.READINT(v);
  EXPECT_EQ(r.status, ReadStatus::out_of_range);
  EXPECT_EQ(r.token, std::string(32, '9'));
  EXPECT_TRUE(s.console.SKIPLINE());
  EXPECT_TRUE(s.console.SKIPLINE());  // a whole line of 4 million letters
  ASSERT_EQ(s.console.READINT(v).status, ReadStatus::ok);
  EXPECT_EQ(v, 5);
}

TEST(ReadNumbers, EndOfInput) {
  {
    Screen s("");
    std::int16_t v = 3;
    EXPECT_EQ(s.console.READINT(v).status, ReadStatus::end_of_input);
    EXPECT_EQ(v, 3);
    EXPECT_FALSE(s.console.SKIPLINE());
  }
  {
    Screen s("  \n\t \n   ");
    double x = 3;
    EXPECT_EQ(s.console.READREAL(x).status, ReadStatus::end_of_input);
    EXPECT_EQ(x, 3);
  }
  {
    // A last line without its line end still gives its number; the wait
    // that follows finds the end of the input.
    Screen s("42");
    std::int16_t v = 0;
    EXPECT_EQ(s.console.READINT(v).status, ReadStatus::ok);
    EXPECT_EQ(v, 42);
    EXPECT_FALSE(s.console.SKIPLINE());
    EXPECT_EQ(s.console.READINT(v).status, ReadStatus::end_of_input);
  }
}

TEST(ReadNumbers, SkiplineAtTheStartOfALineDiscardsAWholeLine) {
  Screen s("\nanything at all\n8\ntail");
  std::int16_t v = 0;
  EXPECT_TRUE(s.console.SKIPLINE());  // Enter alone
  EXPECT_TRUE(s.console.SKIPLINE());  // a typed line
  ASSERT_EQ(s.console.READINT(v).status, ReadStatus::ok);
  EXPECT_EQ(v, 8);
  EXPECT_TRUE(s.console.SKIPLINE());
  EXPECT_FALSE(s.console.SKIPLINE());  // "tail" has no line end
}

// An output buffer that counts how often it is flushed.
class CountingBuffer : public std::stringbuf {
 public:
  int syncs = 0;

 protected:
  // std::ostream::flush reaches this override through pubsync, so the counter sees every flush of
  // the stream.
  int sync() override {
    ++syncs;
    return std::stringbuf::sync();
  }
};

// Each read and each SKIPLINE must flush exactly once, so that a prompt is visible before the
// program waits for an answer.
TEST(ConsoleOutput, FlushedBeforeEveryRead) {
  CountingBuffer buffer;
  std::ostream out(&buffer);
  std::istringstream in("1\n2\n");
  Console console(in, out, false);
  std::int16_t v = 0;
  double x = 0;
  console.WRITETEXT("a");
  console.READINT(v);
  EXPECT_EQ(buffer.syncs, 1);
  console.SKIPLINE();
  EXPECT_EQ(buffer.syncs, 2);
  console.READREAL(x);
  EXPECT_EQ(buffer.syncs, 3);
  console.flush();
  EXPECT_EQ(buffer.syncs, 4);
  EXPECT_EQ(buffer.str(), "a");
}

// ---------------------------------------------------------------------------
// The 80-column screen.

// 38 characters, 76 bytes in UTF-8.
constexpr const char* kLabel = "относит.периодичность контроля        ";

TEST(ConsoleScreen, ColumnsCountCharactersNotBytes) {
  Screen s("");
  s.console.WRITETEXT(kLabel);
  EXPECT_EQ(s.console.column(), 38);
  s.console.WRITETEXT("");
  EXPECT_EQ(s.console.column(), 38);
  s.console.ENDLINE();
  EXPECT_EQ(s.console.column(), 0);
  EXPECT_EQ(s.out.str(), std::string(kLabel) + "\n");
}

// 38 label columns and 42 more make 80, and the line end is written at once, not when the next
// character comes. Of the 81 y, 80 fill a line; the last one and 79 z fill the next.
TEST(ConsoleScreen, WrapsRightAfterColumn80) {
  Screen s("");
  s.console.WRITETEXT(kLabel);
  s.console.WRITETEXT(std::string(42, 'x'));
  EXPECT_EQ(s.out.str(), std::string(kLabel) + std::string(42, 'x') + "\n");
  EXPECT_EQ(s.console.column(), 0);

  // One character too many: it goes to column 1 of the next line, and so
  // does everything after it.
  s.console.WRITETEXT(std::string(81, 'y'));
  s.console.WRITETEXT(std::string(79, 'z'));
  EXPECT_EQ(s.out.str(), std::string(kLabel) + std::string(42, 'x') + "\n" + std::string(80, 'y') + "\n" + "y" +
                             std::string(79, 'z') + "\n");
  EXPECT_EQ(s.console.column(), 0);
}

// The ж takes column 80 with two bytes, so the wrap must wait for the second; a line end between
// them would break the UTF-8.
TEST(ConsoleScreen, WrapFollowsAWholeMultibyteCharacter) {
  Screen s("");
  s.console.WRITETEXT(std::string(79, '-') + "жё");
  EXPECT_EQ(s.out.str(), std::string(79, '-') + "ж\nё");
  EXPECT_EQ(s.console.column(), 1);
}

TEST(ConsoleScreen, RuleOfEightyWritecharsAndCells) {
  Screen s("");
  for (int j = 1; j <= 80; ++j) s.console.WRITECHAR('*');
  EXPECT_EQ(s.out.str(), std::string(80, '*') + "\n");
  EXPECT_EQ(s.console.column(), 0);

  std::ostringstream expected;
  expected << std::string(80, '*') << "\n" << kLabel;
  s.console.WRITETEXT(kLabel);
  // Six cells of one blank and a 6-column number take 42 columns, which with the label's 38 reach
  // 80 and wrap without an ENDLINE.
  for (int j = 1; j <= 6; ++j) {
    s.console.WRITECHAR(' ');
    s.console.WRITEREAL(0.5, 6, 4);
    expected << " 0.5000";
  }
  expected << "\n";
  EXPECT_EQ(s.out.str(), expected.str());
}

TEST(ConsoleScreen, ConsumedLineEndPutsTheCursorInColumnOne) {
  Screen s("5\n\n 6\n");
  std::int16_t v = 0;
  s.console.WRITETEXT("abc");
  s.console.READINT(v);
  EXPECT_EQ(s.console.column(), 3);  // the "\n" after 5 is still unread
  s.console.SKIPLINE();
  EXPECT_EQ(s.console.column(), 0);
  s.console.WRITETEXT("de");
  s.console.READINT(v);  // skips an empty line
  EXPECT_EQ(v, 6);
  // The line end of the skipped empty line resets the column from 2 to 0, though no SKIPLINE was
  // called.
  EXPECT_EQ(s.console.column(), 0);
}

TEST(ConsoleScreen, ClrscrOnATerminalAndOnAFile) {
  Screen terminal("", true);
  terminal.console.WRITETEXT("abc");
  terminal.console.CLRSCR();
  EXPECT_EQ(terminal.console.column(), 0);
  // Cursor home, then erase the whole display; a file gets a form feed in place of these
  // sequences.
  EXPECT_EQ(terminal.out.str(), "abc\x1b[H\x1b[2J");

  Screen file("", false);
  file.console.WRITETEXT("abc");
  file.console.CLRSCR();
  EXPECT_EQ(file.console.column(), 0);
  EXPECT_EQ(file.out.str(), "abc\f");
}

TEST(ConsoleScreen, WriteintAndWriterealGoThroughTheScreen) {
  Screen s("");
  s.console.WRITETEXT(" удов. состояния =");
  s.console.WRITEINT(2, 3);
  s.console.ENDLINE();
  // "-1.5000" is wider than its field of 6 and is written whole, which leaves the cursor at column
  // 7.
  s.console.WRITEREAL(-1.5, 6, 4);
  EXPECT_EQ(s.out.str(), " удов. состояния =  2\n-1.5000");
  EXPECT_EQ(s.console.column(), 7);
}

}  // namespace
}  // namespace cbmsim
