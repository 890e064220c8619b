// The words that the plot, the report and the workbook share: the indicators
// as the result pages label them, the entries as the dialog asks them, and
// the few facts about a run's result that all three state (the best points,
// the sets that may be best). Every text is read from the catalogues of the
// indicators (simulation.hpp), of the entries and the dialog (study.hpp) and
// of the result pages (report.hpp); nothing here lists them again.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/stats/result.hpp"
#include "report/report.hpp"
#include "simulation/simulation.hpp"
#include "study/study.hpp"

namespace cbmsim {

/// An indicator's label on the result pages without its trailing blanks.
std::string_view label_of(const ShownIndicator& info);

/// The indicators of the csv columns: the catalogue in declared order, HT left out.
std::vector<ShownIndicator> csv_indicators();

/// The question the dialog asks for an entry, on one line: its prompt lines
/// joined (for a list of choices only the line above them), runs of blanks
/// made one, the closing "-?" dropped.
std::string entry_question(Entry entry);

/// The value of an entry as the study gives it: the variant as the dialog
/// lists it ("1-без изменения периодичности контроля ТС"), the law as the
/// result pages name it ("1-нормальный"), otherwise the number.
std::string entry_value_text(const STUDY& study, Entry entry);

/// The entries the study uses, in dialog order (MM only when the file gave it).
std::vector<Entry> used_entries(const STUDY& study, bool has_MM);

/// Text made safe as XML or HTML character data and attribute values.
std::string xml_escaped(std::string_view text);

/// Fixed point with the decimals, exact halves away from zero; "нет оценки"
/// for a value that was not estimated.
std::string value_text(double value, int decimals);

/// The best point of the whole run for one of the two optimised indicators:
/// its slice and point, or nothing when no point has an estimate.
struct BestPair {
  std::size_t slice = 0;
  std::size_t point = 0;
};
std::optional<BestPair> best_KTI1_pair(const StudyResult& result);
std::optional<BestPair> best_TREL_pair(const StudyResult& result);

/// The slice that the plots and charts of one periodicity grid show: the
/// one holding the best KTI1 pair (the first slice when none has one).
std::size_t shown_slice(const StudyResult& result);

/// A run of consecutive points (first, last; indices) that may be best.
struct PointRun {
  std::size_t first = 0;
  std::size_t last = 0;
};
std::vector<PointRun> maybe_best_runs(const SliceResult& slice, Comparison PointDecision::*which);

}  // namespace cbmsim
