// cbmsim-batch --optimize from the command line to the exit status.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "batch/cli/cli.hpp"
#include "batch/cli/options.hpp"
#include "batch/cli/run.hpp"

namespace cbmsim {
namespace {

// Runs batch_main in the test's own process on string streams, so that the exit status, standard
// output and standard error of a search come back as plain values to compare. The tests follow a
// search from refused options, through finished runs with and without an interior optimum, to a
// run stopped between rounds. Results are expected on standard output and messages on standard
// error. The finished and interrupted runs give a seed, since without one it is taken from the
// clock and the expected texts could change from run to run.
struct RunOutput {
  int status;
  std::string out, err;
};

// The input matters when the study argument is "-"; tests that name a file leave it empty.
RunOutput run(const std::vector<std::string>& args, const RunControl& hooks = {}, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out, err;
  const int status = batch_main(args, in, out, err, hooks);
  return {status, out.str(), err.str()};
}

std::string example(const char* file) { return std::string(CBMSIM_EXAMPLES_DIR) + "/" + file; }

/// The lines of the text that begin with `start`.
std::vector<std::string> lines_starting(const std::string& text, const std::string& start) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // rfind from position 0 can match only at the line's start, so this is a prefix test. An empty
    // start matches every line, which turns the function into a line counter.
    if (line.rfind(start, 0) == 0) lines.push_back(line);
  }
  return lines;
}

// Conflicts between options are looked for after all arguments are read, so --points is refused
// although it stands before --optimize. A bad value is refused as it is read: "1" fails because
// both ends of the range (0, 1) are excluded.
TEST(OptimizeOptions, WhatDoesNotGoWithASearchIsRefusedInOneLine) {
  const std::string study = example("variant1-normal.study");
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--optimize", "KTI1", "--precision", "0.1", study},
       "cbmsim-batch: --precision не сочетается с --optimize: точность оптимума задает --optimize-precision"},
      {{"--points", "8", "--optimize", "TREL", study},
       "cbmsim-batch: --points не сочетается с --optimize: точки поиска выбираются по раундам"},
      {{"--optimize-precision", "0.01", study},
       "cbmsim-batch: --optimize-precision задается только вместе с --optimize"},
      {{"--fixed-range", study}, "cbmsim-batch: --fixed-range задается только вместе с --optimize"},
      {{"--optimize", "KTI", study}, "cbmsim-batch: --optimize: \"KTI\" — ожидается KTI1 или TREL"},
      {{"--optimize", "KTI1", "--optimize-precision", "1", study},
       "cbmsim-batch: --optimize-precision: \"1\" — ожидается число больше 0 и меньше 1"},
  };
  for (const auto& c : cases) {
    const RunOutput result = run(c.args);
    EXPECT_EQ(result.status, kExitUsage) << c.message;
    EXPECT_EQ(result.out, "") << c.message;
    // The whole text is compared, so a second fault or a missing usage line fails the case too.
    EXPECT_EQ(result.err, std::string(c.message) + "\n" + usage() + "\n");
  }
}

TEST(OptimizeRun, TheSameSeedGivesTheSameBytesOnAnyNumberOfThreads) {
  for (const char* format : {"json", "csv", "table"}) {
    const std::vector<std::string> args = {"--seed",   "9",      "--optimize",
                                           "TREL",     "--vary", "AP=0.85:0.9:2",
                                           "--format", format,   example("variant1-normal.study")};
    std::vector<std::string> with_threads = args;
    // The pair goes in front so that the thread count stays at index 1, where the loop below
    // replaces it.
    with_threads.insert(with_threads.begin(), {"--threads", "1"});
    const RunOutput one = run(with_threads);
    ASSERT_EQ(one.status, 0) << one.err;
    for (const char* threads : {"3", "8"}) {
      with_threads[1] = threads;
      const RunOutput other = run(with_threads);
      EXPECT_EQ(other.out, one.out) << format << ", " << threads << " threads";
      // Of standard error, just the lines for the varied AP values are held equal; the other
      // messages are not compared.
      EXPECT_EQ(lines_starting(other.err, "cbmsim-batch: AP = "), lines_starting(one.err, "cbmsim-batch: AP = "));
    }
  }
}

TEST(OptimizeRun, SaysTheOptimumOnStandardErrorInEveryFormat) {
  // MM may be left out: the search chooses its counts.
  const std::string study =
      "VV = 1\nNN = 0.05\nDS = 0.3\nNK = 0.2\nZZZZ = 1\nAP = 0.9\nTKON = 0.01\nTMN = 0.05\n"
      "TVOS = 0.2\nTRKON = 1\nTRTO = 2\nTRREM = 10\nZAW = 0.3\n";
  for (const char* format : {"table", "csv", "json"}) {
    const RunOutput result = run({"--seed", "4", "--optimize", "KTI1", "--format", format, "-"}, {}, study);
    ASSERT_EQ(result.status, 0) << result.err;
    // The prefix stops after two decimals, so any optimum from 0.11 to below 0.12 passes whatever
    // digits follow.
    const std::vector<std::string> lines =
        lines_starting(result.err, "cbmsim-batch: оптимальная периодичность по KTI1: 0.11");
    ASSERT_EQ(lines.size(), 1u) << result.err;
    EXPECT_NE(lines.front().find("); TREL = "), std::string::npos);
    // No --optimize-precision is given, so 0.05 is the default. The newlines at both ends make the
    // message a whole line.
    EXPECT_NE(result.err.find("\ncbmsim-batch: точность 0.05 (полуширина 95% периодичности): достигнута\n"),
              std::string::npos);
  }
}

TEST(OptimizeRun, NoInteriorOptimumIsSaidAndEndsWell) {
  // Restoration free of labour: no inspection is cheapest, up to the
  // entries' limit of 1000 mean lives.
  const std::string study =
      "VV = 1\nNN = 0.05\nDS = 0.3\nNK = 0.2\nZZZZ = 1\nAP = 0.9\nTKON = 0.01\nTMN = 0.05\n"
      "TVOS = 0.2\nTRKON = 1\nTRTO = 2\nTRREM = 0\nZAW = 0.3\n";
  // Without --fixed-range the search may leave NN..DS, which is how it reaches 1000 from a DS of
  // 0.3.
  const RunOutput result = run({"--seed", "4", "--optimize", "TREL", "--format", "json", "-"}, {}, study);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("cbmsim-batch: оптимальная периодичность по TREL: оптимума внутри допустимого диапазона "
                            "нет: TREL лучше всего на верхнем краю, при периодичности 1000;"),
            std::string::npos)
      << result.err;
  // The missing optimum is written as null, and the edge where TREL was best goes into a separate
  // field, so a reader of the JSON cannot take 1000 for an optimum.
  EXPECT_NE(result.out.find("\"state\": \"at_end\", \"periodicity\": null,"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("\"end\": 1000,"), std::string::npos);
}

TEST(OptimizeRun, AnInterruptedSearchWritesItsLastCompleteRoundAndSaysSo) {
  // Block 10 is past the first rounds' 4 blocks and within the first window's 16.
  RunControl hooks;
  hooks.stop_at_block = 10;
  const std::vector<std::string> args = {
      "--seed", "6", "--optimize", "KTI1", "--format", "csv", "--threads", "2", example("variant1-normal.study")};
  const RunOutput cut = run(args, hooks);
  EXPECT_EQ(cut.status, 130);
  EXPECT_NE(cut.err.find("cbmsim-batch: поиск прерван: записан последний полный раунд (1-й)\n"), std::string::npos)
      << cut.err;
  EXPECT_NE(cut.err.find("cbmsim-batch: прервано: записан последний полный раунд поиска\n"), std::string::npos);
  // The grid over NN..DS at 4 blocks a point, nine rows.
  EXPECT_EQ(lines_starting(cut.out, "").size(), 10u);
  EXPECT_NE(cut.out.find(",6,16384,"), std::string::npos) << cut.out;

  // Stopped in the first round: nothing to write.
  hooks.stop_at_block = 0;
  // The arguments are unchanged; only the stop moves, to before any round is complete. The status
  // is still 130, but standard output stays empty, without even a CSV header.
  const RunOutput nothing = run(args, hooks);
  EXPECT_EQ(nothing.status, 130);
  EXPECT_EQ(nothing.out, "");
  EXPECT_NE(nothing.err.find("прервано: ни один раунд поиска не завершен, не записано ничего\n"), std::string::npos);
}

}  // namespace
}  // namespace cbmsim
