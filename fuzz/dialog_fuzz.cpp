// Fuzzing the answer reader and the dialog with arbitrary keyboard input.
//
// Each input is used twice: (a) as the keyboard of a loop of READINT,
// READREAL and SKIPLINE in an order chosen by its first byte, and (b) as the
// keyboard of a whole dialog. Besides the sanitizers' own checks, the target
// aborts when a promise of the reader or of the dialog is broken.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "console/console.hpp"
#include "fuzz/promises.hpp"
#include "study/study.hpp"

namespace {

using cbmsim::fuzz::require;
using cbmsim::fuzz::require_in_range;

/// Characters of a token: UTF-8 bytes that start a character.
std::size_t characters(std::string_view token) {
  std::size_t count = 0;
  for (const char c : token) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80 || byte > 0xBF) ++count;
  }
  return count;
}

bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void check_token(const cbmsim::ReadResult& read, std::size_t limit) {
  require(characters(read.token) <= limit, "a token keeps at most its counted characters");
  for (const char c : read.token) require(!is_separator(c), "a token holds no blank or line end");
  if (read.status == cbmsim::ReadStatus::end_of_input) {
    require(read.token.empty(), "no token at the end of the input");
  } else {
    require(!read.token.empty(), "a read that found something quotes it");
  }
}

/// (a) The reader on its own.
void reader_loop(const std::string& input, unsigned pattern) {
  std::istringstream in(input);
  std::ostringstream out;
  cbmsim::Console console(in, out, false);
  // Every step consumes input or ends the loop, so the loop ends.
  for (unsigned step = 0;; ++step) {
    switch ((pattern >> (2 * (step % 4))) & 3U) {
      case 0:
      case 3: {
        std::int16_t value = 12345;
        const cbmsim::ReadResult read = console.READINT(value);
        check_token(read, 32);
        if (read.status == cbmsim::ReadStatus::end_of_input) return;
        std::int16_t again = 0;
        require(cbmsim::parse_int(read.token, again) == read.status, "the quoted token reads the same");
        if (read.status == cbmsim::ReadStatus::ok) {
          require(again == value, "the quoted token gives the same integer");
          console.WRITEINT(value, 3);
        } else {
          require(value == 12345, "a refused integer leaves the target alone");
        }
        break;
      }
      case 1: {
        double value = 12345.0;
        const cbmsim::ReadResult read = console.READREAL(value);
        check_token(read, 64);
        if (read.status == cbmsim::ReadStatus::end_of_input) return;
        double again = 0;
        require(cbmsim::parse_real(read.token, again) == read.status, "the quoted token reads the same");
        if (read.status == cbmsim::ReadStatus::ok) {
          require(std::isfinite(value), "a real read is finite");
          require(again == value, "the quoted token gives the same real");
          // What is written is itself a number of the grammar.
          const std::string text = cbmsim::format_real(value, 6, 4);
          const std::string_view number = std::string_view(text).substr(text.find_first_not_of(' '));
          double written = 0;
          require(cbmsim::parse_real(number, written) == cbmsim::ReadStatus::ok, "a written real is a number");
          console.WRITEREAL(value, 6, 4);
        } else {
          require(value == 12345.0, "a refused real leaves the target alone");
        }
        break;
      }
      case 2:
        if (!console.SKIPLINE()) return;
        require(console.column() == 0, "a consumed line end puts the cursor in column 1");
        break;
    }
    require(console.column() >= 0 && console.column() < cbmsim::kScreenWidth, "the cursor is on the screen");
  }
}

/// (b) The dialog: it completes only with every entry within the range the
/// computation relies on, and it gives up only at the end of the input.
void dialog(const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out;
  cbmsim::Console console(in, out, false);
  cbmsim::STUDY study;
  if (!cbmsim::ASKSTUDY(console, study)) {
    require(in.peek() == std::istringstream::traits_type::eof(), "the dialog gives up only at the end of the input");
    return;
  }
  require_in_range(study, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  reader_loop(input.size() > 1 ? input.substr(1) : std::string(), size > 0 ? data[0] : 0U);
  dialog(input);
  return 0;
}
