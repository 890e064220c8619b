// The run as a workbook: the study, every point as numbers shown with the
// decimals of their intervals, and a native chart of KTI1 and TREL. Written
// with libxlsxwriter, row by row, when the program was built with it.
#pragma once

#include <string>

#include "batch/stats/result.hpp"

namespace cbmsim {

/// Whether this build can write workbooks.
bool xlsx_available();

/// Writes the workbook to `path` (the library writes the whole file when it
/// closes the workbook). On failure returns false and sets `reason` to one
/// line in Russian; without the library it always fails so.
bool write_xlsx(const std::string& path, const StudyResult& result, std::string& reason);

}  // namespace cbmsim
