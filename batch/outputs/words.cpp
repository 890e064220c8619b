/*
 * Turns numbers, study entries and run results into the texts and cells that the outputs share.
 * Number helpers first settle how many decimals a value needs, from its interval, its grid or the
 * mean life, and then format it; the point and best-point texts are built on them. Entry texts are
 * cut out of the dialog's own prompts. Table rows come from one column list, whose member pointers
 * tell point_cell where to read each value. A figure that is not estimated travels as a non-finite
 * number and becomes a word, an empty field or null only when written.
 */
#include "batch/outputs/words.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "console/number_text.hpp"
#include "report/report.hpp"

namespace cbmsim {

std::string value_text(double value, int decimals) {
  return std::isfinite(value) ? format_real(value, 0, decimals) : std::string(kNotEstimated);
}

std::string csv_real(double value) { return std::isfinite(value) ? shortest(value) : std::string(); }

// JSON has no notation for NaN or infinity, so null stands in for both.
std::string json_real(double value) { return std::isfinite(value) ? shortest(value) : "null"; }

std::string general_text(double value) {
  char buffer[64];
  // 15 significant digits with sign, point and exponent stay far below 64 characters, so the
  // conversion cannot run out of room. to_chars writes no terminator, which is why the string is
  // built from the two pointers.
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  return std::string(buffer, written.ptr);
}

int decimals_needed(const std::vector<double>& values, int fewest, int most) {
  // `most` itself is not tried, just returned when nothing shorter fits. For 0.1 and 0.25 from one
  // decimal, 2.5 is not whole but 10 and 25 are, so the answer is 2.
  for (int decimals = fewest; decimals < most; ++decimals) {
    const double scale = std::pow(10.0, decimals);
    bool exact = true;
    for (const double value : values) {
      const double scaled = value * scale;
      // The tolerance is relative for scaled values above 1 and absolute below. A NaN makes the
      // comparison false and so never asks for more decimals.
      if (std::fabs(scaled - std::round(scaled)) > 1e-9 * std::max(1.0, std::fabs(scaled))) exact = false;
    }
    if (exact) return decimals;
  }
  return most;
}

int hours_decimals(int decimals, double mean_life) {
  // For 8000 hours log10 is about 3.9, so three decimals are dropped. A mean life below 1 drops
  // none, which also keeps zero and negative values away from the logarithm.
  const int fewer = mean_life >= 1 ? static_cast<int>(std::floor(std::log10(mean_life))) : 0;
  return std::clamp(decimals - fewer, 0, 6);
}

std::string hours_text(double relative, double mean_life, int decimals) {
  // Never "-0".
  return value_text(relative * mean_life + 0.0, hours_decimals(decimals, mean_life)) + " ч";
}

std::string hours_range_text(double lo, double hi, double mean_life, int decimals) {
  const std::string low = hours_text(lo, mean_life, decimals);
  // The unit is cut off by its length in bytes, since its letter takes more than one byte in
  // UTF-8. Both ends get the same decimals because these depend on the mean life, not on the time.
  return low.substr(0, low.size() - std::string_view(" ч").size()) + " .. " + hours_text(hi, mean_life, decimals);
}

int interval_decimals(double lo, double hi, int fewest) {
  // hi > lo must hold before the logarithm below: a zero width would give minus infinity, which
  // does not convert to an int.
  if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo)) return fewest;
  const double half = (hi - lo) / 2;
  const int exponent = static_cast<int>(std::floor(std::log10(half)));
  // A half-width of 0.0004 is shown to 0.0001 (one digit), one of 0.00025
  // to 0.00001: a single 1 or 2 would round away up to a third of it.
  const double leading = half / std::pow(10.0, exponent);
  // For a half-width of 0.00025 the exponent is -4 and the leading part 2.5, so 4 + 1 = 5
  // decimals; for 0.0004 it stays at 4. A half-width of 20 gives 0, which the next line raises to
  // `fewest`.
  const int decimals = -exponent + (leading < 3 ? 1 : 0);
  return std::max(fewest, std::min(decimals, kMostDecimals));
}

int figure_decimals(const PointEstimate& p, const ShownIndicator& figure) {
  return interval_decimals(p.lo.*figure.member, p.hi.*figure.member, figure.decimals);
}

int comparison_decimals(const Comparison& comparison, const ShownIndicator& figure) {
  return interval_decimals(comparison.lo, comparison.hi, figure.decimals);
}

int grid_decimals(const SliceResult& slice) {
  std::vector<double> grid;
  grid.reserve(slice.points.size());
  for (const PointEstimate& p : slice.points) grid.push_back(p.value.HT);
  // The whole grid decides together, so one periodicity that needs more decimals lengthens all of
  // them and they line up.
  return decimals_needed(grid, kHtRow.decimals, 6);
}

std::string periodicity_text(const SliceResult& slice, double HT) { return value_text(HT, grid_decimals(slice)); }

// Goes through the input once, character by character, so the ampersands of the references it
// writes are not escaped again.
std::string xml_escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        // XML 1.0 allows no control character but tab, line feed and
        // carriage return, not even as a reference.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
          out += "\xEF\xBF\xBD";  // U+FFFD
        } else {
          // Bytes of Cyrillic letters must arrive here unchanged. The cast to unsigned char above
          // sees to it: as signed values they would be negative, count as control characters and
          // be replaced.
          out += c;
        }
    }
  }
  return out;
}

namespace {

/// The text without its trailing blanks.
std::string_view trimmed(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

}  // namespace

// The view points into the label's own characters and is valid only as long as they are.
std::string_view label_of(const ShownIndicator& info) { return trimmed(info.label); }

std::string variant_text(int VV) {
  const VariantLine line = variant_line(VV);
  return std::string(line.first) + std::string(line.second);
}

std::vector<EntryInfo> used_entries(const STUDY& study, bool has_MM) {
  std::vector<EntryInfo> used;
  for (const EntryInfo& entry : kEntries) {
    if (!entry_asked(entry.entry, study)) continue;
    // MM can be asked for by the study's other entries and still be absent from the file, so it
    // needs this second test.
    if (entry.entry == Entry::MM && !has_MM) continue;
    used.push_back(entry);
  }
  return used;
}

namespace {

/// A value as an entry holds it: an integer entry as an integer, a real one shortest.
std::string entry_value(double value, const EntryInfo& entry) {
  if (entry.integer) return std::to_string(static_cast<long long>(value));
  return shortest(value);
}

}  // namespace

std::string entry_text(const STUDY& study, const EntryInfo& entry) {
  return entry_value(get_entry(study, entry.entry), entry);
}

std::string vary_value_text(const VaryInfo& vary, std::size_t j) {
  // `j` is not checked and must be below the number of values.
  return entry_value(vary.values[j], entry_info(vary.entry));
}

namespace {

/// The text with every run of blanks made one blank, none at the ends.
std::string one_line(std::string_view text) {
  std::string out;
  bool blank = false;
  for (const char c : text) {
    if (c == ' ') {
      // A blank is only remembered here and written before the next other character, so trailing
      // blanks vanish; the test for empty output drops leading ones. "  a  b " becomes "a b". Tabs
      // and line feeds are kept.
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

/// Whether a prompt line is one of a list of choices: "1-...", "2- ...".
bool is_choice(std::string_view line) {
  // Exactly one digit may stand before the hyphen, so "10-" is not taken for a choice. isdigit
  // needs the unsigned cast because Cyrillic bytes may be negative as char.
  const std::size_t start = line.find_first_not_of(' ');
  return start != std::string_view::npos && start + 1 < line.size() &&
         std::isdigit(static_cast<unsigned char>(line[start])) && line[start + 1] == '-';
}

/// A question without its closing "-?" (or "-????") and colon.
std::string without_ending(std::string text) {
  while (!text.empty() && text.back() == '?') text.pop_back();
  // The order counts: the hyphen can be seen only once the question marks are gone, and blanks and
  // colons only once the hyphen is. The text must not end in a blank, which one_line ensures for
  // the callers.
  if (!text.empty() && text.back() == '-') text.pop_back();
  while (!text.empty() && (text.back() == ' ' || text.back() == ':')) text.pop_back();
  return text;
}

/// Whether a prompt is a question above a list of choices, one a line.
bool lists_choices(const std::vector<std::string_view>& prompt) {
  // The size is tested first, so that prompt[1] exists when it is read.
  return prompt.size() > 1 && trimmed(prompt.front()).ends_with(':') && is_choice(prompt[1]);
}

}  // namespace

std::string entry_question(Entry entry) {
  const std::vector<std::string_view> prompt = entry_prompt(entry);
  if (lists_choices(prompt)) return without_ending(one_line(prompt.front()));
  std::string joined;
  for (const std::string_view line : prompt) joined += std::string(line) + ' ';
  return without_ending(one_line(joined));
}

std::string entry_value_text(const STUDY& study, Entry entry) {
  const double value = get_entry(study, entry);
  // A law code without a name falls through to the general handling and ends up as its number or
  // choice line.
  if (entry == Entry::ZZZZ && !law_name(study.ZZZZ).empty()) return std::string(law_name(study.ZZZZ));
  const std::vector<std::string_view> prompt = entry_prompt(entry);
  if (lists_choices(prompt)) {
    // The choice whose number is the value, with the lines that continue it.
    const std::string number = std::to_string(static_cast<long long>(value)) + "-";
    std::string choice;
    bool inside = false;
    for (std::size_t k = 1; k < prompt.size(); ++k) {
      // Only a line that starts a choice changes the state, so continuation lines follow the
      // choice above them. For value 2, the lines "1-a", "2-b", "  c", "3-d" give "2-b c".
      if (is_choice(prompt[k])) inside = one_line(prompt[k]).starts_with(number);
      if (inside) choice += std::string(prompt[k]) + ' ';
    }
    if (!choice.empty()) return one_line(choice);
  }
  return entry_text(study, entry_info(entry));
}

std::string best_words(const Optimised& optimised) {
  return std::string(optimised.superlative) + ' ' + std::string(optimised.name);
}

Comparison comparison_of(const SliceResult& slice, std::size_t point, Comparison PointDecision::*comparison) {
  // A slice may hold fewer decisions than points. Such a point gets NaN figures and is not marked
  // as possibly best, so callers need no test of their own.
  if (point < slice.decisions.size()) return slice.decisions[point].*comparison;
  const double nan = std::nan("");
  return {nan, nan, nan, false};
}

const std::vector<PointColumn>& point_columns() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid. The order of the push_back calls is the order of the columns in the outputs.
  static const std::vector<PointColumn> columns = [] {
    using Source = PointColumn::Source;
    std::vector<PointColumn> list;
    list.push_back({"point", Source::point});
    const auto figure = [&](const ShownIndicator& info, Indicators PointEstimate::*row, std::string_view suffix) {
      list.push_back({std::string(info.name) + std::string(suffix), Source::figure, info.decimals, row, info.member});
    };
    figure(kHtRow, &PointEstimate::value, "");
    for (const ShownIndicator& info : kColumnIndicators) figure(info, &PointEstimate::value, "");
    for (const ShownIndicator& info : kColumnIndicators) {
      figure(info, &PointEstimate::lo, "_lo");
      figure(info, &PointEstimate::hi, "_hi");
    }
    list.push_back({"seed", Source::seed});
    list.push_back({"replications", Source::replications});
    list.push_back({"interrupted", Source::interrupted});
    for (const Optimised& optimised : kOptimised) {
      const std::string name(optimised.name);
      const int decimals = shown_indicator(optimised.name).decimals;
      for (const auto& [suffix, field] : {std::pair{"_diff", &Comparison::diff}, std::pair{"_diff_lo", &Comparison::lo},
                                          std::pair{"_diff_hi", &Comparison::hi}}) {
        // The null pointers fill the figure fields, which point_cell does not read for this
        // source. A column of another source must likewise set every pointer its case there
        // follows.
        list.push_back({name + suffix, Source::comparison, decimals, nullptr, nullptr, optimised.comparison, field});
      }
      list.push_back({name + "_maybe_best", Source::maybe_best, 0, nullptr, nullptr, optimised.comparison});
    }
    list.push_back({"stalled", Source::stalled});
    return list;
  }();
  return columns;
}

std::vector<PointColumn> point_columns(const StudyResult& result) {
  // Works on a copy, so the shared list never gains the hours column of one particular run.
  std::vector<PointColumn> columns = point_columns();
  if (!result.mean_life) return columns;
  const auto HT = std::find_if(columns.begin(), columns.end(), [](const PointColumn& c) { return c.name == "HT"; });
  // Relies on the list having a column named "HT"; without it, HT + 1 would lie past the end.
  columns.insert(HT + 1, {"HT_hours", PointColumn::Source::hours, hours_decimals(kHtRow.decimals, *result.mean_life)});
  return columns;
}

Cell point_cell(const PointColumn& column, const StudyResult& result, const SliceResult& slice, std::size_t i) {
  const PointEstimate& p = slice.points[i];
  auto count = [](std::uint64_t value) { return Cell{Cell::Kind::count, value}; };
  auto real = [](double value) { return Cell{Cell::Kind::real, 0, value}; };
  switch (column.source) {
    case PointColumn::Source::point: return count(static_cast<std::uint64_t>(p.point));
    // Two steps: `row` picks the value, the lower or the upper bound of the point, then `member`
    // picks the indicator in it.
    case PointColumn::Source::figure: return real(p.*column.row.*column.member);
    case PointColumn::Source::seed: return count(result.seed);
    case PointColumn::Source::replications:
      // A search's slices end at counts of their own.
      return count(slice.optimum ? slice.optimum->replications : result.replications);
    case PointColumn::Source::interrupted: return Cell{Cell::Kind::flag, 0, 0, result.interrupted};
    case PointColumn::Source::comparison: return real(comparison_of(slice, i, column.comparison).*column.field);
    case PointColumn::Source::maybe_best:
      return Cell{Cell::Kind::flag, 0, 0, comparison_of(slice, i, column.comparison).maybe_best};
    case PointColumn::Source::stalled: return count(static_cast<std::uint64_t>(p.sums.stalled));
    case PointColumn::Source::hours: return real(result.mean_life ? p.value.HT * *result.mean_life : std::nan(""));
  }
  // Each named source returns above, so this serves only a value outside the enumeration.
  return real(std::nan(""));
}

std::optional<BestPair> best_pair(const StudyResult& result, const Optimised& optimised) {
  std::optional<BestPair> found;
  double found_value = 0;
  for (std::size_t s = 0; s < result.slices.size(); ++s) {
    const SliceResult& slice = result.slices[s];
    const std::size_t i = slice.*optimised.best_point;
    // An index past the points means the slice has no best point.
    if (i >= slice.points.size()) continue;
    const double value = slice.points[i].value.*optimised.member;
    // Without this test a NaN in the first slice would stay the winner, since every later
    // comparison with it is false.
    if (!std::isfinite(value)) continue;
    // The first slice wins a tie, as the first point does within a slice.
    if (!found || (optimised.highest ? value > found_value : value < found_value)) {
      // With best TREL figures of 8.4, 8.1 and 8.1, slice 1 replaces slice 0 and slice 2 does not
      // replace it, because the comparison is strict.
      found = BestPair{s, i};
      found_value = value;
    }
  }
  return found;
}

std::size_t shown_slice(const StudyResult& result) {
  const std::optional<BestPair> best = best_pair(result, kOptimised[0]);
  // The result is 0 for a run without slices too, so it may be used as an index only when there is
  // one.
  return best ? best->slice : 0;
}

std::vector<PointRun> maybe_best_runs(const SliceResult& slice, Comparison PointDecision::*comparison) {
  std::vector<PointRun> runs;
  for (std::size_t i = 0; i < slice.decisions.size() && i < slice.points.size(); ++i) {
    if (!(slice.decisions[i].*comparison).maybe_best) continue;
    // A run grows only when the previous index belongs to it. Flags yes, yes, no, yes give the
    // runs 0-1 and 3-3.
    if (!runs.empty() && runs.back().last + 1 == i) {
      runs.back().last = i;
    } else {
      runs.push_back({i, i});
    }
  }
  return runs;
}

std::string point_place(const SliceResult& slice, std::size_t i) {
  // The number shown is the point's own, not its index.
  return "точка " + std::to_string(slice.points[i].point) + " из " + std::to_string(slice.points.size());
}

std::string slice_text(const VaryInfo& vary, std::size_t s) { return vary.name + " = " + vary_value_text(vary, s); }

std::string value_with_interval(const PointEstimate& p, const ShownIndicator& figure) {
  const double Indicators::*member = figure.member;
  const int decimals = figure_decimals(p, figure);
  std::string text = value_text(p.value.*member, decimals);
  // One missing bound is enough to leave the interval out.
  if (std::isfinite(p.lo.*member) && std::isfinite(p.hi.*member)) {
    text += " (95%: " + value_text(p.lo.*member, decimals) + " … " + value_text(p.hi.*member, decimals) + ")";
  }
  return text;
}

std::string value_and_spread(const PointEstimate& p, const ShownIndicator& figure) {
  const double value = p.value.*figure.member, lo = p.lo.*figure.member, hi = p.hi.*figure.member;
  const int decimals = figure_decimals(p, figure);
  std::string text = value_text(value, decimals);
  if (!std::isfinite(value) || !std::isfinite(lo) || !std::isfinite(hi)) return text;
  // A figure lying outside its own interval would give a negative distance; it is shown as zero
  // instead.
  const std::string up = value_text(std::max(0.0, hi - value), decimals);
  const std::string down = value_text(std::max(0.0, value - lo), decimals);
  // The rounded texts are compared, not the numbers: distances of 0.00042 and 0.00040 both read
  // 0.0004 at four decimals and so become one ±.
  if (up == down) return text + " ± " + up;
  return text + " +" + up + "/−" + down;
}

std::string best_point_text(const Optimised& optimised, const SliceResult& slice, std::size_t i, bool full,
                            std::optional<double> mean_life) {
  const PointEstimate& p = slice.points[i];
  const ShownIndicator& figure = shown_indicator(optimised.name);
  std::string text = best_words(optimised) + " = ";
  // The decimals come from the interval even when it is not printed, so the short and the full
  // form show the same figure.
  text += full ? value_with_interval(p, figure) : value_text(p.value.*figure.member, figure_decimals(p, figure));
  text += " при периодичности " + periodicity_text(slice, p.value.HT);
  const std::string hours = mean_life ? hours_text(p.value.HT, *mean_life, grid_decimals(slice)) : "";
  if (full) text += " (" + (mean_life ? hours + "; " : "") + point_place(slice, i) + ")";
  else if (mean_life) text += " (" + hours + ")";
  return text;
}

}  // namespace cbmsim
