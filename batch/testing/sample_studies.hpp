// Studies that the tests and benchmarks of the batch tool share. They are
// the example files a user starts from, read as cbmsim-batch reads them, so
// that an example that changes, or stops reading, shows here too.
#pragma once

#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "batch/cli/studyfile.hpp"
#include "study/study.hpp"

#ifndef CBMSIM_EXAMPLES_DIR
#error "CBMSIM_EXAMPLES_DIR, the examples/ folder, is set per target in batch/CMakeLists.txt"
#endif

namespace cbmsim {

/// The study of examples/`file`. A file that cannot be read, or that reads
/// with a fault, throws: a test on a study that is not the example's would
/// prove nothing.
inline STUDY example_study(std::string_view file) {
  const std::string path = std::string(CBMSIM_EXAMPLES_DIR) + "/" + std::string(file);
  std::ifstream in(path, std::ios::binary);
  std::string text;
  std::vector<std::string> faults;
  if (!in || read_study_text(in, path, text, faults) != StudyText::ok) {
    throw std::runtime_error(path + ": " + (faults.empty() ? "cannot be read" : faults.front()));
  }
  const StudyFile read = read_study_file(path, text, false, faults);
  if (!faults.empty()) throw std::runtime_error(faults.front());
  return read.study;
}

/// Variant 4, normal rates, deviating periodicity: every source of
/// randomness at work. examples/variant4-lognormal.study with normal rates
/// of NK 0.3, on a grid from 0.05 to 0.3; `AP` tells slices apart.
inline STUDY random_study(double AP) {
  static const STUDY variant4 = example_study("variant4-lognormal.study");
  STUDY s = variant4;
  s.ZZZZ = 1;
  s.NK = 0.3;
  s.NN = 0.05;
  s.DS = 0.3;
  s.AP = AP;
  return s;
}

/// examples/heavy.study: many inspections per cycle.
inline STUDY heavy_study() {
  static const STUDY heavy = example_study("heavy.study");
  return heavy;
}

}  // namespace cbmsim
