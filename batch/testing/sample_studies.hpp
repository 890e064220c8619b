// Studies that the tests and benchmarks of the batch tool share.
#pragma once

#include "study/study.hpp"

namespace cbmsim {

/// Variant 4, normal rates, deviating periodicity: every source of
/// randomness at work. `AP` tells slices apart.
inline STUDY random_study(double AP) {
  STUDY s;
  s.VV = 4;
  s.NN = 0.05;
  s.DS = 0.3;
  s.NK = 0.3;
  s.ZZZZ = 1;
  s.AP = AP;
  s.TKON = 0.005;
  s.TMN = 0.04;
  s.TVOS = 0.25;
  s.TRKON = 0.5;
  s.TRTO = 3;
  s.TRREM = 12;
  s.AP1 = 0.6;
  s.UM = 2;
  s.ZAW = 0.2;
  return s;
}

/// examples/heavy.study: many inspections per cycle.
inline STUDY heavy_study() {
  STUDY s;
  s.VV = 1;
  s.MM = 20000;
  s.NN = 0.01;
  s.DS = 0.06;
  s.NK = 0.2;
  s.ZZZZ = 1;
  s.AP = 0.9;
  s.TKON = 0.01;
  s.TMN = 0.05;
  s.TVOS = 0.2;
  s.TRKON = 1;
  s.TRTO = 2;
  s.TRREM = 10;
  s.ZAW = 0.3;
  return s;
}

}  // namespace cbmsim
