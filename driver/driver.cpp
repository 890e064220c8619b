#include "driver/driver.hpp"

#include <istream>
#include <ostream>

#include "console/console.hpp"
#include "report/report.hpp"
#include "simulation/runcycle.hpp"

namespace cbmsim {

int real_main(std::istream& in, std::ostream& out, std::ostream& err, bool terminal, ClockReading clock) {
  Run run;
  Console console(in, out, terminal);
  try {
    // The dialog starts at the cursor: the screen is not cleared first.
    if (!ASKSTUDY(console, run.study)) {
      console.flush();
      err << "cbmsim: ввод закончился раньше, чем были даны все ответы; расчёт не выполнен\n";
      err.flush();
      return 1;
    }
    return run_study(console, run, err, clock);
  } catch (const OutputFailure& failure) {
    err << "cbmsim: " << failure.what() << '\n';
    err.flush();
    return 1;
  }
}

int run_study(Console& console, Run& run, std::ostream& err, ClockReading clock) {
  run.sweep.MI = 1;
  run.sweep.IO = 0;
  LAWSETUP(run.study.ZZZZ, run.study.NK, run.study.LOMA, run.lawpar);
  try {
    RUNSWEEP(run.study, run.lawpar, run.sweep, run.results, clock);
  } catch (const EndlessCycle& endless) {
    // No page: the dialog stays on the screen, and the reason goes to
    // standard error.
    console.flush();
    err << "cbmsim: расчёт прерван: " << endless.what() << '\n';
    err.flush();
    return 1;
  }
  SHOWRESULTS(console, run.study, run.results);
  SHOWLABOUR(console, run.results);
  show_stalled(console, run.study, run.results, run.sweep.stalled);
  // The final wait: any line ends it, and so does the end of the input.
  console.SKIPLINE();
  console.flush();
  return 0;
}

}  // namespace cbmsim
