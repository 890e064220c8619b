// The run: one study from the dialog to the exit, on the state it owns.
#pragma once

#include <iosfwd>

#include "model/model.hpp"
#include "simulation/simulation.hpp"
#include "study/study.hpp"

namespace cbmsim {

/// Everything one run shares between its steps; owned by the driver and
/// passed by reference.
struct Run {
  STUDY study;
  LAWPAR lawpar;
  Sweep sweep;
  RESULTS results;
};

/// Performs one study on the given streams and returns the exit status: 0
/// after the final Enter, 1 when the input ended before the dialog was done.
int real_main(std::istream& in, std::ostream& out, std::ostream& err, bool terminal,
              ClockReading clock = clock_nanoseconds);

}  // namespace cbmsim
