// The number text of the dialog: the grammar of a typed integer or real, and
// fixed point written with halves rounded away from zero on the exact binary
// value. The screen, the study files and the batch outputs all use it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cbmsim {

/// What a read of one number found.
enum class ReadStatus {
  ok,            ///< a number of the grammar, stored in the target
  malformed,     ///< the token is not a number of the grammar
  out_of_range,  ///< a well-formed number that the target type cannot hold
  end_of_input,  ///< the input ended before a token was found
};

/// Checks a whole token against the integer grammar (optional sign, decimal
/// digits) and converts it to a 16-bit signed integer.
ReadStatus parse_int(std::string_view token, std::int16_t& value);

/// Checks a whole token against the real grammar (optional sign, digits with
/// at most one "." among or around them, optional exponent "E"/"e" with an
/// optional sign and digits) and converts it. Overflow of the real type is
/// out_of_range; a value too small for it becomes zero of the same sign.
ReadStatus parse_real(std::string_view token, double& value);

/// Fixed point with exactly `decimals` decimals, at least one digit before the
/// point, "-" before a negative value, right-aligned in `width` columns, and
/// written whole when wider. Halves are rounded away from zero, judged on the
/// exact binary value. Infinities and NaN are written "inf", "-inf", "nan".
std::string format_real(double value, int width, int decimals);

/// Decimal, right-aligned in `width` columns, written whole when wider.
std::string format_int(long long value, int width);

}  // namespace cbmsim
