/*
 * Checks the meter's text byte for byte, with time supplied by the tests instead of a real clock.
 * Most cases build a Fixture, set `now`, call update and compare the string stream with the exact
 * expected output, so a changed blank, carriage return or rounding rule fails here. The order
 * matters in each step: `now` must be set before the call that is to see it. The later cases add
 * pass names, first directly through begin_pass and then through NamedPasses wrapped around a stub
 * runner that reports to the same meter.
 */
#include "batch/engine/progress.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace cbmsim {
namespace {

// The table holds all eight combinations of the three flags. The progress option gives lines even
// when the terminal flag is set; without it the terminal flag alone decides between a redrawn line
// and nothing.
TEST(ProgressMode, QuietWinsThenTheOptionThenTheTerminal) {
  struct Case {
    bool progress, quiet, terminal;
    ProgressMode mode;
  };
  const std::vector<Case> cases = {
      {false, false, false, ProgressMode::none}, {false, false, true, ProgressMode::terminal},
      {true, false, false, ProgressMode::lines}, {true, false, true, ProgressMode::lines},
      {false, true, false, ProgressMode::none},  {false, true, true, ProgressMode::none},
      {true, true, false, ProgressMode::none},   {true, true, true, ProgressMode::none},
  };
  for (const Case& c : cases) {
    // A failure prints the three flags as digits, so 101 means progress, not quiet, terminal.
    EXPECT_EQ(progress_mode(c.progress, c.quiet, c.terminal), c.mode) << c.progress << c.quiet << c.terminal;
  }
}

/// A meter on a string stream with a clock the test sets.
struct Fixture {
  // The clock closure holds `this`, so it reads whatever `now` the test set last and counts how
  // often it is asked.
  explicit Fixture(ProgressMode mode)
      : meter(err, mode, [this] {
          ++clock_reads;
          return now;
        }) {}
  std::ostringstream err;
  double now = 0.0;
  int clock_reads = 0;
  // Must stay the last member: the meter is handed a reference to `err` and a clock reading `now`
  // and `clock_reads`, which have to be initialised before it is built. Being last it is also
  // destroyed first, while the stream it may still clear a line on is alive.
  ProgressMeter meter;
};

TEST(ProgressMeter, ARunOfUnderASecondShowsNothing) {
  for (ProgressMode mode : {ProgressMode::none, ProgressMode::terminal, ProgressMode::lines}) {
    Fixture f(mode);
    // A hundredth of a second per step, stopping at 0.99, so finish too comes before the first
    // second is over.
    for (f.now = 0.0; f.now < 0.99; f.now += 0.01) f.meter.update(static_cast<std::uint64_t>(f.now * 1000), 1000);
    f.meter.finish();
    EXPECT_EQ(f.err.str(), "") << static_cast<int>(mode);
  }
}

// The count of zero covers construction as well: in this mode even the start time is not taken.
TEST(ProgressMeter, NoneNeverReadsTheClockNorWrites) {
  Fixture f(ProgressMode::none);
  f.now = 100.0;
  f.meter.update(1, 2);
  f.meter.finish();
  EXPECT_EQ(f.clock_reads, 0);
  EXPECT_EQ(f.err.str(), "");
}

TEST(ProgressMeter, TerminalRedrawsOneLineTenTimesASecondAndClearsIt) {
  Fixture f(ProgressMode::terminal);
  f.now = 1.0;
  // 10000 tasks in 1 s give 10000 per second, and the 10000 left take 1 s; half of the 24 bar
  // cells are filled.
  f.meter.update(10000, 20000);
  const std::string first = "\r[############............]  50% 10000 повторений/с, осталось 0:00:01";
  EXPECT_EQ(f.err.str(), first);
  f.now = 1.09;  // too soon to redraw
  f.meter.update(10500, 20000);
  EXPECT_EQ(f.err.str(), first);
  // One digit fewer in the rate: a blank covers the old line's last column.
  f.now = 2.0;
  // 15000 tasks in 2 s give 7500 per second; the 5000 left need 0.67 s, shown rounded as one
  // second.
  f.meter.update(15000, 20000);
  const std::string second = "\r[##################......]  75% 7500 повторений/с, осталось 0:00:01 ";
  EXPECT_EQ(f.err.str(), first + second);
  f.meter.finish();
  // 67 is the width of the second text without its trailing blank. Columns are counted, not bytes:
  // a Cyrillic letter takes two bytes in UTF-8 but one column.
  EXPECT_EQ(f.err.str(), first + second + "\r" + std::string(67, ' ') + "\r");
  // After finish the meter stays silent, even with new figures and more than a second gone by.
  f.now = 5.0;
  f.meter.update(20000, 20000);
  f.meter.finish();
  EXPECT_EQ(f.err.str(), first + second + "\r" + std::string(67, ' ') + "\r");
}

TEST(ProgressMeter, TerminalLineFigures) {
  struct Case {
    std::uint64_t done, planned;
    std::string phase, line;
  };
  // Each case is drawn at 1 s, so the rate equals `done`. With 1 of 7201 done, 7200 s remain,
  // shown as 2:00:00; a far longer wait stops at 999:59:59. The name, colon and blank shorten the
  // 24-cell bar: a six-letter name leaves 16 cells, a nine-letter one 13.
  const std::vector<Case> cases = {
      // Before the first task the time left is unknown.
      {0, 1000, "", "\r[........................]   0% 0 повторений/с"},
      // Never 100% before the end, nor a full bar.
      {999, 1000, "", "\r[#######################.]  99% 999 повторений/с, осталось 0:00:00"},
      {1000, 1000, "", "\r[########################] 100% 1000 повторений/с, осталось 0:00:00"},
      {1, 7201, "", "\r[........................]   0% 1 повторений/с, осталось 2:00:00"},
      {1, 1000000000, "", "\r[........................]   0% 1 повторений/с, осталось 999:59:59"},
      {0, 0, "", "\r[........................]   0% 0 повторений/с"},
      // The pass's name takes its columns from the bar.
      {500, 1000, "расчёт", "\rрасчёт: [########........]  50% 500 повторений/с, осталось 0:00:01"},
      {1000000000, 1000000000, "сравнение",
       "\rсравнение: [#############] 100% 1000000000 повторений/с, осталось 0:00:00"},
  };
  for (const Case& c : cases) {
    Fixture f(ProgressMode::terminal);
    f.meter.begin_pass(c.phase, true);
    f.now = 1.0;
    f.meter.update(c.done, c.planned);
    EXPECT_EQ(f.err.str(), c.line);
  }
}

TEST(ProgressMeter, LinesAtMostOneASecondAndTheLastFiguresAtTheEnd) {
  Fixture f(ProgressMode::lines);
  f.now = 0.5;
  f.meter.update(50, 400);
  f.now = 1.0;
  f.meter.update(100, 400);
  f.now = 1.5;
  f.meter.update(150, 400);
  f.now = 2.0;
  f.meter.update(200, 400);
  f.now = 2.5;
  // Only half a second after the last line, so these figures are held back until finish writes
  // them: 300 tasks in 2.5 s are 120 per second.
  f.meter.update(300, 400);
  const std::string shown =
      "выполнено 25%, 100 повторений/с, осталось 0:00:03\n"
      "выполнено 50%, 100 повторений/с, осталось 0:00:02\n";
  EXPECT_EQ(f.err.str(), shown);
  f.meter.finish();
  EXPECT_EQ(f.err.str(), shown + "выполнено 75%, 120 повторений/с, осталось 0:00:01\n");
}

TEST(ProgressMeter, NamesThePassAndCountsReplicationsPerSecondOfTheRun) {
  Fixture f(ProgressMode::lines);
  f.meter.begin_pass("расчёт", true);
  f.now = 1.0;
  // The plan of 2000 covers both passes over 1000 replications, so the first pass ends at 50%.
  // Later rates divide the same 1000 by the whole time: 500 per second at 2 s, 250 at 4 s.
  f.meter.update(1000, 2000);
  // The comparison goes over the same replications again: they are not
  // counted twice, and the rate falls to the summary's by the end.
  f.meter.begin_pass("сравнение", false);
  f.now = 2.0;
  f.meter.update(1500, 2000);
  f.meter.begin_pass("сравнение", false);  // the same pass again
  f.now = 4.0;
  f.meter.update(2000, 2000);
  EXPECT_EQ(f.err.str(),
            "расчёт: выполнено 50%, 1000 повторений/с, осталось 0:00:01\n"
            "сравнение: выполнено 75%, 500 повторений/с, осталось 0:00:01\n"
            "сравнение: выполнено 100%, 250 повторений/с, осталось 0:00:00\n");
}

/// A runner whose tasks only report progress, as the engine's do.
class ReportingRunner final : public TaskRunner {
 public:
  explicit ReportingRunner(ProgressMeter& meter) : meter_(meter) {}
  std::uint64_t run_blocks(const EngineLayout&, std::uint64_t, std::uint64_t first, std::uint64_t last,
                           std::vector<ChunkSums>&) override {
    // `done_` runs on across both kinds of task, as the meter expects a total for the whole run: 2
    // of 4 after the blocks, 4 of 4 after the pairs.
    meter_.update(done_ += last - first, 4);
    return last - first;
  }
  void run_pairs(const EngineLayout&, const PairLayout&, std::uint64_t first, std::uint64_t last,
                 std::vector<std::vector<PairMoments>>&) override {
    meter_.update(done_ += last - first, 4);
  }
  std::uint64_t wave_tasks() const override { return 7; }
  int parallelism() const override { return 3; }
  // Returns the opposite of its argument, so a wrapper that merely echoed the decision without
  // asking this runner would be caught.
  bool decided(bool decision) override { return !decision; }

 private:
  ProgressMeter& meter_;
  std::uint64_t done_ = 0;
};

TEST(NamedPasses, TellsTheMeterThePassOfTheTasksAndPassesTheRestOn) {
  Fixture f(ProgressMode::lines);
  ReportingRunner inner(f.meter);
  NamedPasses passes(inner, f.meter);
  EXPECT_EQ(passes.wave_tasks(), 7u);
  EXPECT_EQ(passes.parallelism(), 3);
  EXPECT_TRUE(passes.decided(false));
  std::vector<ChunkSums> blocks;
  std::vector<std::vector<PairMoments>> pairs;
  f.now = 1.0;
  EXPECT_EQ(passes.run_blocks(EngineLayout{}, 1, 0, 2, blocks), 2u);
  f.now = 2.0;
  passes.run_pairs(EngineLayout{}, PairLayout{}, 0, 2, pairs);
  EXPECT_EQ(f.err.str(),
            "расчёт: выполнено 50%, 2 повторений/с, осталось 0:00:01\n"
            "сравнение: выполнено 100%, 1 повторений/с, осталось 0:00:00\n");
}

// The figures at finish are those already written, so no second line appears. With nothing done
// there is no rate to estimate from, and the time left is omitted.
TEST(ProgressMeter, LinesGetNoRepeatAtTheEnd) {
  Fixture f(ProgressMode::lines);
  f.now = 1.0;
  f.meter.update(0, 400);
  f.meter.finish();
  EXPECT_EQ(f.err.str(), "выполнено 0%, 0 повторений/с\n");
}

TEST(ProgressMeter, ALineLeftOnTheTerminalIsClearedWhenTheMeterGoes) {
  std::ostringstream err;
  {
    // The clock stands at 7 throughout: age is measured from construction, not from zero. As
    // nothing was drawn, the destructor has nothing to clear.
    ProgressMeter meter(err, ProgressMode::terminal, [] { return 7.0; });
    meter.update(0, 10);  // not yet a second old
    EXPECT_EQ(err.str(), "");
  }
  double now = 0.0;
  {
    ProgressMeter meter(err, ProgressMode::terminal, [&now] { return now; });
    now = 1.0;
    meter.begin_pass("ab", true);
    meter.update(0, 10);
  }
  EXPECT_EQ(err.str(), "\rab: [....................]   0% 0 повторений/с\r" + std::string(46, ' ') + "\r");
}

}  // namespace
}  // namespace cbmsim
