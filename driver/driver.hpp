// The run: one study from the dialog to the exit, on the state it owns.
#pragma once

#include <iosfwd>

#include "model/model.hpp"
#include "simulation/simulation.hpp"
#include "study/study.hpp"

namespace cbmsim {

class Console;

/// Everything one run shares between its steps; owned by the driver and
/// passed by reference.
struct Run {
  STUDY study;
  LAWPAR lawpar;
  Sweep sweep;
  RESULTS results;
};

/// Performs one study on the given streams and returns the exit status: 0
/// after the final Enter; 1, with one line on `err`, when the input ended
/// before the dialog was done, when a write to `out` failed, or when a cycle
/// could not end (see EndlessCycle).
int real_main(std::istream& in, std::ostream& out, std::ostream& err, bool terminal,
              ClockReading clock = clock_nanoseconds);

/// The run after the dialog: the law set-up, the sweep, the two pages and
/// the final wait, on a study already in `run`. Returns 0, or 1 with one
/// line on `err` when a cycle could not end (no page is shown then). A
/// failed write throws OutputFailure.
int run_study(Console& console, Run& run, std::ostream& err, ClockReading clock = clock_nanoseconds);

}  // namespace cbmsim
