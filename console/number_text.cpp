#include "console/number_text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace cbmsim {

namespace {

/// Enough fractional digits for the exact decimal expansion of any double
/// (the smallest subnormal has 1074 of them).
constexpr int kExactDecimals = 1100;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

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
  const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), parsed, std::chars_format::general);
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
  std::array<char, 1 + 309 + 1 + kExactDecimals + 16> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                                    std::chars_format::fixed, kExactDecimals);
  std::string digits(buffer.data(), result.ptr);
  const std::size_t point = digits.find('.');
  std::string whole = digits.substr(0, point);
  std::string fraction = digits.substr(point + 1);

  const bool round_up =
      static_cast<std::size_t>(decimals) < fraction.size() && fraction[static_cast<std::size_t>(decimals)] >= '5';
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

std::string format_int(long long value, int width) { return pad_left(std::to_string(value), width); }

}  // namespace cbmsim
