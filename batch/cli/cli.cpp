#include "batch/cli/cli.hpp"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <optional>

#include "batch/cli/messages.hpp"
#include "batch/cli/run.hpp"
#include "batch/engine/interrupt.hpp"
#include "batch/engine/progress.hpp"

namespace cbmsim {

namespace {

int run_steps(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
              bool terminal, const Cluster& cluster, const RunControl& hooks) {
  // Every rank takes every step, so that they meet in each exchange; what
  // depends on one machine (the study file, the clock, the output files) is
  // the leader's and is shared. Only the leader's streams reach the user.
  Options options;
  if (const std::optional<int> status = read_command_line(args, out, err, options)) return *status;
  RunPlan plan;
  if (const std::optional<int> status = plan_run(options, args, in, err, cluster, plan)) return *status;
  RunOutputs outputs;
  std::optional<int> refused;
  if (cluster.leader()) refused = open_outputs(plan, err, outputs);
  if (const int status = cluster.broadcast(refused.value_or(-1)); status >= 0) return status;

  // From here on the first SIGINT, SIGTERM or SIGUSR1 stops the run at the
  // next block and the blocks done are written out; a second one ends it at
  // once. Under a launcher SIGTERM ends it at once (batch/interrupt.hpp).
  InterruptGuard interrupt(cluster.size() > 1, remove_pending_outputs);
  std::atomic<int>& stop = interrupt.stop();
  RunControl control = make_control(plan, hooks, stop, err);
  ProgressMeter meter(err, progress_mode(options.progress, options.quiet, terminal), steady_seconds);
  // A rank counts its own share of the cycles: the whole job's are about as
  // many on every rank.
  const auto ranks = static_cast<std::uint64_t>(cluster.size());
  control.progress = [&](std::uint64_t done, std::uint64_t planned) { meter.update(done * ranks, planned * ranks); };
  const std::unique_ptr<TaskRunner> runner = make_runner(cluster, control);
  NamedPasses passes(*runner, meter);
  const auto started = std::chrono::steady_clock::now();
  const StudyResult result = compute(plan, passes);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  meter.finish();

  // A run stopped before its first whole block has nothing to write; the
  // output files opened are then removed.
  int written = kExitOk;
  if (cluster.leader() && !result.slices.empty()) written = write_outputs(plan, result, outputs, out, err);
  written = cluster.broadcast(written);
  summarise_run(plan, result, seconds, runner->parallelism(), err);
  return finish(result, stop.load(), written, err);
}

}  // namespace

int batch_main(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
               const RunControl& hooks) {
  const Cluster alone;
  return batch_main(args, in, out, err, alone, hooks);
}

int batch_main(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
               const Cluster& cluster, const RunControl& hooks) {
  // On a terminal the messages are broken to its width; anywhere else each
  // is one line.
  const bool terminal = &err == &std::cerr && isatty(STDERR_FILENO);
  TerminalLines terminal_lines(err.rdbuf(), terminal ? terminal_width() : kLineWidth);
  std::ostream shown(terminal ? &terminal_lines : err.rdbuf());
  return run_steps(args, in, out, terminal ? shown : err, terminal, cluster, hooks);
}

}  // namespace cbmsim
