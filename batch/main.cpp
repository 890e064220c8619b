// cbmsim-batch: the study from a file, run on all cores, with intervals.
#include <iostream>
#include <string>
#include <vector>

#include "batch/cli.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return cbmsim::batch_main(args, std::cin, std::cout, std::cerr);
}
