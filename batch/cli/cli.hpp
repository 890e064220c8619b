// The command line of cbmsim-batch: its options, and the run from the
// arguments to the exit status.
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/cli/studyfile.hpp"
#include "batch/engine/cluster.hpp"
#include "batch/engine/engine.hpp"
#include "batch/outputs/output.hpp"
#include "batch/outputs/output_file.hpp"
#include "batch/stats/result.hpp"

namespace cbmsim {

/// Exit statuses: done; an output could not be written (or an internal
/// fault); a bad option or study file, or an output path that cannot be
/// opened (nothing was computed).
inline constexpr int kExitOk = 0;
inline constexpr int kExitOutput = 1;
inline constexpr int kExitUsage = 2;

/// The options as given.
struct Options {
  std::optional<std::uint64_t> seed;          ///< none: from the clock
  std::optional<std::uint64_t> replications;  ///< none: MM of the study
  int points = 6;
  int threads = 0;  ///< 0: all hardware threads
  Format format = Format::table;
  std::string plot;                 ///< empty: no plot
  std::optional<double> precision;  ///< relative 95% half-width to reach; none: a fixed count
  std::string vary;                 ///< "NAME=FROM:TO:COUNT" as given (its shape checked); empty: none
  std::string report;               ///< empty: no HTML report
  std::string xlsx;                 ///< empty: no workbook
  bool progress = false;            ///< show the progress on standard error
  bool quiet = false;               ///< no summary lines on standard error
  std::string study;                ///< path of the study file, "-" for standard input
  bool help = false;
  bool version = false;
};

/// The usage line.
std::string usage();

/// The text of --help, made from the table of options; within 80 columns
/// and 25 lines.
std::string help_text();

/// Parses the arguments after the program name. Every fault adds one
/// message to `faults` (broken at blanks into lines of at most 80 columns).
Options parse_options(const std::vector<std::string>& args, std::vector<std::string>& faults);

/// The most replications per point a precision target may reach when
/// --replications does not say.
inline constexpr std::uint64_t kPrecisionCap = 100000000;

/// What the options and the study file decided, before anything is computed.
struct RunPlan {
  Options options;
  StudyFile file;                ///< as read (the second entry as in the file, if there)
  std::optional<VaryInfo> vary;  ///< the second entry and its values
  std::vector<STUDY> slices;     ///< the study of each slice, the value written in
  std::uint64_t seed = 0;
  std::uint64_t replications = 0;  ///< per point; with a precision target, the most it may reach
  int threads = 1;
  std::string command_line;  ///< to reproduce the run, the seed included
};

/// The output files, opened before anything is computed so that a path that
/// cannot be written costs nothing, and replaced only when written whole.
struct RunOutputs {
  std::unique_ptr<OutputFile> plot;    ///< null: no plot
  std::unique_ptr<OutputFile> report;  ///< null: no HTML report
  std::unique_ptr<OutputFile> xlsx;    ///< null: no workbook
};

// The steps of batch_main, in order. A step that returns a status ends the
// run with it; nothing: go on.

/// Parses the options; answers --help and --version.
std::optional<int> read_command_line(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                                     Options& options);

/// Reads the study file, checks the values of the second entry against the
/// study, and fixes the seed, the counts and the slices.
std::optional<int> plan_run(const Options& options, const std::vector<std::string>& args, std::istream& in,
                            std::ostream& err, const Cluster& cluster, RunPlan& plan);

/// Refuses an output path that is the study file or another output, and
/// opens every output file.
std::optional<int> open_outputs(const RunPlan& plan, std::ostream& err, RunOutputs& outputs);

/// How the run is watched and stopped: `stop` is what a signal handler
/// writes its signal's number into, `progress` what a progress meter is fed
/// by. The test hooks of `hooks` are kept.
RunControl make_control(const RunPlan& plan, const RunControl& hooks, std::atomic<int>& stop, std::ostream& err);

/// Who computes the tasks: the one place that decides it (the threads of
/// this process, or of every process under a launcher).
std::unique_ptr<TaskRunner> make_runner(const Cluster& cluster, const RunControl& control);

/// The computation: both passes, every slice.
StudyResult compute(const RunPlan& plan, TaskRunner& runner);

/// Writes every output (standard output in the chosen format, the plot)
/// from the result. Returns kExitOk, or kExitOutput when one could not be
/// written.
int write_outputs(const RunPlan& plan, const StudyResult& result, RunOutputs& outputs, std::ostream& out,
                  std::ostream& err);

/// The summary lines on standard error: seed, work, time and throughput,
/// the precision reached, and the best points (unless --quiet).
void report_run(const RunPlan& plan, const StudyResult& result, double seconds, int threads, std::ostream& err);

/// The exit status: after an interrupt, says how far the run came and
/// returns 128 + the signal's number; else `written`.
int finish(const StudyResult& result, int signal, int written, std::ostream& err);

/// The whole run: options, study file, computation, output. Returns the
/// exit status. `hooks`: the test hooks of the run (RunControl's
/// stop_at_block, thread_starting, task_starting).
int batch_main(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
               const RunControl& hooks = {});

/// The same, as one process of a run spread over several (batch/cluster.hpp):
/// every rank runs it with the same arguments; the leader's streams are the
/// user's, the others' are discarded.
int batch_main(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
               const Cluster& cluster, const RunControl& hooks = {});

}  // namespace cbmsim
