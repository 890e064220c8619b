#include <ostream>
#include <string>
#include <string_view>

#include "batch/outputs/best.hpp"
#include "batch/outputs/optimum_text.hpp"
#include "batch/outputs/output.hpp"
#include "batch/outputs/tradeoff_lines.hpp"
#include "batch/outputs/words.hpp"
#include "batch/stats/tradeoff.hpp"
#include "report/report.hpp"

namespace cbmsim {

namespace {

const char* json_bool(bool value) { return value ? "true" : "false"; }

std::string json_cell(const Cell& cell) {
  switch (cell.kind) {
    case Cell::Kind::count: return std::to_string(cell.count);
    case Cell::Kind::real: return json_real(cell.real);
    case Cell::Kind::flag: return json_bool(cell.flag);
  }
  return "null";
}

/// The points of a slice, one object a line, each line indented by
/// `indent`. The seed and the replications are the document's, not each
/// point's.
void write_points(std::ostream& out, const StudyResult& result, const SliceResult& slice, std::string_view indent) {
  const std::vector<PointEstimate>& points = slice.points;
  for (std::size_t i = 0; i < points.size(); ++i) {
    out << indent << '{';
    const char* separator = "";
    for (const PointColumn& column : point_columns(result)) {
      if (column.per_run()) continue;
      // json calls the periodicity in hours "ht_hours".
      const std::string_view name =
          column.source == PointColumn::Source::hours ? std::string_view("ht_hours") : std::string_view(column.name);
      out << separator << '"' << name << "\": " << json_cell(point_cell(column, result, slice, i));
      separator = ", ";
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

/// The numbers of the points at indices `points`.
void write_point_numbers(std::ostream& out, const SliceResult& slice, const std::vector<std::size_t>& points) {
  out << "[";
  for (std::size_t k = 0; k < points.size(); ++k) out << (k > 0 ? ", " : "") << slice.points[points[k]].point;
  out << "]";
}

/// The constrained study of a slice: the constraints as given, the
/// criterion optimised, its best point where they hold with 95% confidence
/// (null where there is none), and the points where they hold and where
/// they may.
void write_constrained(std::ostream& out, const std::vector<Constraint>& constraints, const SliceResult& slice,
                       std::string_view separator) {
  const Optimised& criterion = constrained_criterion(constraints);
  const ConstrainedBest found = constrained_best(slice, constraints, criterion.member, criterion.highest);
  out << separator << "\"constrained\": {\"constraints\": [";
  for (std::size_t k = 0; k < constraints.size(); ++k) out << (k > 0 ? ", " : "") << '"' << constraints[k].text << '"';
  out << "], \"criterion\": \"" << criterion.name << "\", \"best\": ";
  if (found.best == kNoPoint) out << "null";
  else out << slice.points[found.best].point;
  out << ", \"feasible\": ";
  write_point_numbers(out, slice, found.feasible);
  out << ", \"may_be_feasible\": ";
  write_point_numbers(out, slice, found.may_be_feasible);
  out << "}";
}

/// At each criterion's best point, the other criterion's figure and its
/// paired difference from its own best: `"tradeoff": {"KTI1": {...}, "TREL":
/// {...}}`, keyed by the criterion whose best point it is (null where that
/// has none), then the numbers of the points that no other beats clearly on
/// both, `"pareto": [...]`, and with constraints the best point where they
/// hold, `"constrained": {...}`; each after `separator`.
void write_tradeoff(std::ostream& out, const StudyResult& result, const SliceResult& slice,
                    std::string_view separator) {
  out << separator << "\"tradeoff\": {";
  const char* between = "";
  for (const Optimised& at : kOptimised) {
    const Optimised& other = other_criterion(at);
    out << between << "\"" << at.name << "\": ";
    between = ", ";
    const std::size_t i = slice.*at.best_point;
    if (i >= slice.points.size()) {
      out << "null";
      continue;
    }
    const PointEstimate& p = slice.points[i];
    const Comparison c = comparison_of(slice, i, other.comparison);
    out << "{\"point\": " << p.point << ", \"HT\": " << json_real(p.value.HT) << ", \"other\": \"" << other.name
        << "\", \"value\": " << json_real(p.value.*other.member) << ", \"lo\": " << json_real(p.lo.*other.member)
        << ", \"hi\": " << json_real(p.hi.*other.member) << ", \"diff\": " << json_real(c.diff)
        << ", \"diff_lo\": " << json_real(c.lo) << ", \"diff_hi\": " << json_real(c.hi) << "}";
  }
  out << "}" << separator << "\"pareto\": [";
  between = "";
  for (const std::size_t i : tradeoff_points(slice)) {
    out << between << slice.points[i].point;
    between = ", ";
  }
  out << "]";
  if (!result.constraints.empty()) write_constrained(out, result.constraints, slice, separator);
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

const char* state_name(OptimumState state) {
  switch (state) {
    case OptimumState::found: return "found";
    case OptimumState::at_end: return "at_end";
    case OptimumState::not_found: return "not_found";
    case OptimumState::not_begun: break;
  }
  return "not_begun";
}

/// A search's optimum as a member of the object being written, after
/// `separator`; nothing for a slice without one. Where the range has no
/// interior optimum, the periodicity and the figures are null.
void write_optimum(std::ostream& out, const SliceResult& slice, std::string_view separator) {
  if (!slice.optimum) return;
  const Optimum& o = *slice.optimum;
  const Optimised& other = optimised_of(Optimum{.indicator = other_indicator(o.indicator)});
  out << separator << "\"optimum\": {\"indicator\": \"" << optimised_of(o).name << "\", \"state\": \""
      << state_name(o.state) << "\", \"periodicity\": " << json_real(o.HT)
      << ", \"periodicity_lo\": " << json_real(o.HT_lo) << ", \"periodicity_hi\": " << json_real(o.HT_hi)
      << ", \"value\": " << json_real(o.value) << ", \"value_lo\": " << json_real(o.value_lo)
      << ", \"value_hi\": " << json_real(o.value_hi) << ", \"other\": {\"indicator\": \"" << other.name
      << "\", \"value\": " << json_real(o.other) << ", \"lo\": " << json_real(o.other_lo)
      << ", \"hi\": " << json_real(o.other_hi) << "}, \"end\": " << json_real(o.end)
      << ", \"replications\": " << o.replications << ", \"range\": [" << json_real(o.range_lo) << ", "
      << json_real(o.range_hi) << "], \"extended\": " << json_bool(o.extended)
      << ", \"fixed_range\": " << json_bool(o.fixed_range) << ", \"target\": " << json_real(o.target)
      << ", \"met\": " << json_bool(o.met) << ", \"rounds\": " << o.rounds
      << ", \"interrupted\": " << json_bool(o.interrupted) << "}";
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
  if (result.mean_life) out << "  \"mean_life_hours\": " << json_real(*result.mean_life) << ",\n";
  if (!result.periodicities.empty()) {
    out << "  \"periodicities\": [";
    for (std::size_t k = 0; k < result.periodicities.size(); ++k) {
      out << (k > 0 ? ", " : "") << json_real(result.periodicities[k]);
    }
    out << "],\n";
  }
  // After an interrupt the replications are those completed, short of the requested.
  out << "  \"interrupted\": " << json_bool(result.interrupted) << ",\n";
  out << "  \"requested\": " << result.requested << ",\n";
  if (result.precision) {
    out << "  \"precision\": {\"target\": " << json_real(result.precision->target)
        << ", \"met\": " << json_bool(result.precision->met) << ", \"replications\": " << result.precision->replications
        << "},\n";
  }
  if (!result.vary) {
    static const SliceResult kEmpty;
    const SliceResult& slice = result.slices.empty() ? kEmpty : result.slices.front();
    out << "  \"points\": [\n";
    write_points(out, result, slice, "    ");
    out << "  ],\n";
    out << "  \"best\": ";
    write_best(out, slice);
    write_tradeoff(out, result, slice, ",\n  ");
    write_optimum(out, slice, ",\n  ");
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
    write_points(out, result, result.slices[s], "      ");
    out << "    ], \"best\": ";
    write_best(out, result.slices[s]);
    write_tradeoff(out, result, result.slices[s], ", ");
    write_optimum(out, result.slices[s], ", ");
    out << "}" << (s + 1 < result.slices.size() ? "," : "") << '\n';
  }
  out << "  ],\n";
  write_overall(out, result);
  out << "}\n";
}

}  // namespace cbmsim
