// What every fuzz target checks besides the sanitizers: a broken promise
// aborts, so libFuzzer keeps the input that broke it.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "study/study.hpp"

namespace cbmsim::fuzz {

inline void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
  }
}

/// A study that was accepted (by the dialog or from a file) has every entry
/// within the range the computation relies on. `MM_known`: MM was given.
inline void require_in_range(const STUDY& study, bool MM_known) {
  require(study.VV >= 1 && study.VV <= 4, "VV from 1 to 4");
  if (MM_known) require(study.MM >= 1 && study.MM <= 32766, "MM from 1 to 32766");
  require(study.NN > 0, "NN > 0");
  require(study.DS > 0, "DS > 0");
  require(study.ZZZZ >= 1 && study.ZZZZ <= 4, "ZZZZ from 1 to 4");
  if (entry_asked(Entry::LOMA, study)) {
    require(study.NK > 0, "law 3 only when NK > 0");
    require(study.LOMA > 0, "LOMA > 0");
  }
  require(study.TKON >= 0, "TKON >= 0");
  require(study.TMN >= 0, "TMN >= 0");
  require(study.TVOS > 0, "TVOS > 0");
  if (entry_asked(Entry::UM, study)) require(study.UM >= 1, "UM >= 1");
  require(study.ZAW >= 0 && study.ZAW < 1, "ZAW from 0 up to but not including 1");
  const double reals[] = {study.NN,   study.DS,    study.NK,   study.LOMA,  study.AP,  study.TKON, study.TMN,
                          study.TVOS, study.TRKON, study.TRTO, study.TRREM, study.AP1, study.ZAW};
  for (const double value : reals) require(std::isfinite(value), "every entry is finite");
  // The checks of the dialog over the whole study, the cross-entry ones
  // included; MM not given is put at a value it accepts.
  STUDY whole = study;
  if (!MM_known) whole.MM = 1;
  require(!check_study(whole), "the whole study passes the checks of its entries");
}

}  // namespace cbmsim::fuzz
