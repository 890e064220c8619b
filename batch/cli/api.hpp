// cbmsim-batch for another program (the Python module): a study and its
// options in, a StudyResult and the outputs of the command line out. The
// options are taken as the command line's tokens and read by its option
// table, the study by its study-file reader, so every rule and every message
// is the command line's; the run takes the steps of batch_main (run.hpp).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "batch/cli/run.hpp"
#include "batch/engine/engine.hpp"
#include "batch/stats/result.hpp"

namespace cbmsim {

/// A run asked for by a program. Each option is the token the command line
/// takes after its name ("42" for --seed 42); none: not given.
struct StudyRequest {
  std::string study;           ///< the path of a study file, or its text
  bool study_is_text = false;  ///< the text, read as the command line reads standard input ("<stdin>")
  std::optional<std::string> seed, replications, points, threads, vary, precision;
};

/// What the command line refuses before it computes (a bad option or study
/// file, a path an output option does not take): its messages, one a line,
/// without the program's name in front.
class RequestFault : public std::runtime_error {
 public:
  explicit RequestFault(std::vector<std::string> lines);
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

/// An output that could not be opened or written, in the same form.
class OutputFault : public RequestFault {
 public:
  using RequestFault::RequestFault;
};

/// The run was abandoned (StudyWatch::abandon) and has no result.
class RunAbandoned : public std::runtime_error {
 public:
  RunAbandoned() : std::runtime_error("abandoned") {}
};

/// The command line's messages (one a line, as written on standard error)
/// as another program shows them: without the program's name in front, and
/// without the usage line, which names a command that was not typed.
std::vector<std::string> message_lines(const std::string& written);

/// The options and the study read and checked, as plan_run leaves them.
/// Throws RequestFault.
RunPlan plan_study(const StudyRequest& request);

/// One entry of a study as read.
struct StudyEntry {
  std::string_view name;  ///< "AP"
  bool integer = false;
  double value = 0;
};

/// The entries of the request's study that the study uses, in dialog order,
/// read as plan_study reads them, except that MM may be left out (as when
/// the count is given), since nothing is run. Throws RequestFault.
std::vector<StudyEntry> read_study_entries(const StudyRequest& request);

/// How a run is watched and stopped from another thread.
struct StudyWatch {
  /// Nonzero: take no new block and finish with the blocks done (as a
  /// signal stops the command line). May be null.
  std::atomic<int>* stop = nullptr;
  /// True: take no new task of either pass; run_study throws RunAbandoned.
  /// May be null.
  std::atomic<bool>* abandon = nullptr;
  /// Replication cycles done and planned, on the computing thread, between tasks.
  std::function<void(std::uint64_t done, std::uint64_t planned)> progress;
  /// Where a run short of threads says so; null: nowhere.
  std::ostream* messages = nullptr;
  /// The test hooks of the run, as batch_main takes them.
  RunControl hooks;
};

/// Computes the plan on plan.threads threads, the calling one among them.
/// A cycle that cannot end throws EndlessCycle (simulation/runcycle.hpp).
StudyResult run_study(const RunPlan& plan, const StudyWatch& watch);

/// The text --format csv and --format json write.
std::string csv_text(const RunPlan& plan, const StudyResult& result);
std::string json_text(const RunPlan& plan, const StudyResult& result);

/// The file --plot, --report and --xlsx write, written whole or not at
/// all. Throws RequestFault for a path the option refuses, OutputFault for
/// a file that cannot be written (or a workbook in a build without
/// libxlsxwriter).
void write_plot_file(const RunPlan& plan, const StudyResult& result, const std::string& path);
void write_report_file(const RunPlan& plan, const StudyResult& result, const std::string& path);
void write_xlsx_file(const RunPlan& plan, const StudyResult& result, const std::string& path);

}  // namespace cbmsim
