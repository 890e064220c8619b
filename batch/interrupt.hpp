// Ctrl-C and kill during a long run. The first SIGINT or SIGTERM asks the
// run to stop taking new blocks: the blocks done so far are a whole study
// with fewer replications, and it is written out as such. A second one means
// "now": the temporary output files are removed and the process ends at
// once, so nothing half-written is left and an existing file is untouched.
#pragma once

#include <signal.h>

#include <atomic>

namespace cbmsim {

/// Installs the handlers of SIGINT and SIGTERM for its lifetime and restores
/// the ones before when it goes. One at a time per process. A signal that was
/// ignored when the guard was made (a job started in the background by a
/// shell without job control) stays ignored.
class InterruptGuard {
 public:
  /// Throws std::logic_error when another guard is alive, std::system_error
  /// when a handler cannot be installed.
  InterruptGuard();
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  /// The number of the first signal, 0 before one: the run's stop flag
  /// (RunControl::stop points here). The handler writes it; anyone may read it.
  std::atomic<int>& stop();
  /// 130 after a SIGINT, 143 after a SIGTERM (128 + the signal's number, as a
  /// shell reports a process the signal ended), 0 before one.
  int exit_status() const;

 private:
  struct sigaction previous_int_ {};
  struct sigaction previous_term_ {};
};

}  // namespace cbmsim
