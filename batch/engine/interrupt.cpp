#include "batch/engine/interrupt.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <stdexcept>
#include <system_error>

namespace cbmsim {

namespace {

/// No guard is alive.
constexpr int kNoGuard = -1;

// The state of the interrupt: kNoGuard, 0 while a guard waits, or the number
// of the first signal. This is the program's one piece of process-wide state
// besides the table of pending output files, and for the same reason: a
// signal handler receives nothing but the signal's number, so its flag can
// only be static, and it may only touch a lock-free atomic. Everything else
// about the run stays in objects passed by reference; the guard only lends
// this flag to the run while it lives.
std::atomic<int> interrupt_state{kNoGuard};

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

// What the guard's owner asked to be done before the process ends at once
// (removing the temporary output files); async-signal-safe, or null.
std::atomic<void (*)()> ending_hook{nullptr};

static_assert(std::atomic<void (*)()>::is_always_lock_free, "the signal handler needs a lock-free hook");

// Whether standard error was a terminal when the guard was made: the
// progress line may then stand on it, and is cleared before the last words.
std::atomic<bool> error_is_terminal{false};

/// What the process says as a signal ends it at once: the one line, fixed,
/// so that the handler need not make it.
constexpr char kEndedNow[] = "cbmsim-batch: остановлено немедленно: ничего не записано, прежние файлы не изменены\n";
constexpr char kClearLine[] = "\r                                                                               \r";

/// Writes all of a fixed text to standard error with write(2) alone, as a
/// handler may; a failed write is given up.
void say(const char* text, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(STDERR_FILENO, text, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text += written;
    size -= static_cast<std::size_t>(written);
  }
}

void end_now(int signal) {
  const int saved = errno;
  if (void (*const hook)() = ending_hook.load()) hook();
  if (error_is_terminal.load()) say(kClearLine, sizeof kClearLine - 1);
  say(kEndedNow, sizeof kEndedNow - 1);
  errno = saved;
  ::_exit(128 + signal);
}

// Async-signal-safe: an atomic compare-exchange, then at most the owner's
// hook, write(2) of a fixed line and _exit.
void on_interrupt(int signal) {
  int expected = 0;
  if (interrupt_state.compare_exchange_strong(expected, signal)) return;
  // A handler that began while the guard was restoring the old ones.
  if (expected == kNoGuard) return;
  end_now(signal);
}

// Under a launcher SIGTERM is how it passes on a Ctrl-C, and it follows it
// with SIGKILL within a second: too soon to finish the blocks in flight and
// write, so that SIGTERM ends the run at once, leaving no partial file.
void on_end_now(int signal) { end_now(signal); }

/// Puts `handler` in charge of `signal`, keeping its old handler in
/// `previous`; a signal ignored so far stays ignored.
void install(int signal, void (*handler)(int), struct sigaction& previous) {
  if (::sigaction(signal, nullptr, &previous) != 0) {
    throw std::system_error(errno, std::generic_category(), "sigaction");
  }
  if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = handler;
  // The signals never interrupt each other's handler: a second one waits
  // the few instructions until the first has set the flag.
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaddset(&action.sa_mask, SIGUSR1);
  sigaddset(&action.sa_mask, SIGHUP);
  sigaddset(&action.sa_mask, SIGQUIT);
  // System calls that a first signal interrupts (a worker's write, a
  // thread's join) go on: the run ends by the flag, not by EINTR.
  action.sa_flags = SA_RESTART;
  if (::sigaction(signal, &action, nullptr) != 0) {
    throw std::system_error(errno, std::generic_category(), "sigaction");
  }
}

}  // namespace

InterruptGuard::InterruptGuard(bool launched, void (*ending)()) {
  int expected = kNoGuard;
  if (!interrupt_state.compare_exchange_strong(expected, 0)) {
    throw std::logic_error("an interrupt guard is already installed");
  }
  ending_hook.store(ending);
  error_is_terminal.store(::isatty(STDERR_FILENO) == 1);
  // The signals in the order they are installed, with the handler each gets.
  struct Installed {
    int signal;
    void (*handler)(int);
    struct sigaction* previous;
  };
  const Installed table[] = {
      {SIGINT, on_interrupt, &previous_int_},   {SIGTERM, launched ? on_end_now : on_interrupt, &previous_term_},
      {SIGUSR1, on_interrupt, &previous_usr1_}, {SIGHUP, launched ? on_end_now : on_interrupt, &previous_hup_},
      {SIGQUIT, on_end_now, &previous_quit_},   {SIGPIPE, SIG_IGN, &previous_pipe_},
  };
  std::size_t installed = 0;
  try {
    for (const Installed& entry : table) {
      install(entry.signal, entry.handler, *entry.previous);
      ++installed;
    }
  } catch (...) {
    while (installed > 0) {
      --installed;
      ::sigaction(table[installed].signal, table[installed].previous, nullptr);
    }
    ending_hook.store(nullptr);
    interrupt_state.store(kNoGuard);
    throw;
  }
}

InterruptGuard::~InterruptGuard() {
  ::sigaction(SIGPIPE, &previous_pipe_, nullptr);
  ::sigaction(SIGQUIT, &previous_quit_, nullptr);
  ::sigaction(SIGHUP, &previous_hup_, nullptr);
  ::sigaction(SIGUSR1, &previous_usr1_, nullptr);
  ::sigaction(SIGTERM, &previous_term_, nullptr);
  ::sigaction(SIGINT, &previous_int_, nullptr);
  ending_hook.store(nullptr);
  interrupt_state.store(kNoGuard);
}

std::atomic<int>& InterruptGuard::stop() { return interrupt_state; }

int InterruptGuard::exit_status() const {
  const int signal = interrupt_state.load();
  return signal > 0 ? 128 + signal : 0;
}

}  // namespace cbmsim
