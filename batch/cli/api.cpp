/*
 * Turns a StudyRequest into the tokens of an equivalent command line and lets the command line's
 * own reader and planner judge them, so what they write to a string stream comes back as the lines
 * of a RequestFault. The RunPlan that results goes to run_study, and the plan and the StudyResult
 * then go together to the text and file functions. Those work on a copy of the plan and change
 * only its output options, so one plan and result can serve several outputs.
 */
#include "batch/cli/api.hpp"

#include <cassert>
#include <memory>
#include <sstream>
#include <string_view>

#include "batch/cli/cli.hpp"
#include "batch/cli/messages.hpp"
#include "batch/cli/options.hpp"
#include "batch/engine/cluster.hpp"
#include "batch/outputs/output.hpp"
#include "study/study.hpp"

namespace cbmsim {

namespace {

/// A message as the caller shows it: the program's name is the caller's to
/// give, and the usage line names a command that was not typed.
std::vector<std::string> message_lines_of(const std::vector<std::string>& written) {
  // Taken from fault itself, so the prefix cut below stays the one the messages are written with.
  const std::string prefix = fault("");
  const std::string usage_line = usage();
  std::vector<std::string> lines;
  for (const std::string& line : written) {
    if (line.empty() || line == usage_line) continue;
    // Only a leading prefix is cut; a study fault such as "<stdin>:5: MM: ..." has none and passes
    // whole.
    lines.push_back(line.rfind(prefix, 0) == 0 ? line.substr(prefix.size()) : line);
  }
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

/// The arguments of the command line that asks for the same run.
std::vector<std::string> arguments_of(const StudyRequest& request) {
  std::vector<std::string> args;
  // Name and value go as two tokens, so a value such as "-1" is still read as the value of its
  // option.
  auto option = [&args](std::string_view name, const std::optional<std::string>& value) {
    if (!value) return;
    args.emplace_back(name);
    args.push_back(*value);
  };
  option("--seed", request.seed);
  option("--replications", request.replications);
  option("--points", request.points);
  option("--threads", request.threads);
  option("--vary", request.vary);
  option("--precision", request.precision);
  if (request.study_is_text) {
    args.emplace_back("-");
  } else {
    // A file named "-" is not standard input; a name that begins with "-"
    // is not an option.
    const std::string& path = request.study == "-" ? std::string("./-") : request.study;
    // "-x.study" becomes "--", "-x.study"; the "./-" made above begins with a dot and needs no
    // "--".
    if (path.size() > 1 && path[0] == '-') args.emplace_back("--");
    args.push_back(path);
  }
  return args;
}

/// The text of the format the command line writes on standard output.
std::string text_of(const RunPlan& plan, const StudyResult& result, Format format) {
  RunPlan shown = plan;
  shown.options.format = format;
  // No file is opened for this call, so the copy must name none; only the text on `out` is wanted.
  shown.options.plot.clear();
  shown.options.report.clear();
  shown.options.xlsx.clear();
  RunOutputs none;
  std::ostringstream out, err;
  write_outputs(shown, result, none, out, err);
  return out.str();
}

/// One output file, as the command line writes it with `option` PATH:
/// the path read by the option table, opened and written by the run's own
/// steps.
void write_file(const RunPlan& plan, const StudyResult& result, std::string_view option, const std::string& path) {
  assert(!result.slices.empty());
  std::vector<std::string> faults;
  // The "-" stands for the study, without which the parser would add a fault of its own.
  const Options given = parse_options({std::string(option), path, "-"}, faults);
  if (!faults.empty()) throw RequestFault(message_lines_of(faults));
  RunPlan shown = plan;
  // The two paths that `option` does not name come back empty, so files the plan itself asks for
  // are not written again.
  shown.options.plot = given.plot;
  shown.options.report = given.report;
  shown.options.xlsx = given.xlsx;
  RunOutputs outputs;
  std::ostringstream out, err;
  // Opening comes first: write_outputs writes to what open_outputs has put in `outputs`.
  if (open_outputs(shown, err, outputs)) throw OutputFault(message_lines(err.str()));
  if (write_outputs(shown, result, outputs, out, err) != kExitOk) throw OutputFault(message_lines(err.str()));
}

}  // namespace

std::vector<std::string> message_lines(const std::string& written) {
  std::vector<std::string> lines;
  std::istringstream in(written);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return message_lines_of(lines);
}

// The base is initialised before the member, so joined reads the lines before they are moved away.
RequestFault::RequestFault(std::vector<std::string> lines)
    : std::runtime_error(joined(lines)), lines_(std::move(lines)) {}

RunPlan plan_study(const StudyRequest& request) {
  const std::vector<std::string> args = arguments_of(request);
  std::ostringstream out, err;
  Options options;
  // A status means that the command line would end here; its messages are then in `err`.
  if (read_command_line(args, out, err, options)) throw RequestFault(message_lines(err.str()));
  std::istringstream in(request.study_is_text ? request.study : std::string());
  const Cluster alone;
  RunPlan plan;
  if (plan_run(options, args, in, err, alone, plan)) throw RequestFault(message_lines(err.str()));
  return plan;
}

std::vector<StudyEntry> read_study_entries(const StudyRequest& request) {
  StudyRequest counted = request;
  // A count from the options lets a study without MM be read; a precision does so already.
  if (!counted.replications && !counted.precision) counted.replications = "1";
  const RunPlan plan = plan_study(counted);
  std::vector<StudyEntry> entries;
  for (const EntryInfo& info : kEntries) {
    // MM is the one entry that can be used by the study and yet be absent from it, so it alone
    // needs the second test.
    if (!entry_asked(info.entry, plan.file.study) || (info.entry == Entry::MM && !plan.file.has_MM)) continue;
    entries.push_back({info.name, info.integer, get_entry(plan.file.study, info.entry)});
  }
  return entries;
}

StudyResult run_study(const RunPlan& plan, const StudyWatch& watch) {
  std::ostringstream unread;
  std::ostream& messages = watch.messages != nullptr ? *watch.messages : unread;
  RunControl hooks = watch.hooks;
  if (std::atomic<bool>* const abandon = watch.abandon) {
    // Both passes ask before each task; the first pass's stop leaves the
    // second to run.
    hooks.task_starting = [abandon, inner = watch.hooks.task_starting](std::uint64_t task) {
      if (abandon->load(std::memory_order_relaxed)) throw RunAbandoned();
      if (inner) inner(task);
    };
  }
  // Stays 0 and stands in for a stop flag that was not given; it must live until compute returns.
  std::atomic<int> never{0};
  RunControl control = make_control(plan, hooks, watch.stop != nullptr ? *watch.stop : never, messages);
  control.progress = watch.progress;
  const Cluster alone;
  // Declared last, so the runner is destroyed before the control and the cluster it was made from.
  const std::unique_ptr<TaskRunner> runner = make_runner(alone, control);
  return compute(plan, *runner);
}

std::string csv_text(const RunPlan& plan, const StudyResult& result) { return text_of(plan, result, Format::csv); }

std::string json_text(const RunPlan& plan, const StudyResult& result) { return text_of(plan, result, Format::json); }

void write_plot_file(const RunPlan& plan, const StudyResult& result, const std::string& path) {
  write_file(plan, result, "--plot", path);
}

void write_report_file(const RunPlan& plan, const StudyResult& result, const std::string& path) {
  write_file(plan, result, "--report", path);
}

void write_xlsx_file(const RunPlan& plan, const StudyResult& result, const std::string& path) {
  write_file(plan, result, "--xlsx", path);
}

}  // namespace cbmsim
