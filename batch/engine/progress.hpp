// The progress of a long run on standard error. On a terminal it is one line
// redrawn in place; for a log it is plain lines a few seconds apart; a run
// shorter than a second shows nothing, so quick studies and scripts see no
// noise. Nothing of it ever goes to standard output, which holds the results.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "batch/engine/engine.hpp"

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

  /// `done` of `planned` replication cycles so far, over the whole run (every
  /// pass). Called between tasks, possibly very often: between two shows it
  /// only reads the clock.
  void update(std::uint64_t done, std::uint64_t planned);
  /// The pass the cycles from now on are of, named before the figures
  /// ("расчёт", "сравнение"; empty: none). `replications`: its cycles are
  /// replications of a point, as the summary line counts them; the rate
  /// shown is those per second of the run, so that it ends at the summary's.
  /// The same name again changes nothing.
  void begin_pass(std::string name, bool replications);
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
  std::string phase_;             ///< the pass's name and ": ", or empty
  bool counting_ = true;          ///< the pass's cycles are replications
  std::uint64_t pass_start_ = 0;  ///< `done` when the pass began
  std::uint64_t counted_ = 0;     ///< replications of the passes before
  std::size_t line_columns_ = 0;  ///< columns of the line on the terminal; 0: none
  bool shown_ = false;
  bool finished_ = false;
};

/// A runner that names to the meter the pass its tasks are of ("расчёт" for
/// the replications, "сравнение" for the comparison with the best points)
/// and passes everything on to the runner it wraps.
class NamedPasses final : public TaskRunner {
 public:
  NamedPasses(TaskRunner& inner, ProgressMeter& meter) : inner_(inner), meter_(meter) {}
  std::uint64_t run_blocks(const EngineLayout& layout, std::uint64_t count, std::uint64_t first, std::uint64_t last,
                           std::vector<ChunkSums>& out) override;
  void run_pairs(const EngineLayout& layout, const PairLayout& pairs, std::uint64_t first, std::uint64_t last,
                 std::vector<std::vector<PairMoments>>& out) override;
  std::uint64_t wave_tasks() const override { return inner_.wave_tasks(); }
  int parallelism() const override { return inner_.parallelism(); }
  void plan_cycles(std::uint64_t remaining) override { inner_.plan_cycles(remaining); }
  bool decided(bool decision) override { return inner_.decided(decision); }

 private:
  TaskRunner& inner_;
  ProgressMeter& meter_;
};

}  // namespace cbmsim
