/*
 * Helpers that turn a run's settings and figures into text, built on the tables and formatters of
 * the report and console code.
 */
#include "batch/output_text.hpp"

#include "console/console.hpp"
#include "report/report.hpp"

namespace cbmsim {

std::string_view trimmed(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  // A text of blanks alone has no last character to keep and gives an empty view.
  return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

std::string variant_text(int VV) {
  const VariantLine line = variant_line(VV);
  return std::string(line.first) + std::string(line.second);
}

std::string fixed6(double value) { return format_real(value, 0, 6); }

std::vector<EntryInfo> used_entries(const RunInfo& info) {
  std::vector<EntryInfo> used;
  for (const EntryInfo& entry : kEntries) {
    if (!entry_asked(entry.entry, info.study)) continue;
    // MM needs both: the study asks for it and the run has it.
    if (entry.entry == Entry::MM && !info.has_MM) continue;
    used.push_back(entry);
  }
  return used;
}

std::string entry_text(const STUDY& study, const EntryInfo& entry) {
  const double value = get_entry(study, entry.entry);
  // The cast drops any fraction.
  if (entry.integer) return std::to_string(static_cast<long long>(value));
  return shortest(value);
}

}  // namespace cbmsim
