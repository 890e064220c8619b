#include "batch/cli/studyfile.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <istream>
#include <optional>
#include <utility>

#include "console/shown_text.hpp"

namespace cbmsim {

namespace {

std::string_view trim(std::string_view text) {
  const std::string_view blanks = " \t\r\f\v";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

/// Where an entry was given.
struct Given {
  int line = 0;  ///< 0: not given
  std::string_view value;
};

std::string where(std::string_view file, int line) {
  std::string text = escaped(file);
  if (line > 0) {
    text += ':';
    text += std::to_string(line);
  }
  return text + ": ";
}

std::string all_names() {
  std::string names;
  for (const EntryInfo& info : kEntries) {
    if (!names.empty()) names += ", ";
    names += info.name;
  }
  return names;
}

/// Why an entry is required, for the message that says it is missing.
std::string required_because(Entry entry) {
  if (entry == Entry::MM) return "нет записи; она обязательна, если не задан параметр --replications";
  if (const std::optional<AskedWhen> when = asked_when(entry)) {
    return "нет записи; при " + std::string(when->condition) + " она обязательна";
  }
  return "нет записи; она обязательна";
}

/// A fault and the line it is on (0: a missing entry, reported last).
using LineFault = std::pair<int, std::string>;

}  // namespace

std::vector<StudyLine> study_lines(std::string_view text) {
  std::vector<StudyLine> lines;
  int number = 0;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (number == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    if (end == text.size() && line.empty()) break;

    const std::size_t comment = line.find('#');
    if (comment != std::string_view::npos) line = line.substr(0, comment);
    line = trim(line);
    if (line.empty()) continue;

    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      lines.push_back({number, line, {}, {}});
      continue;
    }
    lines.push_back({number, line, trim(line.substr(0, equals)), trim(line.substr(equals + 1))});
  }
  return lines;
}

bool study_file_gives(std::string_view text, std::string_view name) {
  const std::vector<StudyLine> lines = study_lines(text);
  return std::any_of(lines.begin(), lines.end(), [name](const StudyLine& line) { return line.key == name; });
}

StudyText read_study_text(std::istream& in, std::string_view name, std::string& text,
                          std::vector<std::string>& faults) {
  text.clear();
  char chunk[65536];
  int line = 1;
  std::size_t line_bytes = 0;
  try {
    while (in) {
      // One byte past the file bound is enough to know it is too large.
      const std::size_t room = kMaxStudyFileBytes + 1 - text.size();
      in.read(chunk, static_cast<std::streamsize>(std::min(sizeof chunk, room)));
      const std::size_t got = static_cast<std::size_t>(in.gcount());
      for (std::size_t i = 0; i < got; ++i) {
        if (text.size() + i + 1 > kMaxStudyFileBytes) {
          faults.push_back(where(name, line) + "файл длиннее " + std::to_string(kMaxStudyFileBytes) + " байт");
          return StudyText::too_large;
        }
        if (chunk[i] == '\n') {
          ++line;
          line_bytes = 0;
        } else if (++line_bytes > kMaxStudyLineBytes) {
          faults.push_back(where(name, line) + "строка длиннее " + std::to_string(kMaxStudyLineBytes) + " байт");
          return StudyText::too_large;
        }
      }
      text.append(chunk, got);
    }
  } catch (const std::exception&) {
    return StudyText::unreadable;
  }
  return in.bad() ? StudyText::unreadable : StudyText::ok;
}

StudyFile read_study_file(std::string_view name, std::string_view text, bool MM_optional,
                          std::vector<std::string>& all_faults) {
  std::array<Given, kEntryCount> given{};
  std::vector<LineFault> faults;

  // First the lines: which entry is given where, with its value as typed.
  for (const StudyLine& line : study_lines(text)) {
    const int number = line.number;
    const std::string_view key = line.key;
    if (key.empty()) {
      faults.emplace_back(number, where(name, number) + quoted(line.text) + " — ожидается строка вида ИМЯ = значение");
      continue;
    }
    const std::optional<Entry> entry = find_entry(key);
    if (!entry) {
      faults.emplace_back(number,
                          where(name, number) + shown_token(key) + ": неизвестное имя; допускаются " + all_names());
      continue;
    }
    Given& slot = given[static_cast<std::size_t>(*entry)];
    if (slot.line != 0) {
      faults.emplace_back(number, where(name, number) + std::string(key) + ": запись повторяется (впервые в строке " +
                                      std::to_string(slot.line) + ")");
      continue;
    }
    slot.line = number;
    slot.value = line.value;
  }

  // Then the values, in dialog order: an entry's range may depend on the
  // entries asked before it, exactly as in the dialog.
  StudyFile result;
  STUDY& study = result.study;
  std::array<bool, kEntryCount> valid{};
  auto is_valid = [&valid](Entry entry) { return valid[static_cast<std::size_t>(entry)]; };
  for (const EntryInfo& info : kEntries) {
    const Given& slot = given[static_cast<std::size_t>(info.entry)];
    // Whether the entry is asked depends on VV or ZZZZ; when that entry is
    // itself at fault, the question stays open and is not reported twice.
    const std::optional<AskedWhen> when = asked_when(info.entry);
    const bool condition_known = !when || is_valid(when->decided_by);
    const bool asked = condition_known && entry_asked(info.entry, study);
    if (slot.line == 0) {
      const bool required = asked && !(info.entry == Entry::MM && MM_optional);
      if (required) {
        faults.emplace_back(0, where(name, 0) + std::string(info.name) + ": " + required_because(info.entry));
      }
      continue;
    }
    const std::string prefix = where(name, slot.line) + std::string(info.name) + ": ";
    if (slot.value.empty()) {
      faults.emplace_back(slot.line, prefix + "нет значения после \"=\"");
      continue;
    }
    // The law is judged against NK; a faulty or missing NK has had its own
    // message, and must not make law 3 look wrong as well.
    STUDY judged = study;
    if (info.entry == Entry::ZZZZ && !is_valid(Entry::NK)) judged.NK = 1;
    double value = 0;
    if (std::optional<std::string> refused = parse_entry(info.entry, slot.value, judged, value)) {
      faults.emplace_back(slot.line, prefix + std::move(*refused));
      continue;
    }
    valid[static_cast<std::size_t>(info.entry)] = true;
    // An entry that the study does not ask (LOMA under another law, AP1 and
    // UM in variants 1 and 2) is checked but kept out of STUDY, as the
    // dialog would leave it.
    if (asked) set_entry(study, info.entry, value);
    if (info.entry == Entry::MM) result.has_MM = true;
  }

  // In the order of the lines, the missing entries after them; faults of
  // one line (none has two) and the missing entries keep the order found.
  std::stable_sort(faults.begin(), faults.end(), [](const LineFault& a, const LineFault& b) {
    return (a.first == 0 ? INT_MAX : a.first) < (b.first == 0 ? INT_MAX : b.first);
  });
  for (LineFault& fault : faults) all_faults.push_back(std::move(fault.second));
  return result;
}

}  // namespace cbmsim
