#include "batch/cli/messages.hpp"

#include "console/shown_text.hpp"

namespace cbmsim {

namespace {

/// Where a line of at most `room` columns taken from the start of `text`
/// ends: the last blank within the room, else the first blank at all (npos:
/// none).
std::size_t break_at(std::string_view text, std::size_t room) {
  std::size_t cut = std::string_view::npos;
  for (std::size_t i = text.find(' ', 1); i != std::string_view::npos; i = text.find(' ', i + 1)) {
    const std::size_t used = text_columns(text.substr(0, i));
    if (used <= room || cut == std::string_view::npos) cut = i;
    if (used > room) break;
  }
  return cut;
}

}  // namespace

// A message "what — why" that is too long is broken after its dash first,
// so that the reason reads whole. A word longer than a line stays whole.
std::string wrapped(std::string_view text) {
  constexpr std::string_view kIndent = "  ";
  constexpr std::string_view kDash = " —";
  std::string result;
  std::string_view rest = text;
  for (bool first = true;; first = false) {
    const std::size_t room = kLineWidth - (first ? 0 : kIndent.size());
    if (!first) result += kIndent;
    if (text_columns(rest) <= room) return result += rest;
    std::size_t cut = std::string_view::npos;
    if (const std::size_t dash = rest.find(kDash); first && dash != std::string_view::npos &&
                                                   rest.substr(dash + kDash.size(), 1) == " " &&
                                                   text_columns(rest.substr(0, dash + kDash.size())) <= room) {
      cut = dash + kDash.size();
    } else {
      cut = break_at(rest, room);
    }
    if (cut == std::string_view::npos) return result += rest;
    result += rest.substr(0, cut);
    result += '\n';
    rest = rest.substr(cut + 1);
  }
}

std::string fault(std::string_view text) { return wrapped(std::string(kProgram) + ": " + std::string(text)); }

}  // namespace cbmsim
