#include <ostream>

#include "batch/outputs/output.hpp"
#include "batch/outputs/words.hpp"
#include "report/report.hpp"

namespace cbmsim {

void write_csv(std::ostream& out, const StudyResult& result) {
  if (result.vary) out << result.vary->name << ',';
  out << "point,HT";
  for (const IndicatorInfo& field : kIndicators) {
    if (field.member != &Indicators::HT) out << ',' << field.name;
  }
  for (const IndicatorInfo& field : kIndicators) {
    if (field.member != &Indicators::HT) out << ',' << field.name << "_lo," << field.name << "_hi";
  }
  out << ",seed,replications";
  for (const Optimised& field : kOptimised) {
    out << ',' << field.name << "_diff," << field.name << "_diff_lo," << field.name << "_diff_hi," << field.name
        << "_maybe_best";
  }
  out << '\n';
  for (std::size_t s = 0; s < result.slices.size(); ++s) {
    const SliceResult& slice = result.slices[s];
    for (std::size_t i = 0; i < slice.points.size(); ++i) {
      const PointEstimate& p = slice.points[i];
      if (result.vary) out << vary_value_text(*result.vary, s) << ',';
      out << p.point << ',' << csv_real(p.value.HT);
      for (const IndicatorInfo& field : kIndicators) {
        if (field.member != &Indicators::HT) out << ',' << csv_real(p.value.*field.member);
      }
      for (const IndicatorInfo& field : kIndicators) {
        if (field.member != &Indicators::HT) {
          out << ',' << csv_real(p.lo.*field.member) << ',' << csv_real(p.hi.*field.member);
        }
      }
      out << ',' << result.seed << ',' << result.replications;
      for (const Optimised& field : kOptimised) {
        const Comparison c = comparison_of(slice, i, field.comparison);
        out << ',' << csv_real(c.diff) << ',' << csv_real(c.lo) << ',' << csv_real(c.hi) << ','
            << (c.maybe_best ? '1' : '0');
      }
      out << '\n';
    }
  }
}

}  // namespace cbmsim
