#include "batch/outputs/words.hpp"

#include <charconv>
#include <cmath>

#include "console/console.hpp"
#include "report/report.hpp"

namespace cbmsim {

std::string_view trimmed(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

std::string variant_text(int VV) {
  const VariantLine line = variant_line(VV);
  return std::string(line.first) + std::string(line.second);
}

std::string fixed6(double value) {
  return std::isfinite(value) ? format_real(value, 0, 6) : std::string(kNotEstimated);
}

std::string csv_real(double value) { return std::isfinite(value) ? shortest(value) : std::string(); }

std::string json_real(double value) { return std::isfinite(value) ? shortest(value) : "null"; }

std::vector<EntryInfo> used_entry_infos(const STUDY& study, bool has_MM) {
  std::vector<EntryInfo> used;
  for (const EntryInfo& entry : kEntries) {
    if (!entry_asked(entry.entry, study)) continue;
    if (entry.entry == Entry::MM && !has_MM) continue;
    used.push_back(entry);
  }
  return used;
}

std::string entry_text(const STUDY& study, const EntryInfo& entry) {
  const double value = get_entry(study, entry.entry);
  if (entry.integer) return std::to_string(static_cast<long long>(value));
  return shortest(value);
}

std::string vary_value_text(const VaryInfo& vary, std::size_t j) {
  const double value = vary.values[j];
  if (entry_info(vary.entry).integer) return std::to_string(static_cast<long long>(value));
  return shortest(value);
}

}  // namespace cbmsim

namespace cbmsim {

Comparison comparison_of(const SliceResult& slice, std::size_t point, Comparison PointDecision::*member) {
  if (point < slice.decisions.size()) return slice.decisions[point].*member;
  const double nan = std::nan("");
  return {nan, nan, nan, false};
}

}  // namespace cbmsim

namespace cbmsim {

std::string general_text(double value) {
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  return std::string(buffer, written.ptr);
}

}  // namespace cbmsim
