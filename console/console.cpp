#include "console/console.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <istream>
#include <limits>
#include <ostream>
#include <system_error>

namespace cbmsim {

namespace {

/// How many characters of a typed run count, for an integer and for a real.
constexpr std::size_t int_token_chars = 32;
constexpr std::size_t real_token_chars = 64;

/// Enough fractional digits for the exact decimal expansion of any double
/// (the smallest subnormal has 1074 of them).
constexpr int exact_decimals = 1100;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

/// A UTF-8 continuation byte: it belongs to the character before it and takes
/// no screen column of its own.
bool is_continuation(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x80 && byte <= 0xBF;
}

/// Blanks between answers. A carriage return counts as one, so that an
/// answer file written with CRLF line ends reads the same.
bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string pad_left(std::string text, int width) {
  if (width > 0 && text.size() < static_cast<std::size_t>(width)) {
    text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  }
  return text;
}

}  // namespace

ReadStatus parse_int(std::string_view token, std::int16_t& value) {
  std::size_t i = 0;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
  if (i == token.size()) return ReadStatus::malformed;
  for (std::size_t k = i; k < token.size(); ++k) {
    if (!is_digit(token[k])) return ReadStatus::malformed;
  }
  // from_chars takes a "-" but not a "+".
  if (token.front() == '+') token.remove_prefix(1);
  std::int16_t parsed = 0;
  const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), parsed);
  if (ec == std::errc::result_out_of_range) return ReadStatus::out_of_range;
  if (ec != std::errc() || end != token.data() + token.size()) return ReadStatus::malformed;
  value = parsed;
  return ReadStatus::ok;
}

ReadStatus parse_real(std::string_view token, double& value) {
  std::size_t i = 0;
  const bool negative = i < token.size() && token[i] == '-';
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;

  // The mantissa: digits with at most one point among or around them. While
  // walking it, note where the first significant digit stands relative to the
  // point, which tells an overflow from an underflow below.
  bool point = false;
  bool any_digit = false;
  bool nonzero = false;
  long long magnitude = 0;  // decimal exponent of the first significant digit
  long long integer_digits = 0;
  long long leading_fraction_zeros = 0;
  for (; i < token.size(); ++i) {
    const char c = token[i];
    if (c == '.') {
      if (point) return ReadStatus::malformed;
      point = true;
    } else if (is_digit(c)) {
      any_digit = true;
      if (!point) {
        if (nonzero || c != '0') {
          nonzero = true;
          ++integer_digits;
        }
      } else if (!nonzero) {
        if (c == '0') {
          ++leading_fraction_zeros;
        } else {
          nonzero = true;
        }
      }
    } else {
      break;
    }
  }
  if (!any_digit) return ReadStatus::malformed;
  magnitude = integer_digits > 0 ? integer_digits - 1 : -(leading_fraction_zeros + 1);

  long long exponent = 0;
  if (i < token.size()) {
    if (token[i] != 'E' && token[i] != 'e') return ReadStatus::malformed;
    ++i;
    bool exponent_negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
      exponent_negative = token[i] == '-';
      ++i;
    }
    if (i == token.size()) return ReadStatus::malformed;
    for (; i < token.size(); ++i) {
      if (!is_digit(token[i])) return ReadStatus::malformed;
      // Saturate: far beyond any double either way, and no overflow here.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (token[i] - '0');
    }
    if (exponent_negative) exponent = -exponent;
  }

  if (token.front() == '+') token.remove_prefix(1);
  double parsed = 0;
  const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), parsed,
                                         std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // from_chars says the same for both ends of the range; the decimal
    // exponent of the first significant digit tells which end it was.
    if (nonzero && magnitude + exponent > 0) return ReadStatus::out_of_range;
    value = negative ? -0.0 : 0.0;
    return ReadStatus::ok;
  }
  if (ec != std::errc() || end != token.data() + token.size()) return ReadStatus::malformed;
  value = parsed;
  return ReadStatus::ok;
}

std::string format_real(double value, int width, int decimals) {
  if (std::isnan(value)) return pad_left("nan", width);
  if (std::isinf(value)) return pad_left(value < 0 ? "-inf" : "inf", width);
  if (decimals < 0) decimals = 0;

  // The exact decimal expansion of the binary value. Rounding half away from
  // zero on it is then a matter of the first dropped digit: 5 or more rounds
  // the magnitude up. A tie rounded to even, or a decision taken on an
  // already rounded expansion, would give other digits.
  std::array<char, 1 + 309 + 1 + exact_decimals + 16> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                                    std::chars_format::fixed, exact_decimals);
  std::string digits(buffer.data(), result.ptr);
  const std::size_t point = digits.find('.');
  std::string whole = digits.substr(0, point);
  std::string fraction = digits.substr(point + 1);

  const bool round_up = static_cast<std::size_t>(decimals) < fraction.size() &&
                        fraction[static_cast<std::size_t>(decimals)] >= '5';
  if (static_cast<std::size_t>(decimals) <= fraction.size()) {
    fraction.resize(static_cast<std::size_t>(decimals));
  } else {
    fraction.append(static_cast<std::size_t>(decimals) - fraction.size(), '0');
  }
  std::string kept = whole + fraction;
  if (round_up) {
    std::size_t k = kept.size();
    while (k > 0 && kept[k - 1] == '9') {
      kept[k - 1] = '0';
      --k;
    }
    if (k == 0) {
      kept.insert(0, 1, '1');
    } else {
      ++kept[k - 1];
    }
  }
  const std::size_t whole_length = kept.size() - static_cast<std::size_t>(decimals);
  std::string text = kept.substr(0, whole_length);
  if (decimals > 0) {
    text += '.';
    text += kept.substr(whole_length);
  }
  // A value that rounds to nothing but zeros is written without a sign: a
  // "-0.000" in a table tells the reader nothing true.
  const bool all_zero = kept.find_first_not_of('0') == std::string::npos;
  if (std::signbit(value) && !all_zero) text.insert(0, 1, '-');
  return pad_left(std::move(text), width);
}

std::string format_int(long long value, int width) {
  return pad_left(std::to_string(value), width);
}

Console::Console(std::istream& in, std::ostream& out, bool terminal)
    : in_(in), out_(out), terminal_(terminal) {}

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

void Console::WRITEREAL(double value, int width, int decimals) {
  WRITETEXT(format_real(value, width, decimals));
}

void Console::WRITEINT(long long value, int width) { WRITETEXT(format_int(value, width)); }

void Console::ENDLINE() {
  out_ << '\n';
  column_ = 0;
}

void Console::flush() { out_.flush(); }

void Console::put_char(char byte) { WRITETEXT(std::string_view(&byte, 1)); }

ReadResult Console::read_token(std::size_t limit) {
  flush();
  ReadResult result;
  using traits = std::istream::traits_type;

  // Blanks and line ends before the run. Each line end consumed is an Enter
  // the terminal has echoed: the cursor is back in the first column.
  int c = in_.peek();
  while (c != traits::eof() && (is_blank(c) || c == '\n')) {
    in_.get();
    if (c == '\n') column_ = 0;
    c = in_.peek();
  }
  if (c == traits::eof()) {
    result.status = ReadStatus::end_of_input;
    return result;
  }

  // The run up to the next blank or line end, which stays unread. Only the
  // first `limit` characters are kept: a line of any length costs no memory.
  std::size_t characters = 0;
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
  ReadResult result = read_token(int_token_chars);
  if (result.status == ReadStatus::ok) result.status = parse_int(result.token, value);
  return result;
}

ReadResult Console::READREAL(double& value) {
  ReadResult result = read_token(real_token_chars);
  if (result.status == ReadStatus::ok) result.status = parse_real(result.token, value);
  return result;
}

bool Console::SKIPLINE() {
  flush();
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
