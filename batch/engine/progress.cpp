#include "batch/engine/progress.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>

#include "console/shown_text.hpp"

namespace cbmsim {

namespace {

/// Nothing is shown before the run is this old: a quick run stays silent.
constexpr double kQuietStart = 1.0;
constexpr double kTerminalInterval = 0.1;
constexpr double kLinesInterval = 1.0;
/// The bar's width without a phase label; a label takes its columns from the
/// bar, down to kMinBarWidth, so that the line stays within 79 columns (the
/// 80th would make some terminals wrap before the carriage return).
constexpr std::size_t kBarWidth = 24;
constexpr std::size_t kMinBarWidth = 10;
/// The longest time left shown, 999:59:59.
constexpr double kMostSecondsLeft = 999.0 * 3600.0 + 59.0 * 60.0 + 59.0;

/// Columns of a UTF-8 text: its code points (the texts here have no wide characters).
std::size_t columns(const std::string& text) { return text_columns(text); }

/// H:MM:SS.
std::string clock_text(double seconds) {
  const long long whole = std::llround(std::min(std::max(seconds, 0.0), kMostSecondsLeft));
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  return text;
}

}  // namespace

ProgressMode progress_mode(bool progress_option, bool quiet, bool stderr_is_terminal) {
  if (quiet) return ProgressMode::none;
  if (progress_option) return ProgressMode::lines;
  return stderr_is_terminal ? ProgressMode::terminal : ProgressMode::none;
}

double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

ProgressMeter::ProgressMeter(std::ostream& err, ProgressMode mode, std::function<double()> seconds_now)
    : err_(err), mode_(mode), seconds_now_(std::move(seconds_now)) {
  if (mode_ == ProgressMode::none) return;
  start_ = seconds_now_();
  next_show_ = start_ + kQuietStart;
}

ProgressMeter::~ProgressMeter() {
  if (finished_) return;
  try {
    clear_line();
  } catch (...) {
    // A stream that throws on a failed write: the run is ending anyway.
  }
}

void ProgressMeter::update(std::uint64_t done, std::uint64_t planned) {
  if (mode_ == ProgressMode::none || finished_) return;
  done_ = done;
  planned_ = planned;
  const double now = seconds_now_();
  if (now < next_show_) return;
  show(now);
}

void ProgressMeter::begin_pass(std::string name, bool replications) {
  std::string label = name.empty() ? std::string() : name + ": ";
  if (label == phase_ && replications == counting_) return;
  if (counting_) counted_ += done_ - pass_start_;
  pass_start_ = done_;
  phase_ = std::move(label);
  counting_ = replications;
}

void ProgressMeter::finish() {
  if (finished_) return;
  if (mode_ == ProgressMode::lines && shown_ && done_ != shown_done_) show(seconds_now_());
  clear_line();
  finished_ = true;
}

void ProgressMeter::show(double now) {
  if (mode_ == ProgressMode::terminal) {
    const std::string line = text(now, true);
    const std::size_t width = columns(line);
    // Blanks over what is left of a longer line before.
    err_ << '\r' << line << std::string(line_columns_ > width ? line_columns_ - width : 0, ' ') << std::flush;
    line_columns_ = width;
    next_show_ = now + kTerminalInterval;
  } else {
    err_ << text(now, false) << '\n' << std::flush;
    next_show_ = now + kLinesInterval;
  }
  shown_ = true;
  shown_done_ = done_;
}

std::string ProgressMeter::text(double now, bool bar) const {
  const double elapsed = now - start_;
  const double fraction =
      planned_ == 0 ? 0.0 : std::min(1.0, static_cast<double>(done_) / static_cast<double>(planned_));
  // 100% only when everything is done, never by rounding.
  unsigned percent = static_cast<unsigned>(std::floor(100.0 * fraction));
  if (done_ < planned_) percent = std::min(percent, 99u);
  // Replications of a point per second of the run, as the summary line counts them.
  const std::uint64_t replications = counted_ + (counting_ ? done_ - pass_start_ : 0);
  const double rate = elapsed > 0.0 ? static_cast<double>(replications) / elapsed : 0.0;

  char figures[96];
  std::snprintf(figures, sizeof figures, bar ? "%3u%% %.0f повторений/с" : "%u%%, %.0f повторений/с", percent, rate);
  std::string result = phase_;
  if (bar) {
    const std::size_t label = columns(phase_);
    const std::size_t width = label + kMinBarWidth < kBarWidth ? kBarWidth - label : kMinBarWidth;
    const auto filled = std::min(width, static_cast<std::size_t>(fraction * static_cast<double>(width)));
    result += '[' + std::string(filled, '#') + std::string(width - filled, '.') + "] ";
  } else {
    result += "выполнено ";
  }
  result += figures;
  // The time left is the time so far scaled by the work left; unknown
  // before the first task is done.
  if (done_ > 0) {
    const double left =
        done_ >= planned_ ? 0.0 : elapsed * static_cast<double>(planned_ - done_) / static_cast<double>(done_);
    result += ", осталось " + clock_text(left);
  }
  return result;
}

void ProgressMeter::clear_line() {
  if (mode_ != ProgressMode::terminal || line_columns_ == 0) return;
  err_ << '\r' << std::string(line_columns_, ' ') << '\r' << std::flush;
  line_columns_ = 0;
}

std::uint64_t NamedPasses::run_blocks(const EngineLayout& layout, std::uint64_t count, std::uint64_t first,
                                      std::uint64_t last, std::vector<ChunkSums>& out) {
  // A pilot's replications are computed again later and not counted.
  meter_.begin_pass("расчёт", layout.counted);
  return inner_.run_blocks(layout, count, first, last, out);
}

void NamedPasses::run_pairs(const EngineLayout& layout, const PairLayout& pairs, std::uint64_t first,
                            std::uint64_t last, std::vector<std::vector<PairMoments>>& out) {
  meter_.begin_pass("сравнение", false);
  inner_.run_pairs(layout, pairs, first, last, out);
}

}  // namespace cbmsim
