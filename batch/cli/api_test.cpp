/*
 * Checks the programming interface against the command line itself: the same study goes through
 * plan_study, run_study and the text functions on one side and through batch_main on the other,
 * and the texts must be equal byte for byte. The other tests compare the lines a RequestFault or
 * OutputFault carries, the list of entries read from a study, and the end of a run abandoned from
 * its progress callback. The helper `request` builds the requests and `refused` turns a refusal
 * into lines that can be compared.
 */
#include "batch/cli/api.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "batch/cli/cli.hpp"

#ifndef CBMSIM_EXAMPLES_DIR
#error "CBMSIM_EXAMPLES_DIR, the examples/ folder, is set per target in batch/CMakeLists.txt"
#endif

namespace cbmsim {
namespace {

const std::string kVariant1 = std::string(CBMSIM_EXAMPLES_DIR) + "/variant1-normal.study";

std::string file_text(const std::string& path) {
  // Binary mode keeps the bytes as they are; a file that cannot be opened gives an empty text.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

/// Standard output of the command line with these arguments.
std::string command_output(std::vector<std::string> args, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out, err;
  // The command line runs on 3 threads whatever the request asks, so a match also shows that the
  // thread count leaves the output alone. The cases therefore give no --threads of their own.
  args.insert(args.begin(), {"--quiet", "--threads", "3"});
  EXPECT_EQ(batch_main(args, in, out, err), kExitOk) << err.str();
  return out.str();
}

/// A request for the study at `study` (a path, or the text with `text`) and the options
/// given as (name, token) pairs.
StudyRequest request(const std::string& study, std::initializer_list<std::pair<std::string_view, std::string>> options,
                     bool text = false) {
  StudyRequest r;
  r.study = study;
  r.study_is_text = text;
  for (const auto& [name, token] : options) {
    // A name that is none of the first five falls through to precision, so a misspelt one sets
    // that field.
    std::optional<std::string>* const field = name == "seed"           ? &r.seed
                                              : name == "replications" ? &r.replications
                                              : name == "points"       ? &r.points
                                              : name == "threads"      ? &r.threads
                                              : name == "vary"         ? &r.vary
                                                                       : &r.precision;
    *field = token;
  }
  return r;
}

std::vector<std::string> refused(const StudyRequest& request) {
  try {
    plan_study(request);
  } catch (const RequestFault& fault) {
    return fault.lines();
  }
  // A line no fault has, so a request accepted by mistake fails the comparison and says why.
  return {"(accepted)"};
}

TEST(StudyApi, ARequestGivesTheCommandLinesCsvAndJson) {
  struct Case {
    StudyRequest request;
    std::vector<std::string> args;  // the same run on the command line, before the study
  };
  const Case cases[] = {
      {request(kVariant1, {{"seed", "42"}, {"replications", "5000"}, {"points", "7"}}),
       {"--seed", "42", "--replications", "5000", "--points", "7", kVariant1}},
      {request(file_text(kVariant1), {{"seed", "3"}, {"vary", "AP=0.6:0.9:4"}}, true),
       {"--seed", "3", "--vary", "AP=0.6:0.9:4", "-"}},
      {request(kVariant1, {{"seed", "5"}, {"threads", "2"}, {"precision", "0.01"}}),
       {"--seed", "5", "--precision", "0.01", kVariant1}},
  };
  for (const Case& c : cases) {
    const RunPlan plan = plan_study(c.request);
    const StudyResult result = run_study(plan, {});
    // The text that the request carries is what the command line must find on standard input for
    // its "-".
    const std::string input = c.request.study_is_text ? c.request.study : "";
    std::vector<std::string> csv = c.args, json = c.args;
    csv.insert(csv.begin(), {"--format", "csv"});
    json.insert(json.begin(), {"--format", "json"});
    EXPECT_EQ(csv_text(plan, result), command_output(csv, input)) << c.args.front() << ' ' << c.args[1];
    EXPECT_EQ(json_text(plan, result), command_output(json, input)) << c.args.front() << ' ' << c.args[1];
  }
}

TEST(StudyApi, AFaultIsTheCommandLinesMessageWithoutTheProgramsName) {
  std::string bad_MM = file_text(kVariant1);
  // Nine characters, the length of "MM = 1000", are replaced in place, so the line keeps its
  // number, 5, which the message expected below names. If the example loses that text, replace
  // throws.
  bad_MM.replace(bad_MM.find("MM = 1000"), 9, "MM = 1.5");
  const struct {
    StudyRequest request;
    std::vector<std::string> lines;
  } cases[] = {
      {request(kVariant1, {{"seed", "-1"}}), {"--seed: \"-1\" — ожидается целое число от 0 до 18446744073709551615"}},
      {request(bad_MM, {}, true),
       {"<stdin>:5: MM: \"1.5\" — не целое число: введите целое число от 1 до 32766 (цифры без точки)"}},
      {request("/nonexistent/x.study", {}), {"/nonexistent/x.study: не удается прочитать файл исследования"}},
      {request(kVariant1, {{"vary", "AP1=0.6:0.9:4"}}),
       {"--vary: AP1 — запись не используется в этом исследовании (только при VV = 3 или 4)"}},
  };
  for (const auto& c : cases) EXPECT_EQ(refused(c.request), c.lines) << c.request.study;
}

TEST(StudyApi, TheEntriesOfAStudyAreThoseItUsesInDialogOrder) {
  // Law 1 with LOMA given: checked, and left out as the dialog leaves it; no MM.
  const std::string text =
      "VV = 1\nNN = 0.05\nDS = 0.3\nNK = 0.2\nZZZZ = 1\nLOMA = 0.9\nAP = 0.9\nTKON = 0.01\n"
      "TMN = 0.05\nTVOS = 0.2\nTRKON = 1\nTRTO = 2\nTRREM = 10\nZAW = 0.3\n";
  std::string names;
  for (const StudyEntry& entry : read_study_entries(request(text, {}, true))) {
    // An integer entry is marked with "#", and std::to_string writes six decimals, so 0.05 reads
    // "NN=0.050000".
    names += std::string(entry.name) + (entry.integer ? "#" : "") + "=" + std::to_string(entry.value) + " ";
  }
  EXPECT_EQ(names,
            "VV#=1.000000 NN=0.050000 DS=0.300000 NK=0.200000 ZZZZ#=1.000000 AP=0.900000 TKON=0.010000 "
            "TMN=0.050000 TVOS=0.200000 TRKON=1.000000 TRTO=2.000000 TRREM=10.000000 ZAW=0.300000 ");
  // The text now holds two LOMA lines, 0.9 and 2; it is refused although LOMA is not among the
  // entries listed.
  EXPECT_THROW(read_study_entries(request(text + "LOMA = 2\n", {}, true)), RequestFault);
}

TEST(StudyApi, AnOutputPathIsReadByItsOptionAndAFileThatCannotBeWrittenSaysSo) {
  const RunPlan plan = plan_study(request(kVariant1, {{"seed", "1"}, {"replications", "100"}}));
  const StudyResult result = run_study(plan, {});
  try {
    write_plot_file(plan, result, "p.png");
    ADD_FAILURE() << "p.png accepted";
  } catch (const OutputFault&) {
    ADD_FAILURE() << "a refused path is not an output fault";
  } catch (const RequestFault& fault) {
    EXPECT_EQ(fault.lines(), std::vector<std::string>{"--plot: \"p.png\" — имя файла должно оканчиваться на .svg "
                                                      "(этот параметр пишет только такой файл)"});
  }
  try {
    // The name ends as the option wants, so the path is accepted and it is the opening that fails,
    // for want of the directory.
    write_report_file(plan, result, "/nonexistent/r.html");
    ADD_FAILURE() << "/nonexistent/r.html written";
  } catch (const OutputFault& fault) {
    EXPECT_EQ(fault.lines(),
              std::vector<std::string>{"--report: /nonexistent/r.html: не удается открыть файл для записи"});
  }
}

TEST(StudyApi, AnAbandonedRunEndsWithoutAResult) {
  const RunPlan plan = plan_study(request(kVariant1, {{"seed", "1"}, {"replications", "100000"}, {"threads", "3"}}));
  // Once at the start, once halfway through the cycles of the run.
  const std::uint64_t cycles = 100000 * 6;
  // With 6 points by default the run has 600000 cycles, so the second round raises the flag at
  // 300000.
  for (const std::uint64_t at : {std::uint64_t{0}, cycles / 2}) {
    std::atomic<bool> abandon{at == 0};
    std::atomic<int> stop{0};
    // A plain integer is enough, since progress is called on the computing thread, the one that
    // calls run_study.
    std::uint64_t seen = 0;
    StudyWatch watch;
    watch.stop = &stop;
    watch.abandon = &abandon;
    watch.progress = [&](std::uint64_t done, std::uint64_t) {
      seen = done;
      if (done >= at) abandon = true;
    };
    EXPECT_THROW(run_study(plan, watch), RunAbandoned) << at;
    // Shows that the second run did get halfway before it ended; for the first it holds trivially.
    EXPECT_GE(seen, at);
  }
}

}  // namespace
}  // namespace cbmsim
