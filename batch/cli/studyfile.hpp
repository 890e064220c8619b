// Study files: the dialog's answers written down once, one NAME = value per
// line, so that a study can be run again, changed and kept with its results.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "study/study.hpp"

namespace cbmsim {

/// What a study file gave.
struct StudyFile {
  STUDY study;
  bool has_MM = false;  ///< MM was given (it may be left out when the count comes from the command line)
};

/// Bounds of a study file. A study is a few hundred bytes; the bounds keep a
/// mistaken path (/dev/zero, a log, a binary) from filling the memory.
inline constexpr std::size_t kMaxStudyFileBytes = std::size_t{1} << 20;
inline constexpr std::size_t kMaxStudyLineBytes = 4096;

/// How reading the text of a study file ended.
enum class StudyText {
  ok,
  unreadable,  ///< a read failed (a directory, a closed descriptor, an input error)
  too_large,   ///< past a bound: one fault names the file and the line
};

/// Reads the text of a study file from `in`, never more than the bounds
/// allow (reading stops at the first byte past one). `name` is what the
/// fault calls the file.
StudyText read_study_text(std::istream& in, std::string_view name, std::string& text, std::vector<std::string>& faults);

/// One line of a study file that holds something, as the grammar reads it:
/// "#" starts a comment; blanks around the line, the name and the value, a
/// final carriage return and a byte order mark before the first line are
/// not part of them.
struct StudyLine {
  int number = 0;          ///< from 1
  std::string_view text;   ///< without comment and surrounding blanks
  std::string_view key;    ///< the name before "=", empty when the line has none
  std::string_view value;  ///< what follows "="
};

/// The lines of a study file's text that hold something, in order.
std::vector<StudyLine> study_lines(std::string_view text);

/// Whether the text has a line that gives the entry of that name.
bool study_file_gives(std::string_view text, std::string_view name);

/// Reads a study file. `name` is what messages call the file; `text` its
/// contents. Each value is read with the dialog's number grammar and checked
/// against the dialog's ranges, entry by entry in dialog order, so that an
/// entry is judged with the entries before it known (law 3 needs NK > 0).
/// Every fault adds one line to `faults`, naming the file, the line and the
/// entry, in the order of the lines (missing entries last, in dialog order);
/// the text of the file shown in them is escaped. `MM` is required unless
/// `MM_optional`.
StudyFile read_study_file(std::string_view name, std::string_view text, bool MM_optional,
                          std::vector<std::string>& faults);

}  // namespace cbmsim
