/*
 * Pins the number grammar and the fixed-point text with tables of literal cases. The parsing tests
 * hand each token to parse_int or parse_real and check both the status and the target, which may
 * change only on ok. The formatting tests compare format_real and format_int with exact strings,
 * including halves, carries, the sign of a rounded zero and text wider than its field.
 */
#include "console/number_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace cbmsim {
namespace {

// ---------------------------------------------------------------------------
// The grammar of an answer, one token at a time.

struct IntCase {
  const char* token;
  ReadStatus status;
  std::int16_t value;  // meaningful when ok
};

// The grammar is checked before the range, so "1.5" is malformed, while a token of digits that
// does not fit is out_of_range however long it is. After one sign only digits may follow, so "+-5"
// fails at its second character.
TEST(ParseInt, GrammarAndRange) {
  const IntCase cases[] = {
      {"0", ReadStatus::ok, 0},
      {"7", ReadStatus::ok, 7},
      {"+5", ReadStatus::ok, 5},
      {"-5", ReadStatus::ok, -5},
      {"-0", ReadStatus::ok, 0},
      {"0004", ReadStatus::ok, 4},
      {"32767", ReadStatus::ok, 32767},
      {"-32768", ReadStatus::ok, -32768},
      {"32768", ReadStatus::out_of_range, 0},
      {"-32769", ReadStatus::out_of_range, 0},
      {"65537", ReadStatus::out_of_range, 0},  // never its low 16 bits (1)
      {"99999999999999999999999999999999", ReadStatus::out_of_range, 0},
      {"1.5", ReadStatus::malformed, 0},
      {"1.", ReadStatus::malformed, 0},
      {"1e3", ReadStatus::malformed, 0},
      {"0,5", ReadStatus::malformed, 0},
      {"0x10", ReadStatus::malformed, 0},
      {"nan", ReadStatus::malformed, 0},
      {"inf", ReadStatus::malformed, 0},
      {"+", ReadStatus::malformed, 0},
      {"-", ReadStatus::malformed, 0},
      {"", ReadStatus::malformed, 0},
      {"--5", ReadStatus::malformed, 0},
      {"+-5", ReadStatus::malformed, 0},
      {"5-", ReadStatus::malformed, 0},
      {"3a", ReadStatus::malformed, 0},
      {"\xd0\xb7", ReadStatus::malformed, 0},  // a Cyrillic letter
  };
  for (const IntCase& c : cases) {
    // No row expects 1234, so a target written on failure, or left unwritten on ok, shows up.
    std::int16_t value = 1234;
    EXPECT_EQ(parse_int(c.token, value), c.status) << "token \"" << c.token << "\"";
    EXPECT_EQ(value, c.status == ReadStatus::ok ? c.value : 1234) << "token \"" << c.token << "\"";
  }
}

struct RealCase {
  const char* token;
  ReadStatus status;
  double value;  // meaningful when ok
};

// parse_real's own scan must refuse "nan" and "inf", since from_chars would accept them.
// "0.0001e313" has its first significant digit at exponent -4, and -4 + 313 = 309 is above 0, so
// the failure counts as an overflow. A very long exponent stops growing once it reaches
// 1'000'000'000, which keeps the sum within a long long.
TEST(ParseReal, GrammarAndRange) {
  const RealCase cases[] = {
      {"1", ReadStatus::ok, 1.0},
      {"0", ReadStatus::ok, 0.0},
      {"+5", ReadStatus::ok, 5.0},
      {"-2", ReadStatus::ok, -2.0},
      {"0.25", ReadStatus::ok, 0.25},
      {"1.", ReadStatus::ok, 1.0},
      {".5", ReadStatus::ok, 0.5},
      {"-.5", ReadStatus::ok, -0.5},
      {"1e3", ReadStatus::ok, 1000.0},
      {"1E-3", ReadStatus::ok, 0.001},
      {"-.5e+2", ReadStatus::ok, -50.0},
      {"2.E1", ReadStatus::ok, 20.0},
      {"+0.1", ReadStatus::ok, 0.1},
      {"007.50", ReadStatus::ok, 7.5},
      {"1.7976931348623157e308", ReadStatus::ok, 1.7976931348623157e308},
      {"1e-310", ReadStatus::ok, 1e-310},  // subnormal, still a value
      {"0e999999999999", ReadStatus::ok, 0.0},
      {"1e309", ReadStatus::out_of_range, 0},
      {"-1e309", ReadStatus::out_of_range, 0},
      {"1.8e308", ReadStatus::out_of_range, 0},
      {"0.0001e313", ReadStatus::out_of_range, 0},
      {"1e99999999999999999999", ReadStatus::out_of_range, 0},
      {"0,5", ReadStatus::malformed, 0},
      {"nan", ReadStatus::malformed, 0},
      {"NaN", ReadStatus::malformed, 0},
      {"inf", ReadStatus::malformed, 0},
      {"-inf", ReadStatus::malformed, 0},
      {"infinity", ReadStatus::malformed, 0},
      {"0x10", ReadStatus::malformed, 0},
      {"0x1p3", ReadStatus::malformed, 0},
      {"1e", ReadStatus::malformed, 0},
      {"1e+", ReadStatus::malformed, 0},
      {"1e-", ReadStatus::malformed, 0},
      {"e5", ReadStatus::malformed, 0},
      {".e5", ReadStatus::malformed, 0},
      {".", ReadStatus::malformed, 0},
      {"-", ReadStatus::malformed, 0},
      {"+", ReadStatus::malformed, 0},
      {"", ReadStatus::malformed, 0},
      {"1..2", ReadStatus::malformed, 0},
      {"1.2.3", ReadStatus::malformed, 0},
      {"1e5.5", ReadStatus::malformed, 0},
      {"1e5e5", ReadStatus::malformed, 0},
      {"+-1", ReadStatus::malformed, 0},
      {"1d3", ReadStatus::malformed, 0},
      {"5%", ReadStatus::malformed, 0},
  };
  for (const RealCase& c : cases) {
    double value = 1234.0;
    EXPECT_EQ(parse_real(c.token, value), c.status) << "token \"" << c.token << "\"";
    EXPECT_EQ(value, c.status == ReadStatus::ok ? c.value : 1234.0) << "token \"" << c.token << "\"";
  }
}

// from_chars reports underflow and overflow alike, so parse_real decides by the decimal exponent:
// for "1e-400" it is 0 - 400, not above 0, and the result is zero with status ok.
TEST(ParseReal, UnderflowGivesZeroOfTheSameSign) {
  double value = 1234.0;
  ASSERT_EQ(parse_real("1e-400", value), ReadStatus::ok);
  EXPECT_EQ(value, 0.0);
  // 0.0 and -0.0 compare equal, so only signbit can tell the sign of the zero.
  EXPECT_FALSE(std::signbit(value));

  // The reset makes sure that the next zero comes from its own call and not from the one before.
  value = 1234.0;
  // 2e-324 is less than half of the smallest subnormal, about 4.94e-324, so it rounds to zero and
  // not up to that value.
  ASSERT_EQ(parse_real("-2e-324", value), ReadStatus::ok);
  EXPECT_EQ(value, 0.0);
  EXPECT_TRUE(std::signbit(value));

  value = 1234.0;
  // Nine integer digits put the first one at exponent 8, and 8 - 340 = -332 marks an underflow
  // although the mantissa is large.
  ASSERT_EQ(parse_real("123456789e-340", value), ReadStatus::ok);  // 1.2e-332
  EXPECT_EQ(value, 0.0);
}

// ---------------------------------------------------------------------------
// Fixed-point numbers.

struct RealText {
  double value;
  int width;
  int decimals;
  const char* text;
};

TEST(FormatReal, FixedPointPinnedByLiterals) {
  const RealText cases[] = {
      {0.5, 6, 4, "0.5000"},
      {0.9, 6, 3, " 0.900"},
      {0.7, 6, 3, " 0.700"},
      {0.3, 6, 4, "0.3000"},
      {3.5, 6, 2, "  3.50"},
      {0.0, 6, 4, "0.0000"},
      {0.2, 5, 3, "0.200"},
      {1.0, 6, 1, "   1.0"},
      {-0.25, 6, 2, " -0.25"},
      {123.0, 6, 2, "123.00"},
      // Halves away from zero, on the exact binary value.
      {0.0625, 5, 3, "0.063"},
      {0.25, 6, 1, "   0.3"},
      {0.03125, 6, 4, "0.0313"},
      {-0.0625, 6, 3, "-0.063"},
      {2.5, 3, 0, "  3"},
      {0.5, 1, 0, "1"},
      // Below the half in binary: 0.0135 is 0.013499999999999999847...
      {0.0135, 5, 3, "0.013"},
      {2.675, 6, 2, "  2.67"},  // 2.67499999999999982236...
      {1.005, 6, 2, "  1.00"},  // 1.00499999999999989341...
      // A carry through every digit (2047/2048 = 0.99951171875 exactly).
      {9.99951171875, 6, 3, "10.000"},
      {99.99951171875, 6, 3, "100.000"},
      // Wider than the field: written whole.
      {12.5, 6, 4, "12.5000"},
      {-1.5, 6, 4, "-1.5000"},
      {12.5, 5, 3, "12.500"},
      {1234.5, 6, 2, "1234.50"},
      {1e20, 6, 1, "100000000000000000000.0"},
      // Rounds to zero: no minus sign.
      {-0.00004, 6, 4, "0.0000"},
      {-0.0, 6, 4, "0.0000"},
      {-0.0004, 5, 3, "0.000"},
      {-0.0005, 6, 3, "-0.001"},  // -0.0005000000000000000104...
      {1e-300, 6, 4, "0.0000"},
      // Not numbers of a table, but readable should they ever arrive.
      {std::numeric_limits<double>::infinity(), 6, 4, "   inf"},
      {-std::numeric_limits<double>::infinity(), 6, 4, "  -inf"},
      {std::numeric_limits<double>::quiet_NaN(), 6, 4, "   nan"},
      {std::numeric_limits<double>::infinity(), 2, 4, "inf"},
  };
  for (const RealText& c : cases) {
    EXPECT_EQ(format_real(c.value, c.width, c.decimals), c.text) << c.value << " at " << c.width << ":" << c.decimals;
  }
}

TEST(FormatReal, LargestAndSmallestDoubles) {
  const std::string largest = format_real(1.7976931348623157e308, 6, 1);
  // 309 digits, the point and one decimal make 311 characters, so the point stands at index 309.
  EXPECT_EQ(largest.size(), 311u);
  EXPECT_EQ(largest.substr(0, 17), "17976931348623157");
  EXPECT_EQ(largest.substr(309), ".0");
  // The first nonzero digit stands 324 places after the point, far past the seventh, which decides
  // the rounding.
  EXPECT_EQ(format_real(4.9406564584124654e-324, 8, 6), "0.000000");
}

// The width is a minimum: 32767 is written whole in a field of 3, and a width of 0 adds no blanks.
TEST(FormatInt, RightAligned) {
  EXPECT_EQ(format_int(2, 3), "  2");
  EXPECT_EQ(format_int(-5, 3), " -5");
  EXPECT_EQ(format_int(0, 3), "  0");
  EXPECT_EQ(format_int(32767, 3), "32767");
  EXPECT_EQ(format_int(-32768, 6), "-32768");
  EXPECT_EQ(format_int(7, 0), "7");
}

}  // namespace
}  // namespace cbmsim
