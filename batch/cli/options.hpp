// The options of cbmsim-batch: one table from which the parser, the
// messages and the help are made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/outputs/output.hpp"

namespace cbmsim {

/// The options as given.
struct Options {
  std::optional<std::uint64_t> seed;          ///< none: from the clock
  std::optional<std::uint64_t> replications;  ///< none: MM of the study
  int points = 6;
  int threads = 0;  ///< 0: all hardware threads
  Format format = Format::table;
  std::string plot;                 ///< empty: no plot
  std::optional<double> precision;  ///< relative 95% half-width to reach; none: a fixed count
  std::string vary;                 ///< "NAME=FROM:TO:COUNT" as given (its shape checked); empty: none
  std::string report;               ///< empty: no HTML report
  std::string xlsx;                 ///< empty: no workbook
  bool progress = false;            ///< show the progress on standard error
  bool quiet = false;               ///< no summary lines on standard error
  std::string study;                ///< path of the study file, "-" for standard input
  bool help = false;
  bool version = false;

  /// "NAME<=V" or "NAME>=V", each one read (parse_constraint); empty: none.
  std::vector<std::string> subject_to;
  /// The item's mean life in hours; none: times relative only.
  std::optional<double> mean_life;
  /// The points, relative to the mean life, in the order given; empty: the grid from NN to DS.
  std::vector<double> periodicities;
  /// The points in hours (with mean_life).
  std::vector<double> periodicities_hours;
  std::optional<std::uint64_t> study_template;  ///< --template: the variant whose study file to print
  std::optional<OptimumOf> optimize;            ///< search for the best periodicity of this indicator
  std::optional<double> optimize_precision;     ///< relative 95% half-width of the optimal periodicity; none: 0.05
  bool fixed_range = false;                     ///< the search stays within NN..DS
};

/// The usage line.
std::string usage();

/// The text of --help, made from the table of options; within 80 columns
/// and 25 lines.
std::string help_text();

/// Parses the arguments after the program name. Every fault adds one
/// message to `faults` (broken at blanks into lines of at most 80 columns).
Options parse_options(const std::vector<std::string>& args, std::vector<std::string>& faults);

/// A whole token as an unsigned decimal number within [low, high].
std::optional<std::uint64_t> parse_count(std::string_view token, std::uint64_t low, std::uint64_t high);

}  // namespace cbmsim
