// cbmsim-batch: the study from a file, run on all cores (and, under an MPI
// launcher, on every rank), with intervals.
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "batch/cli/cli.hpp"
#include "batch/cli/messages.hpp"
#include "batch/cli/run.hpp"
#include "batch/engine/cluster_runner.hpp"
#include "simulation/runcycle.hpp"

int main(int argc, char** argv) {
  // Before any file is opened: a closed standard descriptor must not be
  // taken by an output file.
  const cbmsim::ClosedDescriptors closed = cbmsim::open_closed_descriptors();
  if (closed.in) std::cin.setstate(std::ios::badbit);
  if (closed.out) std::cout.setstate(std::ios::badbit);
  // Joins the launcher's job, if there is one, before anything else reads
  // the arguments.
  const cbmsim::Cluster cluster(&argc, &argv);
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (cluster.leader()) return cbmsim::batch_main(args, std::cin, std::cout, std::cerr, cluster);
    // The other ranks say nothing: the leader says it all once.
    std::ostringstream out, err;
    out.setstate(std::ios::badbit);
    err.setstate(std::ios::badbit);
    return cbmsim::batch_main(args, std::cin, out, err, cluster);
  } catch (const cbmsim::ClusterFault&) {
    // Another rank failed and has said why.
    return cbmsim::kExitOutput;
  } catch (const cbmsim::EndlessCycle& endless) {
    // A study whose cycle cannot end (the entry checks keep accepted studies
    // far from it): what happened, and what to change.
    std::cerr << cbmsim::fault(cbmsim::endless_cycle_text(endless.what())) << '\n';
    return cbmsim::kExitOutput;
  } catch (const std::exception& error) {
    // Memory exhausted, a cycle that cannot finish: one line, no trace.
    std::cerr << "cbmsim-batch: внутренняя ошибка: " << error.what() << '\n';
    return cbmsim::kExitOutput;
  }
}
