// The messages of cbmsim-batch on standard error: one fault, named after
// the program, broken at blanks to fit a terminal line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cbmsim {

inline constexpr std::string_view kProgram = "cbmsim-batch";

/// Width of a terminal line: the help and every option fault fit in it.
constexpr std::size_t kLineWidth = 80;

/// The text broken at blanks into lines of at most kLineWidth columns, the
/// lines after the first indented by two blanks; a message "what — why"
/// that is too long is broken after its dash first.
std::string wrapped(std::string_view text);

/// "cbmsim-batch: " and the text, wrapped.
std::string fault(std::string_view text);

}  // namespace cbmsim
