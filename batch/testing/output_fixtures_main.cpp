// Writes every fixture as a plot, a report and a workbook, with its values
// beside them, for the scripts that read the files back:
//   cbmsim-output-fixtures DIR
// makes DIR/NAME.svg, NAME.html, NAME.xlsx (when the build can) and
// NAME.values.json for each fixture NAME.
#include <cmath>
#include <fstream>
#include <iostream>
#include <string>

#include "batch/outputs/html.hpp"
#include "batch/outputs/plot.hpp"
#include "batch/outputs/words.hpp"
#include "batch/outputs/xlsx.hpp"
#include "batch/testing/output_fixtures.hpp"
#include "report/report.hpp"

namespace {

using namespace cbmsim;

// JSON has no way to write NaN or infinity, so a figure that was not estimated becomes null.
std::string json_number(double v) { return std::isfinite(v) ? shortest(v) : "null"; }

std::string json_indicators(const Indicators& x) {
  std::string text = "{";
  // HT goes first without a comma, so that each indicator after it can begin with one.
  text += "\"HT\": " + json_number(x.HT);
  for (const ShownIndicator& ind : kColumnIndicators)
    text += ", \"" + std::string(ind.name) + "\": " + json_number(x.*ind.member);
  return text + "}";
}

std::string json_comparison(const Comparison& c) {
  return "{\"diff\": " + json_number(c.diff) + ", \"lo\": " + json_number(c.lo) + ", \"hi\": " + json_number(c.hi) +
         ", \"maybe_best\": " + (c.maybe_best ? "true" : "false") + "}";
}

/// The fixture's values as plain data, independent of every writer.
void write_values(std::ostream& out, const StudyResult& r) {
  // The seed is quoted because many JSON readers hold numbers as doubles, which would round the
  // edge fixture's seed of 2^64 - 1.
  out << "{\"seed\": \"" << r.seed << "\", \"replications\": " << r.replications
      << ", \"vary\": " << (r.vary ? "\"" + r.vary->name + "\"" : std::string("null")) << ", \"slices\": [\n";
  for (std::size_t s = 0; s < r.slices.size(); ++s) {
    const SliceResult& slice = r.slices[s];
    // Takes the varied value by slice index, so there must be a value for each slice. The best
    // points are written as indexes from 0, beside point numbers from 1: the plain fixture gives
    // best_KTI1 2 for point 3.
    out << " {\"value\": " << (r.vary ? json_number(r.vary->values[s]) : "null")
        << ", \"best_KTI1\": " << slice.best_KTI1 << ", \"best_TREL\": " << slice.best_TREL << ", \"points\": [\n";
    for (std::size_t i = 0; i < slice.points.size(); ++i) {
      const PointEstimate& p = slice.points[i];
      out << "  {\"point\": " << p.point << ", \"value\": " << json_indicators(p.value)
          << ", \"lo\": " << json_indicators(p.lo) << ", \"hi\": " << json_indicators(p.hi)
          << ", \"KTI1\": " << json_comparison(slice.decisions[i].KTI1)
          << ", \"TREL\": " << json_comparison(slice.decisions[i].TREL) << '}'
          << (i + 1 < slice.points.size() ? "," : "") << '\n';
    }
    out << " ]}" << (s + 1 < r.slices.size() ? "," : "") << '\n';
  }
  out << "]}\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: cbmsim-output-fixtures DIR\n";
    return 2;
  }
  // The folder must exist already, since opening a stream for writing does not create one.
  const std::string dir = argv[1];
  for (const std::string& name : fixture_names()) {
    const StudyResult result = fixture(name);
    const std::string base = dir + "/" + name;
    // Binary mode keeps line ends the same on every platform.
    std::ofstream svg(base + ".svg", std::ios::binary);
    write_plot(svg, result);
    std::ofstream html(base + ".html", std::ios::binary);
    // The date is a fixed text, so it does not differ between runs.
    write_report(html, result, "1 мая 2024");
    std::ofstream values(base + ".values.json", std::ios::binary);
    write_values(values, result);
    // A failed open leaves the stream in a failed state that later writes do not clear, so one
    // test here covers opening as well.
    if (!svg || !html || !values) {
      std::cerr << base << ": не удалось записать\n";
      return 1;
    }
    // A build without the workbook writer skips this file and can still end with 0.
    if (xlsx_available()) {
      std::string reason;
      if (!write_xlsx(base + ".xlsx", result, reason)) {
        std::cerr << reason << '\n';
        return 1;
      }
    }
  }
  return 0;
}
