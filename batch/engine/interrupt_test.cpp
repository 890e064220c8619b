#include "batch/engine/interrupt.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "batch/outputs/output_file.hpp"

namespace cbmsim {
namespace {

namespace fs = std::filesystem;

/// The signals the guard handles.
constexpr int kGuarded[] = {SIGINT, SIGTERM, SIGUSR1, SIGHUP, SIGQUIT, SIGPIPE};

/// The handlers of the guarded signals as the test found them, put back at its end.
class InterruptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (std::size_t i = 0; i < std::size(kGuarded); ++i) ASSERT_EQ(::sigaction(kGuarded[i], nullptr, &saved_[i]), 0);
  }
  void TearDown() override {
    for (std::size_t i = 0; i < std::size(kGuarded); ++i) ::sigaction(kGuarded[i], &saved_[i], nullptr);
  }
  static void set(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(::sigaction(signal, &action, nullptr), 0);
  }
  static void (*handler_of(int signal))(int) {
    struct sigaction action {};
    ::sigaction(signal, nullptr, &action);
    return action.sa_handler;
  }

 private:
  struct sigaction saved_[std::size(kGuarded)]{};
};

TEST_F(InterruptTest, TheFirstSignalOnlyRaisesTheStopFlag) {
  // A closed terminal (SIGHUP) stops the run as SIGTERM does.
  const std::pair<int, int> cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGUSR1, 138}, {SIGHUP, 129}};
  for (const auto& [signal, status] : cases) {
    InterruptGuard guard;
    EXPECT_EQ(guard.stop().load(), 0);
    EXPECT_EQ(guard.exit_status(), 0);
    ASSERT_EQ(::raise(signal), 0);  // the process goes on
    EXPECT_EQ(guard.stop().load(), signal);
    EXPECT_EQ(guard.exit_status(), status);
  }
}

TEST_F(InterruptTest, TheOldHandlersComeBackAndAnIgnoredSignalStaysIgnored) {
  set(SIGINT, SIG_IGN);
  set(SIGTERM, SIG_DFL);
  {
    InterruptGuard guard;
    EXPECT_EQ(handler_of(SIGINT), SIG_IGN);
    EXPECT_NE(handler_of(SIGTERM), SIG_DFL);
    ASSERT_EQ(::raise(SIGINT), 0);
    EXPECT_EQ(guard.stop().load(), 0);
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_EQ(guard.stop().load(), SIGTERM);
  }
  EXPECT_EQ(handler_of(SIGINT), SIG_IGN);
  EXPECT_EQ(handler_of(SIGTERM), SIG_DFL);
}

TEST_F(InterruptTest, AReaderThatWentAwayIsAFailedWriteNotTheEndOfTheRun) {
  set(SIGPIPE, SIG_DFL);
  {
    InterruptGuard guard;
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    errno = 0;
    EXPECT_EQ(::write(ends[1], "x", 1), -1);  // the process is still here
    EXPECT_EQ(errno, EPIPE);
    ::close(ends[1]);
    EXPECT_EQ(guard.stop().load(), 0);
  }
  EXPECT_EQ(handler_of(SIGPIPE), SIG_DFL);
}

TEST_F(InterruptTest, OneGuardAtATimeAndEachStartsClear) {
  {
    InterruptGuard guard;
    ASSERT_EQ(::raise(SIGINT), 0);
    EXPECT_THROW(InterruptGuard second, std::logic_error);
    EXPECT_EQ(guard.stop().load(), SIGINT);  // the failed one changed nothing
  }
  InterruptGuard guard;
  EXPECT_EQ(guard.stop().load(), 0);
}

/// A second signal ends the process at once, with the status of the second
/// signal, and takes the temporary output files with it.
class InterruptDeathTest : public InterruptTest {
 protected:
  void SetUp() override {
    InterruptTest::SetUp();
    std::string name = (fs::temp_directory_path() / "cbmsim-interrupt-XXXXXX").string();
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    dir_ = name;
  }
  void TearDown() override {
    fs::remove_all(dir_);
    InterruptTest::TearDown();
  }
  std::set<std::string> names() const {
    std::set<std::string> result;
    for (const auto& entry : fs::directory_iterator(dir_)) result.insert(entry.path().filename().string());
    return result;
  }
  fs::path dir_;
};

/// In the child: outputs half written, then two signals.
[[noreturn]] void interrupt_twice(const fs::path& dir, int first, int second, bool launched) {
  OutputFile fresh;
  OutputFile replacing;
  std::string reason;
  if (!fresh.open((dir / "new.csv").string(), reason) || !replacing.open((dir / "old.svg").string(), reason)) {
    ::_exit(1);
  }
  fresh.stream() << std::string(100000, 'x');  // more than a buffer: some of it is on disk
  replacing.stream() << std::string(100000, 'y');
  InterruptGuard guard(launched, remove_pending_outputs);
  ::raise(first);
  if (guard.stop().load() != first) ::_exit(2);
  ::raise(second);
  ::_exit(3);  // not reached
}

TEST_F(InterruptDeathTest, ASecondSignalEndsTheRunAndLeavesNoPartialFile) {
  struct Case {
    int first, second, status;
    bool launched;  // under an MPI launcher, the first SIGTERM already ends the run
  };
  const std::vector<Case> cases = {{SIGINT, SIGINT, 130, false},
                                   {SIGTERM, SIGTERM, 143, false},
                                   {SIGINT, SIGTERM, 143, false},
                                   {SIGTERM, SIGINT, 130, false},
                                   {SIGUSR1, SIGINT, 130, false},
                                   {SIGTERM, SIGINT, 143, true},
                                   {SIGUSR1, SIGTERM, 143, true},
                                   {SIGHUP, SIGINT, 130, false},
                                   // Ctrl-\ ends the run at once, as a second signal does.
                                   {SIGQUIT, SIGQUIT, 131, false},
                                   {SIGINT, SIGQUIT, 131, false}};
  for (const Case& c : cases) {
    std::ofstream(dir_ / "old.svg", std::ios::binary) << "old";
    EXPECT_EXIT(interrupt_twice(dir_, c.first, c.second, c.launched), ::testing::ExitedWithCode(c.status),
                "^cbmsim-batch: остановлено немедленно: ничего не записано, прежние файлы не изменены\n$")
        << c.first << " then " << c.second;
    EXPECT_EQ(names(), std::set<std::string>{"old.svg"});
    std::ifstream in(dir_ / "old.svg", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "old");
  }
}

}  // namespace
}  // namespace cbmsim
