// Tests' view of a result: every bit of it as text, so that two runs can be
// compared exactly and a difference shows where it is.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "batch/stats/result.hpp"
#include "simulation/simulation.hpp"

namespace cbmsim {

inline std::string result_bits(const SliceResult& slice) {
  std::string text;
  auto put = [&text](double value) {
    std::uint64_t word;
    std::memcpy(&word, &value, sizeof word);
    text += std::to_string(word) + ' ';
  };
  for (const PointEstimate& p : slice.points) {
    for (const Indicators* row : {&p.value, &p.lo, &p.hi}) {
      for (const IndicatorInfo& field : kIndicators) put(row->*field.member);
    }
    for (double value : {p.sums.KON, p.sums.XREP, p.sums.PRA, p.sums.XMAN, p.sums.TTT}) put(value);
    text += std::to_string(p.sums.MAN) + ' ' + std::to_string(p.sums.REP) + ' ';
    put(p.moments.n);
  }
  for (const PointDecision& d : slice.decisions) {
    for (const Comparison* c : {&d.KTI1, &d.TREL}) {
      put(c->diff), put(c->lo), put(c->hi);
      text += c->maybe_best ? "+ " : "- ";
    }
  }
  return text + std::to_string(slice.best_KTI1) + ' ' + std::to_string(slice.best_TREL);
}

inline std::string result_bits(const StudyResult& result) {
  std::string text = std::to_string(result.replications) + (result.interrupted ? " interrupted\n" : "\n");
  for (const SliceResult& slice : result.slices) text += result_bits(slice) + '\n';
  return text;
}

}  // namespace cbmsim
