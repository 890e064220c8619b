/*
 * Writes the run as one json object: the study's entries, the seed and replication count, an array
 * of points, and the best points by two indicators. The text is streamed by hand, so each list
 * manages its own commas. Reals of the points and of the best entries go through json_real, which
 * keeps infinities and NaN out of the output.
 */
#include <cmath>
#include <ostream>
#include <string_view>

#include "batch/best.hpp"
#include "batch/output.hpp"
#include "batch/output_text.hpp"

namespace cbmsim {

namespace {

/// A real in json: the shortest form, or null where json has no number.
std::string json_real(double value) { return std::isfinite(value) ? shortest(value) : "null"; }

}  // namespace

void write_json(std::ostream& out, const RunInfo& info, const std::vector<PointEstimate>& points) {
  out << "{\n  \"study\": {";
  // Empty before the first entry and a comma afterwards, so no trailing comma appears however many
  // entries are used.
  const char* separator = "";
  for (const EntryInfo& entry : used_entries(info)) {
    out << separator << "\"" << entry.name << "\": " << entry_text(info.study, entry);
    separator = ", ";
  }
  out << "},\n";
  out << "  \"seed\": " << info.seed << ",\n";
  out << "  \"replications\": " << info.replications << ",\n";
  out << "  \"points\": [\n";
  for (std::size_t i = 0; i < points.size(); ++i) {
    const PointEstimate& p = points[i];
    out << "    {\"point\": " << p.point << ", \"HT\": " << json_real(p.value.HT);
    for (const IndicatorInfo& field : kIndicators) {
      if (field.member != &Indicators::HT) out << ", \"" << field.name << "\": " << json_real(p.value.*field.member);
    }
    for (const IndicatorInfo& field : kIndicators) {
      if (field.member != &Indicators::HT) {
        out << ", \"" << field.name << "_lo\": " << json_real(p.lo.*field.member) << ", \"" << field.name
            << "_hi\": " << json_real(p.hi.*field.member);
      }
    }
    out << '}' << (i + 1 < points.size() ? "," : "") << '\n';
  }
  out << "  ],\n";
  out << "  \"best\": {";
  // Without points there is nothing to index, so the search is skipped and "best" stays an empty
  // object.
  if (!points.empty()) {
    const Best best = find_best(points);
    // Takes the indicator as a member pointer, so value and both interval ends are read from the
    // same field of the point at index i.
    auto describe = [&](std::string_view name, double Indicators::*member, std::size_t i) {
      const PointEstimate& p = points[i];
      out << "\"" << name << "\": {\"point\": " << p.point << ", \"HT\": " << json_real(p.value.HT)
          << ", \"value\": " << json_real(p.value.*member) << ", \"lo\": " << json_real(p.lo.*member)
          << ", \"hi\": " << json_real(p.hi.*member) << ", \"grid_end\": " << (at_grid_end(points, i) ? "true" : "false")
          << "}";
    };
    describe("KTI1", &Indicators::KTI1, best.KTI1);
    out << ", ";
    describe("TREL", &Indicators::TREL, best.TREL);
  }
  out << "}\n}\n";
}

}  // namespace cbmsim
