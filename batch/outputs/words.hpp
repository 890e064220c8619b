// The texts that more than one output format writes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "batch/stats/result.hpp"
#include "study/study.hpp"

namespace cbmsim {

/// What every format writes for a figure that is not estimated in a table.
inline constexpr std::string_view kNotEstimated = "нет оценки";

/// The text without its trailing blanks.
std::string_view trimmed(std::string_view text);

/// The variant line of the results page, as one text.
std::string variant_text(int VV);

/// Fixed point for people: six decimals, no fill; kNotEstimated for a
/// figure that is not finite.
std::string fixed6(double value);

/// A real in csv: the shortest form; empty where not estimated.
std::string csv_real(double value);

/// A real in json: the shortest form; null where not estimated.
std::string json_real(double value);

/// The entries that the study uses, in dialog order (MM only when the file
/// gave it).
std::vector<EntryInfo> used_entry_infos(const STUDY& study, bool has_MM);

/// An entry's value: an integer entry as an integer, a real one shortest.
std::string entry_text(const STUDY& study, const EntryInfo& entry);

/// Value j (from 0) of the second entry, as entry_text writes it.
std::string vary_value_text(const VaryInfo& vary, std::size_t j);

}  // namespace cbmsim

namespace cbmsim {

/// The two comparisons with the best point, in the order every format
/// writes them.
struct ComparisonField {
  std::string_view name;  ///< "KTI1"
  Comparison PointDecision::*member;
};
inline constexpr ComparisonField kComparisons[] = {{"KTI1", &PointDecision::KTI1}, {"TREL", &PointDecision::TREL}};

/// A point's comparison, or one not estimated when the slice has none.
Comparison comparison_of(const SliceResult& slice, std::size_t point, Comparison PointDecision::*member);

}  // namespace cbmsim

namespace cbmsim {

/// A real for people: at most 15 significant digits, as %g writes it (0.0001, not 1e-04).
std::string general_text(double value);

}  // namespace cbmsim
