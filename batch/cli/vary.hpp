// A second entry: NAME=FROM:TO:COUNT varies one entry of the study with the
// periodicity, each value running the whole grid with the same keys.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/stats/result.hpp"
#include "study/study.hpp"

namespace cbmsim {

/// The shape NAME=FROM:TO:COUNT: a name, two reals of the dialog's grammar
/// and a count. What the name and the numbers mean is judged with the study.
bool vary_shaped(std::string_view text);

/// Value j (from 1) of `count` from `from` to `to`: from + (to - from)
/// (j - 1) / (count - 1), rounded to 15 significant digits, so that a grid
/// of decimals is those decimals (0.7, not 0.7000000000000001) and a slice
/// is the study file with that decimal written in it.
double vary_value(double from, double to, int count, int j);

/// The second entry from NAME=FROM:TO:COUNT (its shape already checked),
/// every value checked against the study as a study-file entry would be,
/// the other entries known. Every fault adds one line to `faults`.
std::optional<VaryInfo> read_vary(std::string_view text, const STUDY& study, std::vector<std::string>& faults);

}  // namespace cbmsim
