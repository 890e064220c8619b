#include "batch/cli/messages.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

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
std::string wrapped(std::string_view text, std::size_t width) {
  constexpr std::string_view kIndent = "  ";
  constexpr std::string_view kDash = " —";
  std::string result;
  std::string_view rest = text;
  for (bool first = true;; first = false) {
    const std::size_t room = width - (first ? 0 : kIndent.size());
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

std::string fault(std::string_view text) { return std::string(kProgram) + ": " + std::string(text); }

std::string endless_cycle_text(std::string_view what) {
  return "расчёт прерван: " + std::string(what) + "; измените NN, DS, NK, ZAW или LOMA, чтобы цикл заканчивался";
}

std::size_t terminal_width() {
  struct winsize size {};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col >= 20) return size.ws_col;
  return kLineWidth;
}

TerminalLines::int_type TerminalLines::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  if (ch != '\n') {
    pending_ += ch;
    return c;
  }
  const std::string line = pending_.find('\r') == std::string::npos ? wrapped(pending_, width_) : pending_;
  pending_.clear();
  terminal_->sputn(line.data(), static_cast<std::streamsize>(line.size()));
  terminal_->sputc('\n');
  return c;
}

int TerminalLines::sync() {
  // A line redrawn in place is shown as soon as it is flushed; a message
  // waits for its end, to be broken whole.
  if (pending_.find('\r') != std::string::npos) {
    terminal_->sputn(pending_.data(), static_cast<std::streamsize>(pending_.size()));
    pending_.clear();
  }
  return terminal_->pubsync();
}

}  // namespace cbmsim
