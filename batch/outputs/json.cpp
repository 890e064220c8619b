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
    for (const ComparisonField& field : kComparisons) {
      const Comparison c = comparison_of(slice, i, field.member);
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
  auto describe = [&](const ComparisonField& field, double Indicators::*member, std::size_t i) {
    out << "\"" << field.name << "\": ";
    if (i == kNoPoint || i >= points.size()) {
      out << "null";
      return;
    }
    const PointEstimate& p = points[i];
    out << "{\"point\": " << p.point << ", \"HT\": " << json_real(p.value.HT)
        << ", \"value\": " << json_real(p.value.*member) << ", \"lo\": " << json_real(p.lo.*member)
        << ", \"hi\": " << json_real(p.hi.*member) << ", \"grid_end\": " << json_bool(at_grid_end(points, i))
        << ", \"maybe_best\": [";
    const char* separator = "";
    for (const int point : maybe_best_points(slice, field.member)) {
      out << separator << point;
      separator = ", ";
    }
    out << "]}";
  };
  if (!points.empty()) {
    describe(kComparisons[0], &Indicators::KTI1, slice.best_KTI1);
    out << ", ";
    describe(kComparisons[1], &Indicators::TREL, slice.best_TREL);
  }
  out << "}";
}

/// The best pairs (value, periodicity) of a study over a second entry.
void write_overall(std::ostream& out, const StudyResult& result) {
  const VaryInfo& vary = *result.vary;
  out << "  \"overall\": {";
  auto describe = [&](std::string_view name, double Indicators::*member, const std::optional<BestPair>& found) {
    out << "\"" << name << "\": ";
    if (!found) {
      out << "null";
      return;
    }
    const BestPair best = *found;
    const std::vector<PointEstimate>& points = result.slices[best.slice].points;
    const PointEstimate& p = points[best.point];
    const bool spans = vary.values.front() != vary.values.back();
    const bool value_end = spans && (best.slice == 0 || best.slice + 1 == result.slices.size());
    out << "{\"" << vary.name << "\": " << vary_value_text(vary, best.slice) << ", \"point\": " << p.point
        << ", \"HT\": " << json_real(p.value.HT) << ", \"value\": " << json_real(p.value.*member)
        << ", \"lo\": " << json_real(p.lo.*member) << ", \"hi\": " << json_real(p.hi.*member)
        << ", \"value_end\": " << json_bool(value_end)
        << ", \"grid_end\": " << json_bool(at_grid_end(points, best.point)) << "}";
  };
  describe("KTI1", &Indicators::KTI1, best_KTI1_pair(result));
  out << ", ";
  describe("TREL", &Indicators::TREL, best_TREL_pair(result));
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
