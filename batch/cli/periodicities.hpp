// A list of periodicities in place of the grid from NN to DS
// (--periodicities, relative to the mean life, or --periodicities-hours with
// the mean life in hours): the points in the order given, each the same
// periodicity's point of any grid, since a point's streams do not depend on
// the others.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "study/study.hpp"

namespace cbmsim {

/// The most values a list may hold: as many points as --points allows.
inline constexpr std::size_t kMaxListed = 1000;

/// A list of reals of the dialog's grammar separated by commas, 1 to
/// kMaxListed of them, nothing else (no blanks); nothing when it is not one.
std::optional<std::vector<double>> parse_periodicities(std::string_view text);

/// The periodicities of the run, relative to the mean life: `relative` as
/// given, or `hours` divided by the mean life. Each is checked as NN and DS
/// are in every slice's study (its range and, with the law and UM, the
/// periodicities in the law's mean lives and the reduced one); every value
/// refused adds one line to `faults`, naming `option`.
std::vector<double> listed_periodicities(std::string_view option, const std::vector<double>& relative,
                                         const std::vector<double>& hours, std::optional<double> mean_life,
                                         const std::vector<STUDY>& slices, std::vector<std::string>& faults);

}  // namespace cbmsim
