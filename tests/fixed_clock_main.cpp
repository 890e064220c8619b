// cbmsim with the clock stopped: every periodicity point's random stream is
// keyed by the same fixed reading plus the point's number, so a whole run
// with random rates and deviated periodicities is repeatable and can be
// pinned down by a golden transcript. Built only with the tests.
#include <unistd.h>

#include <cstdint>
#include <iostream>

#include "driver/driver.hpp"

namespace {

/// A reading in nanoseconds since the Unix epoch, as the system clock gives
/// it: 14 November 2023, 22:13:20 UTC.
std::uint64_t fixed_clock() { return 1'700'000'000'000'000'000ULL; }

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  return cbmsim::real_main(std::cin, std::cout, std::cerr, isatty(STDOUT_FILENO) == 1, fixed_clock);
}
