// cbmsim-batch: the study from a file, run on all cores, with intervals.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "batch/cli.hpp"

int main(int argc, char** argv) {
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return cbmsim::batch_main(args, std::cin, std::cout, std::cerr);
  } catch (const std::exception& error) {
    // Memory exhausted, a cycle that cannot finish: one line, no trace.
    std::cerr << "cbmsim-batch: внутренняя ошибка: " << error.what() << '\n';
    return cbmsim::kExitOutput;
  }
}
