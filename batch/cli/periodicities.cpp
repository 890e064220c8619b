/*
 * Splits a list of periodicities into numbers, then turns them into the run's points relative to
 * the mean life. Parsing judges only the form and the count; ranges wait for the slices' studies,
 * since one slice may allow what another refuses.
 */
#include "batch/cli/periodicities.hpp"

#include "batch/cli/messages.hpp"
#include "batch/outputs/words.hpp"
#include "console/number_text.hpp"

namespace cbmsim {

std::optional<std::vector<double>> parse_periodicities(std::string_view text) {
  std::vector<double> values;
  for (;;) {
    const std::size_t comma = text.find(',');
    double value = 0;
    if (parse_real(text.substr(0, comma), value) != ReadStatus::ok) return std::nullopt;
    values.push_back(value);
    // Tested after the push: 1000 values pass, the 1001st ends the parse.
    if (values.size() > kMaxListed) return std::nullopt;
    if (comma == std::string_view::npos) return values;
    text.remove_prefix(comma + 1);
  }
}

std::vector<double> listed_periodicities(std::string_view option, const std::vector<double>& relative,
                                         const std::vector<double>& hours, std::optional<double> mean_life,
                                         const std::vector<STUDY>& slices, std::vector<std::string>& faults) {
  std::vector<double> listed;
  const bool in_hours = relative.empty();
  for (const double given : in_hours ? hours : relative) {
    // Hours need `mean_life` to be set: 2000 h over 8000 h gives 0.25.
    const double value = in_hours ? given / *mean_life : given;
    // A value is judged as both ends of a grid of that one periodicity.
    for (const STUDY& study : slices) {
      STUDY one = study;
      one.NN = one.DS = value;
      if (std::optional<std::string> refused = check_entry(Entry::NN, value, one)) {
        const std::string shown =
            in_hours ? general_text(given) + " ч (" + general_text(value) + " среднего ресурса)" : general_text(given);
        faults.push_back(fault(std::string(option) + ": " + shown + " — " + *refused));
        // One line per value, however many slices refuse it.
        break;
      }
    }
    // A refused value is kept too, so the caller must look at `faults` before using the list.
    listed.push_back(value);
  }
  return listed;
}

}  // namespace cbmsim
