// Ctrl-C and kill during a long run. The first SIGINT, SIGTERM or SIGUSR1
// asks the run to stop taking new blocks: the blocks done so far are a whole
// study with fewer replications, and it is written out as such. A second one
// means "now": the owner's hook removes the temporary output files and the process ends
// at once, so nothing half-written is left and an existing file is
// untouched; its one line on standard error says that nothing was written. Under an MPI launcher SIGTERM means "now" at
// once (the launcher sends it for a Ctrl-C and kills the processes a second later), and SIGUSR1, which the launcher
// passes on to every process, is the stop that writes the blocks done. SIGHUP (the terminal closed) stops the run as
// SIGTERM does; SIGQUIT (Ctrl-\\) means "now" at once. SIGPIPE is ignored
// for the guard's lifetime: a reader of standard output that went away
// (`| head -1`) costs that output alone, as a failed write, and the files
// are still written.
#pragma once

#include <signal.h>

#include <atomic>

namespace cbmsim {

/// Installs the handlers of SIGINT, SIGTERM, SIGUSR1, SIGHUP and SIGQUIT
/// (and ignores SIGPIPE) for its lifetime, and restores the ones before
/// when it goes. One at a time per process. A signal that was
/// ignored when the guard was made (a job started in the background by a
/// shell without job control) stays ignored.
class InterruptGuard {
 public:
  /// `launched`: the process is one rank of a job under an MPI launcher.
  /// `ending`: called (async-signal-safe, or null) just before a signal
  /// ends the process at once, to remove what must not be left behind.
  /// Throws std::logic_error when another guard is alive, std::system_error
  /// when a handler cannot be installed.
  explicit InterruptGuard(bool launched = false, void (*ending)() = nullptr);
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  /// The number of the first signal, 0 before one: the run's stop flag
  /// (RunControl::stop points here). The handler writes it; anyone may read it.
  std::atomic<int>& stop();
  /// 128 + the number of the first signal (130 after a SIGINT, 143 after a
  /// SIGTERM, 138 after a SIGUSR1, 129 after a SIGHUP), as a shell reports
  /// a process the signal ended; 0 before one.
  int exit_status() const;

 private:
  struct sigaction previous_int_ {};
  struct sigaction previous_term_ {};
  struct sigaction previous_usr1_ {};
  struct sigaction previous_hup_ {};
  struct sigaction previous_quit_ {};
  struct sigaction previous_pipe_ {};
};

}  // namespace cbmsim
