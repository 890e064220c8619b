#include "console/shown_text.hpp"

namespace cbmsim {

namespace {

/// Length of the valid UTF-8 sequence at the start of `text`, or 0 when it
/// does not start with one (a stray continuation byte, an overlong form, a
/// surrogate, a truncated sequence, a code point above U+10FFFF).
std::size_t utf8_length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned low = 0x80, high = 0xBF;  // bounds of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

void append_hex(std::string& out, unsigned char byte) {
  constexpr char digits[] = "0123456789abcdef";
  out += "\\x";
  out += digits[byte >> 4];
  out += digits[byte & 0xF];
}

/// Appends up to `limit` code points of `text`, escaped; returns the number
/// of bytes of `text` consumed.
std::size_t append_escaped(std::string& out, std::string_view text, std::size_t limit) {
  std::size_t i = 0;
  for (std::size_t shown = 0; i < text.size() && shown < limit; ++shown) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      append_hex(out, c);
      i += 1;
    } else if (c == '\\') {
      out += "\\\\";
      i += 1;
    } else if (const std::size_t length = utf8_length(text.substr(i)); length > 0) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      append_hex(out, c);
      i += 1;
    }
  }
  return i;
}

}  // namespace

std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text, text.size());
  return out;
}

std::string shown_token(std::string_view text) {
  std::string out;
  const std::size_t used = append_escaped(out, text, kQuotedLength);
  if (used < text.size()) out += "…";
  return out;
}

std::size_t text_columns(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

std::string quoted(std::string_view token) { return "\"" + shown_token(token) + "\""; }

std::string broken_at_blanks(std::string_view text, std::size_t width) {
  std::string out;
  std::size_t column = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(start, end - start);
    const std::size_t wide = text_columns(word);
    if (start > 0) {
      if (column + 1 + wide > width && column > 0) {
        out += '\n';
        column = 0;
      } else {
        out += ' ';
        ++column;
      }
    }
    out.append(word);
    column += wide;
    start = end + 1;
  }
  return out;
}

}  // namespace cbmsim
