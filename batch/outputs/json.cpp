#include <ostream>
#include <string>
#include <string_view>

#include "batch/outputs/best.hpp"
#include "batch/outputs/output.hpp"
#include "batch/outputs/words.hpp"
#include "report/report.hpp"

namespace cbmsim {

namespace {

const char* json_bool(bool value) { return value ? "true" : "false"; }

/// The points of a slice, one object a line, each line indented by `indent`.
void write_points(std::ostream& out, const SliceResult& slice, std::string_view indent) {
  const std::vector<PointEstimate>& points = slice.points;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const PointEstimate& p = points[i];
    out << indent << "{\"point\": " << p.point << ", \"HT\": " << json_real(p.value.HT);
    for (const IndicatorInfo& field : kIndicators) {
      if (field.member != &Indicators::HT) out << ", \"" << field.name << "\": " << json_real(p.value.*field.member);
    }
    for (const IndicatorInfo& field : kIndicators) {
      if (field.member != &Indicators::HT) {
        out << ", \"" << field.name << "_lo\": " << json_real(p.lo.*field.member) << ", \"" << field.name
            << "_hi\": " << json_real(p.hi.*field.member);
      }
    }
    for (const Optimised& field : kOptimised) {
      const Comparison c = comparison_of(slice, i, field.comparison);
      out << ", \"" << field.name << "_diff\": " << json_real(c.diff) << ", \"" << field.name
          << "_diff_lo\": " << json_real(c.lo) << ", \"" << field.name << "_diff_hi\": " << json_real(c.hi) << ", \""
          << field.name << "_maybe_best\": " << json_bool(c.maybe_best);
    }
    out << '}' << (i + 1 < points.size() ? "," : "") << '\n';
  }
}

/// The best points of a slice and the sets that may be best.
void write_best(std::ostream& out, const SliceResult& slice) {
  const std::vector<PointEstimate>& points = slice.points;
  out << "{";
  const char* between = "";
  for (const Optimised& optimised : kOptimised) {
    if (points.empty()) break;
    out << between << "\"" << optimised.name << "\": ";
    between = ", ";
    const std::size_t i = slice.*optimised.best_point;
    if (i >= points.size()) {
      out << "null";
      continue;
    }
    const PointEstimate& p = points[i];
    const double Indicators::*member = optimised.member;
    out << "{\"point\": " << p.point << ", \"HT\": " << json_real(p.value.HT)
        << ", \"value\": " << json_real(p.value.*member) << ", \"lo\": " << json_real(p.lo.*member)
        << ", \"hi\": " << json_real(p.hi.*member) << ", \"grid_end\": " << json_bool(at_grid_end(points, i))
        << ", \"maybe_best\": [";
    const char* separator = "";
    for (const PointRun& run : maybe_best_runs(slice, optimised.comparison)) {
      for (std::size_t k = run.first; k <= run.last; ++k) {
        out << separator << points[k].point;
        separator = ", ";
      }
    }
    out << "]}";
  }
  out << "}";
}

/// The best pairs (value, periodicity) of a study over a second entry.
void write_overall(std::ostream& out, const StudyResult& result) {
  const VaryInfo& vary = *result.vary;
  out << "  \"overall\": {";
  const char* between = "";
  for (const Optimised& optimised : kOptimised) {
    out << between << "\"" << optimised.name << "\": ";
    between = ", ";
    const std::optional<BestPair> found = best_pair(result, optimised);
    if (!found) {
      out << "null";
      continue;
    }
    const BestPair best = *found;
    const std::vector<PointEstimate>& points = result.slices[best.slice].points;
    const PointEstimate& p = points[best.point];
    const double Indicators::*member = optimised.member;
    out << "{\"" << vary.name << "\": " << vary_value_text(vary, best.slice) << ", \"point\": " << p.point
        << ", \"HT\": " << json_real(p.value.HT) << ", \"value\": " << json_real(p.value.*member)
        << ", \"lo\": " << json_real(p.lo.*member) << ", \"hi\": " << json_real(p.hi.*member)
        << ", \"value_end\": " << json_bool(at_value_end(result, best.slice))
        << ", \"grid_end\": " << json_bool(at_grid_end(points, best.point)) << "}";
  }
  out << "}\n";
}

}  // namespace

void write_json(std::ostream& out, const StudyResult& result) {
  out << "{\n  \"study\": {";
  const char* separator = "";
  for (const EntryInfo& entry : used_entries(result.study, result.has_MM)) {
    out << separator << "\"" << entry.name << "\": " << entry_text(result.study, entry);
    separator = ", ";
  }
  out << "},\n";
  out << "  \"seed\": " << result.seed << ",\n";
  out << "  \"replications\": " << result.replications << ",\n";
  if (result.precision) {
    out << "  \"precision\": {\"target\": " << json_real(result.precision->target)
        << ", \"met\": " << json_bool(result.precision->met) << ", \"replications\": " << result.precision->replications
        << "},\n";
  }
  if (!result.vary) {
    static const SliceResult kEmpty;
    const SliceResult& slice = result.slices.empty() ? kEmpty : result.slices.front();
    out << "  \"points\": [\n";
    write_points(out, slice, "    ");
    out << "  ],\n";
    out << "  \"best\": ";
    write_best(out, slice);
    out << "\n}\n";
    return;
  }
  const VaryInfo& vary = *result.vary;
  out << "  \"vary\": {\"name\": \"" << vary.name << "\", \"values\": [";
  for (std::size_t j = 0; j < vary.values.size(); ++j) out << (j > 0 ? ", " : "") << vary_value_text(vary, j);
  out << "]},\n";
  out << "  \"slices\": [\n";
  for (std::size_t s = 0; s < result.slices.size(); ++s) {
    out << "    {\"" << vary.name << "\": " << vary_value_text(vary, s) << ", \"points\": [\n";
    write_points(out, result.slices[s], "      ");
    out << "    ], \"best\": ";
    write_best(out, result.slices[s]);
    out << "}" << (s + 1 < result.slices.size() ? "," : "") << '\n';
  }
  out << "  ],\n";
  write_overall(out, result);
  out << "}\n";
}

}  // namespace cbmsim
