// The words and number texts that more than one output writes: how a figure
// is written for people, in csv and in json, the entries as the dialog asks
// them and as the study gives them, the indicators as the result pages label
// them, and the few facts about a run's result that several outputs state
// (the best pairs, the sets of points that may be best). Every text is read
// from the catalogues of the indicators (simulation.hpp), of the entries and
// the dialog (study.hpp) and of the result pages; nothing here lists them
// again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/stats/result.hpp"
#include "report/report.hpp"
#include "simulation/simulation.hpp"
#include "study/study.hpp"

namespace cbmsim {

// ---- Numbers and text

/// What every output writes for a figure that is not estimated.
inline constexpr std::string_view kNotEstimated = "нет оценки";

/// Fixed point with the decimals, exact halves away from zero (as the
/// result pages write figures); kNotEstimated for a value that is not finite.
std::string value_text(double value, int decimals);

/// A real in csv: the shortest form that reads back to the same double;
/// empty where not estimated.
std::string csv_real(double value);

/// A real in json: the shortest form; null where not estimated.
std::string json_real(double value);

/// A real for people: at most 15 significant digits, as %g writes it (0.0001, not 1e-04).
std::string general_text(double value);

/// The fewest decimals, from `fewest` up to `most`, that write every value
/// as it is (to one in 10^9: the last bits of a computed grid do not
/// count); `most` when none fewer does.
int decimals_needed(const std::vector<double>& values, int fewest, int most);

/// The decimals of a time in hours that keep the significant digits of the
/// relative time written with `decimals`: fewer by the hours' order of
/// magnitude (0.100 of 8000 hours is 800).
int hours_decimals(int decimals, double mean_life);

/// A relative time in hours, "800 ч", with hours_decimals.
std::string hours_text(double relative, double mean_life, int decimals);

/// Two relative times in hours, as hours_text writes them: "800 .. 1600 ч".
std::string hours_range_text(double lo, double hi, double mean_life, int decimals);
/// The most decimals a figure is written with for people.
inline constexpr int kMostDecimals = 9;

/// The decimals of a figure written with its 95% interval: those of the
/// half-width's first significant digit, and of its second when the first
/// is 1 or 2 (0.0004 and 0.00025: 4 and 5), so that the bounds differ
/// where they differ; never fewer than `fewest` (the result pages'
/// decimals), nor more than kMostDecimals; `fewest` for an interval not
/// estimated or of no width.
int interval_decimals(double lo, double hi, int fewest);

/// The decimals of an indicator at a point: interval_decimals of its bounds,
/// at least the result pages' decimals of the indicator.
int figure_decimals(const PointEstimate& p, const ShownIndicator& figure);

/// The decimals of a difference to the best point: interval_decimals of its
/// bounds, at least the result pages' decimals of the indicator.
int comparison_decimals(const Comparison& comparison, const ShownIndicator& figure);

/// The decimals that write every periodicity of the grid as the grid has it
/// (0.056, not 0.05600000000000001): at least HT's decimals on the pages,
/// at most six.
int grid_decimals(const SliceResult& slice);

/// A periodicity of the grid for people, with the grid's decimals.
std::string periodicity_text(const SliceResult& slice, double HT);

/// Text made safe as XML or HTML character data and attribute values.
std::string xml_escaped(std::string_view text);

/// An indicator's label on the result pages without its trailing blanks.
std::string_view label_of(const ShownIndicator& info);

/// The variant line of the results page, as one text; empty for a code
/// outside 1 to 4.
std::string variant_text(int VV);

// ---- The study's entries

/// The entries the study uses, in dialog order (MM only when the file gave it).
std::vector<EntryInfo> used_entries(const STUDY& study, bool has_MM);

/// An entry's value: an integer entry as an integer, a real one shortest.
std::string entry_text(const STUDY& study, const EntryInfo& entry);

/// The question the dialog asks for an entry, on one line: its prompt lines
/// joined (for a list of choices only the line above them), runs of blanks
/// made one, the closing "-?" dropped.
std::string entry_question(Entry entry);

/// The value of an entry as the study gives it: the variant as the dialog
/// lists it ("1-без изменения периодичности контроля ТС"), the law as the
/// result pages name it ("1-нормальный"), otherwise as entry_text writes it.
std::string entry_value_text(const STUDY& study, Entry entry);

/// Value j (from 0) of the second entry, as entry_text writes it.
std::string vary_value_text(const VaryInfo& vary, std::size_t j);

/// Slice s by its value of the second entry: "AP = 0.85".
std::string slice_text(const VaryInfo& vary, std::size_t s);

// ---- What the study optimises, and the columns of a point

/// The two indicators the study optimises, in the order every output
/// writes them: the highest KTI1 (the use of the item, inspections counted)
/// and the lowest TREL (the labour per mean life).
struct Optimised {
  std::string_view name;                  ///< "KTI1"
  std::string_view superlative;           ///< of its best figure: "наибольший"
  bool highest;                           ///< the best figure is the highest, else the lowest
  double Indicators::*member;             ///< the figure
  std::size_t SliceResult::*best_point;   ///< the slice's best point
  Comparison PointDecision::*comparison;  ///< each point against the best
};
inline constexpr Optimised kOptimised[] = {
    {"KTI1", "наибольший", true, &Indicators::KTI1, &SliceResult::best_KTI1, &PointDecision::KTI1},
    {"TREL", "наименьший", false, &Indicators::TREL, &SliceResult::best_TREL, &PointDecision::TREL},
};

/// How every output names the best figure: "наибольший KTI1".
std::string best_words(const Optimised& optimised);

/// A point's comparison, or one not estimated when the slice has none.
Comparison comparison_of(const SliceResult& slice, std::size_t point, Comparison PointDecision::*comparison);

/// The indicators of a point's columns: the catalogue in declared order, HT
/// left out (it leads the row as the point's periodicity).
inline constexpr auto kColumnIndicators = [] {
  std::array<ShownIndicator, kShownIndicators.size() - 1> list{};
  std::size_t n = 0;
  for (const ShownIndicator& info : kShownIndicators) {
    if (info.member != &Indicators::HT) list[n++] = info;
  }
  return list;
}();

/// One column of a point's row in csv, json and the workbook: the three
/// list the same columns in the same order under the same names.
struct PointColumn {
  /// Where the cell comes from.
  enum class Source {
    point,         ///< the point's number in its grid (a count)
    figure,        ///< an indicator's value or bound (a real)
    seed,          ///< the run's seed (a count, the same in every row)
    replications,  ///< replications per point (a count, the same in every row)
    interrupted,   ///< whether the run was interrupted (a flag, the same in every row)
    comparison,    ///< the difference to the best point or a bound of it (a real)
    maybe_best,    ///< whether the point may be best (a flag)
    stalled,       ///< replications that the stall rule ended (a count): where not 0, KO and what rests on it
                   ///< are not estimated
    hours,         ///< the periodicity in hours, with the item's mean life (a real)
  };
  std::string name;  ///< "point", "HT", "KTI1", "KTI1_lo", "seed", "TREL_diff", "TREL_maybe_best"
  Source source;
  int decimals = 0;                                 ///< of a real: its indicator's on the result pages
  Indicators PointEstimate::*row = nullptr;         ///< figure: the value, the lower or the upper bound
  double Indicators::*member = nullptr;             ///< figure
  Comparison PointDecision::*comparison = nullptr;  ///< comparison, maybe_best
  double Comparison::*field = nullptr;              ///< comparison: diff, lo or hi

  /// The seed, the replications and the interruption are the run's, the same in every row.
  bool per_run() const {
    return source == Source::seed || source == Source::replications || source == Source::interrupted;
  }
};

/// The columns of a point's row: point, HT, each indicator, each
/// indicator's bounds (NAME_lo, NAME_hi), seed, replications, interrupted, then for KTI1
/// and TREL the comparison with the best point (NAME_diff, NAME_diff_lo,
/// NAME_diff_hi, NAME_maybe_best).
const std::vector<PointColumn>& point_columns();

/// The columns of a point's row in this run: point_columns(), and with the
/// item's mean life HT_hours after HT.
std::vector<PointColumn> point_columns(const StudyResult& result);

/// What a cell of a point's row holds: a count, a real (not finite where not
/// estimated) or a flag.
struct Cell {
  enum class Kind { count, real, flag } kind = Kind::real;
  std::uint64_t count = 0;
  double real = 0;
  bool flag = false;
};

/// The cell of column `column` in the row of point i of the slice.
Cell point_cell(const PointColumn& column, const StudyResult& result, const SliceResult& slice, std::size_t i);

// ---- The best points and how the outputs name them

/// The best point of the whole run for one optimised indicator: its slice
/// and point, or nothing when no point has an estimate. Over a second entry
/// it is the best pair (value, periodicity).
struct BestPair {
  std::size_t slice = 0;
  std::size_t point = 0;
};
std::optional<BestPair> best_pair(const StudyResult& result, const Optimised& optimised);

/// The slice that the plots and charts of one periodicity grid show: the
/// one holding the best KTI1 pair (the first slice when none has one).
std::size_t shown_slice(const StudyResult& result);

/// A run of consecutive points (first, last; indices) that may be best.
struct PointRun {
  std::size_t first = 0;
  std::size_t last = 0;
};
std::vector<PointRun> maybe_best_runs(const SliceResult& slice, Comparison PointDecision::*comparison);

/// The place of point i in its grid: "точка 3 из 6".
std::string point_place(const SliceResult& slice, std::size_t i);

/// A figure of a point with its 95% interval when that is estimated, with
/// the decimals of figure_decimals: "0.8123 (95%: 0.8023 … 0.8223)".
std::string value_with_interval(const PointEstimate& p, const ShownIndicator& figure);

/// A figure of a point and its 95% interval as a spread about it, with the
/// decimals of figure_decimals: "0.8647 ± 0.0004", or "0.8647 +0.0005/−0.0003"
/// for an interval that is not symmetric at those decimals; the figure
/// alone where the interval is not estimated.
std::string value_and_spread(const PointEstimate& p, const ShownIndicator& figure);

/// A best point in the words of the report and the plot: "наибольший KTI1 =
/// 0.8123 при периодичности 0.300", the figure with the decimals of
/// figure_decimals and the periodicity with the grid's; `full` adds the figure's 95% interval when
/// it is estimated and the point's place: "наибольший KTI1 = 0.8123 (95%:
/// 0.8023 … 0.8223) при периодичности 0.300 (точка 3 из 6)". With the item's
/// mean life the periodicity is given in hours too: "(2400 ч; точка 3 из 6)".
std::string best_point_text(const Optimised& optimised, const SliceResult& slice, std::size_t i, bool full,
                            std::optional<double> mean_life = std::nullopt);

}  // namespace cbmsim
