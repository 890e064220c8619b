/*
 * Runs one study on the standard streams.
 */
#include <unistd.h>

#include <iostream>

#include "driver/driver.hpp"

int main() {
  std::ios::sync_with_stdio(false);
  // Output redirected to a file counts as no terminal.
  return cbmsim::real_main(std::cin, std::cout, std::cerr, isatty(STDOUT_FILENO) == 1);
}
