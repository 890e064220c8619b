/*
 * Writes a header and then one row per point, with the plain values first and the interval ends in
 * pairs after them. Header and rows walk kIndicators in the same order and skip HT alike, because
 * it already stands in the second column; changing one loop without its twin shifts the columns.
 * An empty list leaves just the header.
 */
#include <ostream>

#include "batch/output.hpp"

namespace cbmsim {

void write_csv(std::ostream& out, const RunInfo& info, const std::vector<PointEstimate>& points) {
  out << "point,HT";
  for (const IndicatorInfo& field : kIndicators) {
    if (field.member != &Indicators::HT) out << ',' << field.name;
  }
  for (const IndicatorInfo& field : kIndicators) {
    if (field.member != &Indicators::HT) out << ',' << field.name << "_lo," << field.name << "_hi";
  }
  out << ",seed,replications\n";
  for (const PointEstimate& p : points) {
    out << p.point << ',' << shortest(p.value.HT);
    for (const IndicatorInfo& field : kIndicators) {
      if (field.member != &Indicators::HT) out << ',' << shortest(p.value.*field.member);
    }
    for (const IndicatorInfo& field : kIndicators) {
      if (field.member != &Indicators::HT) {
        out << ',' << shortest(p.lo.*field.member) << ',' << shortest(p.hi.*field.member);
      }
    }
    out << ',' << info.seed << ',' << info.replications << '\n';
  }
}

}  // namespace cbmsim
