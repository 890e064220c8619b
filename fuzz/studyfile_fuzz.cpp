// Fuzzing the study-file reader with arbitrary file contents.
//
// Each input is read twice, with MM required and with MM optional. Besides
// the sanitizers' own checks, the target aborts when a promise of the reader
// is broken: one line per fault naming the file; MM optional changes nothing
// but the fault about a missing MM; an accepted study is within the ranges
// the computation relies on, leaves the entries it does not ask alone, and,
// written back as a study file or typed into the dialog, gives the same
// study. Nothing is simulated.
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "batch/cli/studyfile.hpp"
#include "console/console.hpp"
#include "fuzz/promises.hpp"
#include "study/study.hpp"

namespace {

using cbmsim::fuzz::require;
using cbmsim::fuzz::require_in_range;

constexpr std::string_view kName = "f.study";

bool same_study(const cbmsim::STUDY& a, const cbmsim::STUDY& b) {
  for (const cbmsim::EntryInfo& info : cbmsim::kEntries) {
    if (!(cbmsim::get_entry(a, info.entry) == cbmsim::get_entry(b, info.entry))) return false;
  }
  return true;
}

/// A value as a study file or the dialog would be given it: an integer as
/// digits, a real as the shortest text that reads back to the same double.
std::string value_text(const cbmsim::EntryInfo& info, double value) {
  if (info.integer) return std::to_string(static_cast<long long>(value));
  std::array<char, 64> text{};
  const auto [end, ec] = std::to_chars(text.data(), text.data() + text.size(), value);
  require(ec == std::errc(), "a finite real has a shortest text");
  return std::string(text.data(), end);
}

void check_faults(const std::vector<std::string>& faults) {
  for (const std::string& fault : faults) {
    require(fault.find('\n') == std::string::npos, "a fault is one line");
    require(fault.compare(0, kName.size(), kName) == 0 && fault.size() > kName.size() && fault[kName.size()] == ':',
            "a fault names the file");
  }
}

/// An accepted study, written back as a study file of the entries it asks
/// and read again, and typed into the dialog, gives the same study.
void check_written_back(const cbmsim::StudyFile& read) {
  std::string file;
  std::string answers;
  for (const cbmsim::EntryInfo& info : cbmsim::kEntries) {
    if (!cbmsim::entry_asked(info.entry, read.study)) continue;
    if (info.entry == cbmsim::Entry::MM && !read.has_MM) continue;
    const std::string text = value_text(info, cbmsim::get_entry(read.study, info.entry));
    file += std::string(info.name) + " = " + text + "\n";
    answers += text + "\n";
  }
  std::vector<std::string> faults;
  const cbmsim::StudyFile again = cbmsim::read_study_file(kName, file, !read.has_MM, faults);
  require(faults.empty(), "a study written back is accepted");
  require(again.has_MM == read.has_MM && same_study(again.study, read.study), "a study written back reads the same");

  if (!read.has_MM) return;  // the dialog always asks MM
  std::istringstream in(answers);
  std::ostringstream out;
  cbmsim::Console console(in, out, false);
  cbmsim::STUDY typed;
  require(cbmsim::ASKSTUDY(console, typed), "the dialog accepts the answers of an accepted study");
  require(same_study(typed, read.study), "the dialog gives the same study from the same answers");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  std::vector<std::string> required_faults;
  const cbmsim::StudyFile required = cbmsim::read_study_file(kName, text, false, required_faults);
  check_faults(required_faults);
  std::vector<std::string> optional_faults;
  const cbmsim::StudyFile optional = cbmsim::read_study_file(kName, text, true, optional_faults);
  check_faults(optional_faults);

  // MM optional removes at most the fault that MM is missing, and nothing else.
  std::vector<std::string> without_MM;
  for (const std::string& fault : required_faults) {
    if (fault.rfind(std::string(kName) + ": MM: ", 0) != 0) without_MM.push_back(fault);
  }
  require(optional_faults == without_MM, "MM optional changes only the fault of a missing MM");
  require(optional.has_MM == required.has_MM && same_study(optional.study, required.study),
          "MM optional reads the same study");

  if (!optional_faults.empty()) return 0;
  require_in_range(optional.study, optional.has_MM);
  require(required_faults.empty() == optional.has_MM, "without MM optional, an accepted study has MM");
  if (!optional.has_MM) require(optional.study.MM == 0, "MM not given stays as it was");
  // Entries that the study does not ask stay as they were, as in the dialog.
  if (optional.study.ZZZZ != 3) require(optional.study.LOMA == 0, "LOMA is kept only under law 3");
  if (optional.study.VV == 1 || optional.study.VV == 2) {
    require(optional.study.AP1 == 0 && optional.study.UM == 0, "AP1 and UM are kept only in variants 3 and 4");
  }
  check_written_back(optional);
  return 0;
}
