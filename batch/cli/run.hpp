// The steps of a run of cbmsim-batch, from the arguments to the exit
// status: each a function that batch_main calls in turn.
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/cli/options.hpp"
#include "batch/cli/studyfile.hpp"
#include "batch/engine/cluster.hpp"
#include "batch/engine/engine.hpp"
#include "batch/outputs/output_file.hpp"
#include "batch/stats/result.hpp"

namespace cbmsim {

/// The most replications per point a precision target may reach when
/// --replications does not say.
inline constexpr std::uint64_t kPrecisionCap = 100000000;

/// The relative 95% half-width of the optimal periodicity a search reaches
/// when --optimize-precision does not say.
inline constexpr double kOptimumPrecision = 0.05;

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
  /// The points as listed, relative to the mean life; empty: the grid from NN to DS.
  std::vector<double> periodicities;
};

/// The output files, opened before anything is computed so that a path that
/// cannot be written costs nothing, and replaced only when written whole.
struct RunOutputs {
  std::unique_ptr<OutputFile> plot;    ///< null: no plot
  std::unique_ptr<OutputFile> report;  ///< null: no HTML report
  std::unique_ptr<OutputFile> xlsx;    ///< null: no workbook
};

/// Which of the standard descriptors the program was started without.
struct ClosedDescriptors {
  bool in = false, out = false, err = false;
};

/// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
/// no file the run opens later takes that number and receives what was
/// meant for the missing stream. The caller marks the stream failed, so that
/// what was asked for on it is reported as not written.
ClosedDescriptors open_closed_descriptors();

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

/// The computation: both passes, every slice; with --optimize, the search.
StudyResult compute(const RunPlan& plan, TaskRunner& runner);

/// The search for the best periodicity of every slice (--optimize).
StudyResult search(const RunPlan& plan, TaskRunner& runner);

/// Writes every output (standard output in the chosen format, the plot)
/// from the result. Returns kExitOk, or kExitOutput when one could not be
/// written.
int write_outputs(const RunPlan& plan, const StudyResult& result, RunOutputs& outputs, std::ostream& out,
                  std::ostream& err);

/// The summary lines on standard error: seed, work, time and throughput,
/// the precision reached, and the best points (unless --quiet).
void summarise_run(const RunPlan& plan, const StudyResult& result, double seconds, int threads, std::ostream& err);

/// The lines of each slice's optimum and search on standard error.
void summarise_search(const StudyResult& result, std::ostream& err);

/// The exit status: after an interrupt, says how far the run came and
/// returns 128 + the signal's number; else `written`.
int finish(const StudyResult& result, int signal, int written, std::ostream& err);

/// A token as a POSIX shell reads it back: as it is when it holds only
/// characters no shell treats specially, else in single quotes.
std::string shell_quoted(std::string_view token);

}  // namespace cbmsim
