#include "console/console.hpp"

#include <istream>
#include <ostream>

namespace cbmsim {

namespace {

/// How many characters of a typed run count, for an integer and for a real.
constexpr std::size_t kIntTokenChars = 32;
constexpr std::size_t kRealTokenChars = 64;

/// A UTF-8 continuation byte: it belongs to the character before it and takes
/// no screen column of its own.
bool is_continuation(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x80 && byte <= 0xBF;
}

/// Blanks between answers. A carriage return counts as one, so that an
/// answer file written with CRLF line ends reads the same; form feed and
/// vertical tab as well, as the study-file reader trims them.
bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

/// The UTF-8 byte order mark that some editors put before a file's text.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

Console::Console(std::istream& in, std::ostream& out, bool terminal) : in_(in), out_(out), terminal_(terminal) {}

void Console::CLRSCR() {
  if (terminal_) {
    // Home and erase the visible screen; the scrollback is the user's.
    out_ << "\x1b[H\x1b[2J";
  } else {
    // Redirected: a form feed keeps the pages apart without escape codes.
    out_ << '\f';
  }
  column_ = 0;
}

void Console::WRITETEXT(std::string_view text) {
  std::string chunk;
  chunk.reserve(text.size() + text.size() / kScreenWidth + 1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char byte = text[i];
    chunk += byte;
    if (byte == '\n') {
      column_ = 0;
      continue;
    }
    if (!is_continuation(byte)) ++column_;
    // The wrap comes after the whole character that landed in the last
    // column, its continuation bytes included.
    const bool character_ends = i + 1 == text.size() || !is_continuation(text[i + 1]);
    if (column_ >= kScreenWidth && character_ends) {
      chunk += '\n';
      column_ = 0;
    }
  }
  out_ << chunk;
}

void Console::WRITECHAR(char character) { put_char(character); }

void Console::WRITEREAL(double value, int width, int decimals) { WRITETEXT(format_real(value, width, decimals)); }

void Console::WRITEINT(long long value, int width) { WRITETEXT(format_int(value, width)); }

void Console::ENDLINE() {
  out_ << '\n';
  column_ = 0;
}

void Console::flush() {
  out_.flush();
  if (!out_) throw OutputFailure();
}

void Console::put_char(char byte) { WRITETEXT(std::string_view(&byte, 1)); }

ReadResult Console::read_token(std::size_t limit) {
  flush();
  ReadResult result;
  using traits = std::istream::traits_type;

  // A byte order mark at the very start of the input is no answer.
  if (!started_) {
    started_ = true;
    std::size_t matched = 0;
    while (matched < kByteOrderMark.size() && in_.peek() == traits::to_int_type(kByteOrderMark[matched])) {
      in_.get();
      ++matched;
    }
    // A partial mark is kept as the start of the token, as typed.
    result.token.assign(kByteOrderMark.substr(0, matched == kByteOrderMark.size() ? 0 : matched));
  }

  // Blanks and line ends before the run. Each line end consumed is an Enter
  // the terminal has echoed: the cursor is back in the first column.
  int c = in_.peek();
  while (result.token.empty() && c != traits::eof() && (is_blank(c) || c == '\n')) {
    in_.get();
    if (c == '\n') column_ = 0;
    c = in_.peek();
  }
  if (c == traits::eof() && result.token.empty()) {
    result.status = ReadStatus::end_of_input;
    return result;
  }

  // The run up to the next blank or line end, which stays unread. Only the
  // first `limit` characters are kept: a line of any length costs no memory.
  std::size_t characters = result.token.size();
  while (c != traits::eof() && !is_blank(c) && c != '\n') {
    const char byte = traits::to_char_type(c);
    if (!is_continuation(byte)) ++characters;
    if (characters <= limit) result.token += byte;
    in_.get();
    c = in_.peek();
  }
  result.status = ReadStatus::ok;
  return result;
}

ReadResult Console::READINT(std::int16_t& value) {
  ReadResult result = read_token(kIntTokenChars);
  if (result.status == ReadStatus::ok) result.status = parse_int(result.token, value);
  return result;
}

ReadResult Console::READREAL(double& value) {
  ReadResult result = read_token(kRealTokenChars);
  if (result.status == ReadStatus::ok) result.status = parse_real(result.token, value);
  return result;
}

bool Console::SKIPLINE() {
  flush();
  started_ = true;
  using traits = std::istream::traits_type;
  for (int c = in_.get(); c != traits::eof(); c = in_.get()) {
    if (c == '\n') {
      column_ = 0;
      return true;
    }
  }
  return false;
}

}  // namespace cbmsim
