/*
 * Turns a request to run a study over a range of values of one entry into a checked list of
 * values. vary_shaped tests the syntax alone; read_vary cuts the same text at the same signs
 * without testing them again, so it needs a text that vary_shaped has accepted. read_vary first
 * judges the name, the count and the study's use of the entry, stopping at the first fault, and
 * then walks the grid that vary_value computes. Faults go as lines to the caller's vector.
 */
#include "batch/cli/vary.hpp"

#include <charconv>
#include <cmath>

#include "batch/cli/messages.hpp"
#include "batch/cli/options.hpp"
#include "batch/outputs/words.hpp"
#include "console/console.hpp"
#include "console/number_text.hpp"
#include "console/shown_text.hpp"
#include "report/report.hpp"

namespace cbmsim {

namespace {

// vary_value divides by count - 1, so a count of 1 would give 0 / 0.
constexpr int kMinVaryCount = 2;
constexpr int kMaxVaryCount = 100;

/// Entries a study may be run over as its second entry: the real and
/// integer entries except the variant, the law, the count and the ends of
/// the periodicity grid, which shape the run itself.
bool may_vary(Entry entry) {
  // An entry added to Entry may be varied unless it is listed here.
  switch (entry) {
    case Entry::VV:
    case Entry::ZZZZ:
    case Entry::MM:
    case Entry::NN:
    case Entry::DS: return false;
    default: return true;
  }
}

std::string varying_names() {
  std::string names;
  for (const EntryInfo& info : kEntries) {
    if (!may_vary(info.entry)) continue;
    if (!names.empty()) names += ", ";
    names += info.name;
  }
  return names;
}

/// Why the study does not use an entry that it does not ask.
std::string unused_because(Entry entry) {
  const std::optional<AskedWhen> when = asked_when(entry);
  return when ? " (только при " + std::string(when->condition) + ")" : "";
}

}  // namespace

bool vary_shaped(std::string_view text) {
  const std::size_t equals = text.find('=');
  // An empty name is refused here; the loop below would let it pass.
  if (equals == 0 || equals == std::string_view::npos) return false;
  const std::string_view name = text.substr(0, equals);
  for (const char c : name) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letter) return false;
  }
  std::string_view rest = text.substr(equals + 1);
  const std::size_t first = rest.find(':');
  if (first == std::string_view::npos) return false;
  const std::size_t second = rest.find(':', first + 1);
  if (second == std::string_view::npos) return false;
  double from = 0, to = 0;
  // The count may be any unsigned 64-bit number here; read_vary narrows it to 2 to 100, so that
  // 1:5:500 gets a fault about the count instead of failing as a shape.
  return parse_real(rest.substr(0, first), from) == ReadStatus::ok &&
         parse_real(rest.substr(first + 1, second - first - 1), to) == ReadStatus::ok &&
         parse_count(rest.substr(second + 1), 0, UINT64_MAX).has_value();
}

double vary_value(double from, double to, int count, int j) {
  // For 0.1 to 0.5 in 5 values, j = 3 gives 0.1 + 0.4 * 2 / 4, which is 0.30000000000000004 in
  // doubles; 15 digits print 0.3, and reading that back gives the double nearest to 0.3.
  const double exact = from + (to - from) * (j - 1) / (count - 1);
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, exact, std::chars_format::general, 15);
  double rounded = exact;
  std::from_chars(buffer, written.ptr, rounded);
  return rounded;
}

std::optional<VaryInfo> read_vary(std::string_view text, const STUDY& study, std::vector<std::string>& faults) {
  const std::size_t equals = text.find('=');
  const std::string name(text.substr(0, equals));
  const std::string_view rest = text.substr(equals + 1);
  const std::size_t first = rest.find(':');
  const std::size_t second = rest.find(':', first + 1);
  double from = 0, to = 0;
  parse_real(rest.substr(0, first), from);
  parse_real(rest.substr(first + 1, second - first - 1), to);
  const std::optional<std::uint64_t> count = parse_count(rest.substr(second + 1), kMinVaryCount, kMaxVaryCount);

  const std::optional<Entry> entry = find_entry(name);
  if (!entry) {
    faults.push_back(fault("--vary: " + quoted(name) + " — неизвестная запись; допускаются " + varying_names()));
    return std::nullopt;
  }
  if (!may_vary(*entry)) {
    faults.push_back(fault("--vary: " + name + " — эту запись менять нельзя; допускаются " + varying_names()));
    return std::nullopt;
  }
  if (!count) {
    faults.push_back(fault("--vary: " + quoted(rest.substr(second + 1)) + " — ожидается число значений от " +
                           std::to_string(kMinVaryCount) + " до " + std::to_string(kMaxVaryCount)));
    return std::nullopt;
  }
  if (!entry_asked(*entry, study)) {
    faults.push_back(
        fault("--vary: " + name + " — запись не используется в этом исследовании" + unused_because(*entry)));
    return std::nullopt;
  }

  VaryInfo vary;
  vary.entry = *entry;
  vary.name = name;
  const bool integer = entry_info(*entry).integer;
  // Nothing orders the ends: 5:1:3 gives 5, 3, 1. A refused value does not stop the loop, so one
  // call reports the faults of the whole grid.
  for (int j = 1; j <= static_cast<int>(*count); ++j) {
    const double value = vary_value(from, to, static_cast<int>(*count), j);
    const std::string head = "--vary: " + name + " = " + shortest(value) + " — ";
    // 1:2:3 on an integer entry gives 1, 1.5 and 2, and 1.5 is refused.
    if (integer && value != std::floor(value)) {
      faults.push_back(fault(head + "не целое число: значения целой записи должны быть целыми"));
      continue;
    }
    if (std::optional<std::string> refused = check_entry(*entry, value, study)) {
      faults.push_back(fault(head + *refused));
      continue;
    }
    // The other entries again, with the value written in: a range may
    // depend on another entry (law 3 needs NK > 0).
    STUDY slice = study;
    set_entry(slice, *entry, value);
    for (const EntryInfo& other : kEntries) {
      if (other.entry == *entry || other.entry == Entry::MM || !entry_asked(other.entry, slice)) continue;
      if (std::optional<std::string> refused = check_entry(other.entry, get_entry(slice, other.entry), slice)) {
        faults.push_back(fault(head + std::string(other.name) + " = " + entry_text(slice, other) + ": " + *refused));
      }
    }
    // A value whose fault came from another entry is still added, and vary is returned even then:
    // the caller must look at faults, not just at the optional.
    vary.values.push_back(value);
  }
  return vary;
}

}  // namespace cbmsim
