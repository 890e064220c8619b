// The command line of cbmsim-batch: its exit statuses, and the run from the
// arguments to the exit status.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "batch/engine/cluster.hpp"
#include "batch/engine/engine.hpp"

namespace cbmsim {

/// Exit statuses: done; an output could not be written (or an internal
/// fault); a bad option or study file, or an output path that cannot be
/// opened (nothing was computed).
inline constexpr int kExitOk = 0;
inline constexpr int kExitOutput = 1;
inline constexpr int kExitUsage = 2;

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
