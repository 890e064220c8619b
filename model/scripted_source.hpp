// A uniform source for tests: it hands out a fixed list of uniforms, so a
// test knows every number a draw or a cycle takes.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <vector>

namespace cbmsim {

/// Running past the end of the list is a test failure, not a hang.
struct ScriptedSource {
  std::vector<double> values;
  std::size_t taken = 0;
  double uniform() {
    if (taken >= values.size()) throw std::out_of_range("the scripted uniforms ran out");
    return values[taken++];
  }
};

}  // namespace cbmsim
