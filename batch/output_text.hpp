// The texts that more than one output format writes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "batch/output.hpp"
#include "study/study.hpp"

namespace cbmsim {

/// The text without its trailing blanks.
std::string_view trimmed(std::string_view text);

/// The variant line of the results page, as one text.
std::string variant_text(int VV);

/// Fixed point for people: six decimals, no fill.
std::string fixed6(double value);

/// The entries that the study uses, in dialog order.
std::vector<EntryInfo> used_entries(const RunInfo& info);

/// An entry's value: an integer entry as an integer, a real one shortest.
std::string entry_text(const STUDY& study, const EntryInfo& entry);

}  // namespace cbmsim
