// The console: an emulated 80-column text screen on an output stream, and the
// keyboard on an input stream. The two streams are passed in, so tests can
// drive the whole program through a std::istringstream and a
// std::ostringstream.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/number_text.hpp"

namespace cbmsim {

/// Width of the emulated screen. The table rows of the result pages are
/// exactly this long and carry no line end: they rely on the wrap.
inline constexpr int kScreenWidth = 80;

/// The outcome of READINT or READREAL: the status and the token as typed
/// (at most its first 32 or 64 characters), so that a refusal can quote it.
struct ReadResult {
  ReadStatus status = ReadStatus::end_of_input;
  std::string token;
};

/// A write to the screen failed (a full disk, a closed descriptor): the run
/// cannot show its results and ends.
class OutputFailure : public std::runtime_error {
 public:
  OutputFailure() : std::runtime_error("не удается записать стандартный вывод") {}
};

/// The console operations. Output is UTF-8; the column count is in code
/// points, and a line end is written right after a character lands in the
/// last column, so the layout is the same on a terminal of any width.
class Console {
 public:
  /// `terminal` tells whether the output stream is a terminal: it decides how
  /// the screen is cleared.
  Console(std::istream& in, std::ostream& out, bool terminal);

  /// Clears the screen: an ANSI home-and-erase on a terminal, a form feed
  /// otherwise (a redirected run keeps its pages apart, with no escape codes).
  void CLRSCR();
  void WRITETEXT(std::string_view text);
  void WRITECHAR(char character);
  void WRITEREAL(double value, int width, int decimals);
  void WRITEINT(long long value, int width);
  void ENDLINE();

  /// Skips blanks (space, tab, carriage return, form feed, vertical tab),
  /// and a UTF-8 byte order mark that opens the input, and line ends, takes the run
  /// up to the next blank or line end, which stays unread (its first 32
  /// characters count, the rest of it is consumed and ignored) and converts
  /// it. Each line end consumed is an echoed Enter: the column restarts at 0.
  /// Output is flushed first. On anything but ok the target is left
  /// unchanged.
  ReadResult READINT(std::int16_t& value);
  /// As READINT, for a real; the first 64 characters of the run count.
  ReadResult READREAL(double& value);
  /// Discards the rest of the current input line with its line end; if
  /// nothing of it is left, awaits a whole new line and discards it. Returns
  /// false when the input ended before a line end was found. Output is
  /// flushed first.
  bool SKIPLINE();

  /// Writes out everything buffered; throws OutputFailure when the output
  /// stream has failed (every read and SKIPLINE flushes first, so a failed
  /// write ends the run before its next answer).
  void flush();

  /// Column of the cursor, 0 to kScreenWidth - 1.
  int column() const { return column_; }

 private:
  ReadResult read_token(std::size_t limit);
  void put_char(char byte);

  std::istream& in_;
  std::ostream& out_;
  bool terminal_;
  int column_ = 0;
  bool started_ = false;  ///< a byte order mark is skipped only before the first read
};

}  // namespace cbmsim
