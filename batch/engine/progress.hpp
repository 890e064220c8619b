// The progress of a long run on standard error. On a terminal it is one line
// redrawn in place; for a log it is plain lines a few seconds apart; a run
// shorter than a second shows nothing, so quick studies and scripts see no
// noise. Nothing of it ever goes to standard output, which holds the results.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace cbmsim {

enum class ProgressMode {
  none,      ///< nothing (--quiet, or standard error is not a terminal)
  terminal,  ///< one line redrawn with a carriage return, at most 10 times a second
  lines,     ///< plain lines, at most one a second (--progress)
};

/// --quiet wins over everything; --progress asks for lines even on a
/// terminal (a log of a terminal session keeps them); otherwise the redrawn
/// line when standard error is a terminal, and nothing when it is not.
ProgressMode progress_mode(bool progress_option, bool quiet, bool stderr_is_terminal);

/// Seconds on the steady clock since an arbitrary moment: the clock of a real run.
double steady_seconds();

class ProgressMeter {
 public:
  /// `seconds_now` is read at construction (the start of the run) and at every update.
  ProgressMeter(std::ostream& err, ProgressMode mode, std::function<double()> seconds_now);
  ProgressMeter(const ProgressMeter&) = delete;
  ProgressMeter& operator=(const ProgressMeter&) = delete;
  /// Clears a line left on the terminal (say, when an exception ends the run).
  ~ProgressMeter();

  /// `done` of `planned` replication cycles so far. Called between tasks,
  /// possibly very often: between two shows it only reads the clock.
  void update(std::uint64_t done, std::uint64_t planned);
  /// A short label shown before the figures from the next show on (say, the
  /// comparison pass that still runs after an interrupt); empty: none.
  void set_phase(std::string label);
  /// Ends the meter: the terminal line is cleared; a log that got any line
  /// gets one more with the last figures, unless it already has them. Later
  /// updates show nothing.
  void finish();

 private:
  void show(double now);
  std::string text(double now, bool bar) const;
  void clear_line();

  std::ostream& err_;
  ProgressMode mode_;
  std::function<double()> seconds_now_;
  double start_ = 0.0;
  double next_show_ = 0.0;  ///< no show before this moment
  std::uint64_t done_ = 0;
  std::uint64_t planned_ = 0;
  std::uint64_t shown_done_ = 0;  ///< `done` at the last show
  std::string phase_;
  std::size_t line_columns_ = 0;  ///< columns of the line on the terminal; 0: none
  bool shown_ = false;
  bool finished_ = false;
};

}  // namespace cbmsim
