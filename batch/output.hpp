// The results of a batch run in the three formats (an aligned table with the
// labels of the result pages, csv, json) and as a plot. Each format has its
// own file (output_table.cpp, output_csv.cpp, output_json.cpp,
// output_svg.cpp); the texts they share are in output_text.hpp.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "batch/batch.hpp"
#include "batch/best.hpp"
#include "report/report.hpp"
#include "study/study.hpp"

namespace cbmsim {

enum class Format { table, csv, json };

/// What the output says about the run besides the points.
struct RunInfo {
  STUDY study;
  bool has_MM = false;  ///< MM was given in the study file (shown in json)
  std::uint64_t seed = 0;
  std::uint64_t replications = 0;  ///< per point
};

void write_table(std::ostream& out, const RunInfo& info, const std::vector<PointEstimate>& points);
void write_csv(std::ostream& out, const RunInfo& info, const std::vector<PointEstimate>& points);
void write_json(std::ostream& out, const RunInfo& info, const std::vector<PointEstimate>& points);

/// A self-contained SVG picture: KTI1, KTI, GOT and RE against the
/// periodicity, each with its 95% band, axes and legend in Russian.
void write_svg(std::ostream& out, const RunInfo& info, const std::vector<PointEstimate>& points);

}  // namespace cbmsim
