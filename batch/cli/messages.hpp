// The messages of cbmsim-batch on standard error: one line each, named
// after the program, so that a log or a script reads one fault per line; on
// a terminal the lines are broken at blanks to fit its width.
#pragma once

#include <cstddef>
#include <streambuf>
#include <string>
#include <string_view>

namespace cbmsim {

inline constexpr std::string_view kProgram = "cbmsim-batch";

/// Width of a terminal line when the terminal does not say: the help fits in it.
constexpr std::size_t kLineWidth = 80;

/// The text broken at blanks into lines of at most `width` columns, the
/// lines after the first indented by two blanks; a message "what — why"
/// that is too long is broken after its dash first.
std::string wrapped(std::string_view text, std::size_t width = kLineWidth);

/// "cbmsim-batch: " and the text, on one line.
std::string fault(std::string_view text);

/// Why a run that met a cycle without end (EndlessCycle, whose text is
/// `what`) stopped, and what to change in the study.
std::string endless_cycle_text(std::string_view what);

/// The width of the terminal on standard error, kLineWidth when it does not say.
std::size_t terminal_width();

/// Standard error as a terminal shows it: every whole line broken to the
/// terminal's width; what is redrawn in place (a line with a carriage return,
/// the progress meter's) passes as it is, at once.
class TerminalLines : public std::streambuf {
 public:
  TerminalLines(std::streambuf* terminal, std::size_t width) : terminal_(terminal), width_(width) {}
  ~TerminalLines() override { sync(); }

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  std::streambuf* terminal_;
  std::size_t width_;
  std::string pending_;  ///< the line begun and not yet ended
};

}  // namespace cbmsim
