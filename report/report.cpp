#include "report/report.hpp"

#include "console/console.hpp"

namespace cbmsim {

void SHOWRESULTS(Console&, const STUDY&, const RESULTS&) {}
void SHOWLABOUR(Console&, const RESULTS&) {}

}  // namespace cbmsim
