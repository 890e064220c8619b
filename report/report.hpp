// The two result pages: the indicators and the labour per cycle, one column
// per periodicity point, laid out for the console's 80-column screen.
#pragma once

#include "simulation/simulation.hpp"
#include "study/study.hpp"

namespace cbmsim {

class Console;

/// Clears the screen, shows the variant, a few entries and the table of the
/// periodicity and eleven indicators, waits for Enter and clears the screen.
void SHOWRESULTS(Console& console, const STUDY& study, const RESULTS& results);

/// Shows the labour table and leaves the cursor at the start of the line
/// below it.
void SHOWLABOUR(Console& console, const RESULTS& results);

}  // namespace cbmsim
