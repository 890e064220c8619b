// Study files: the dialog's answers written down once, one NAME = value per
// line, so that a study can be run again, changed and kept with its results.
#pragma once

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

/// Reads a study file. `name` is what messages call the file; `text` its
/// contents. Each value is read with the dialog's number grammar and checked
/// against the dialog's ranges, entry by entry in dialog order, so that an
/// entry is judged with the entries before it known (law 3 needs NK > 0).
/// Every fault adds one line to `faults`, naming the file, the line and the
/// entry. `MM` is required unless `MM_optional`.
StudyFile read_study_file(std::string_view name, std::string_view text, bool MM_optional,
                          std::vector<std::string>& faults);

}  // namespace cbmsim
