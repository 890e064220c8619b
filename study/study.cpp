#include "study/study.hpp"

#include "console/console.hpp"

namespace cbmsim {

bool ASKSTUDY(Console&, STUDY&) { return false; }

}  // namespace cbmsim
