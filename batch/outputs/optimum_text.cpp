/*
 * Turns the Optimum a periodicity search leaves into the Russian lines the outputs print.
 * optimum_lines puts the sentence of optimum_line first, then the range and rounds, and last the
 * precision and interrupt lines when they apply. The state decides which fields are read, so
 * figures left NaN by a search without an interior optimum stay out of the text. Figures with an
 * interval take their decimals from its half-width, while ends of the range get four significant
 * digits through range_text.
 */
#include "batch/outputs/optimum_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "console/number_text.hpp"
#include "report/report.hpp"

namespace cbmsim {

namespace {

/// The most decimals a figure of these lines is given.
constexpr int kMostOptimumDecimals = 10;

/// The decimals that show a half-width to two significant digits.
int half_width_decimals(double half) {
  // The negated test also catches NaN; zero or infinity would give a logarithm that cannot be cast
  // to int.
  if (!(half > 0) || !std::isfinite(half)) return 0;
  // For 0.0065 the negated logarithm is 2.19, rounded up to 3, plus one: 4 decimals. The 1e-9
  // keeps an exact power such as 0.01 from gaining a decimal through rounding noise. Large halves
  // give negative counts, which the caller clamps.
  return static_cast<int>(std::ceil(-std::log10(half) - 1e-9)) + 1;
}

std::string fixed(double value, int decimals) { return format_real(value, 0, decimals); }

/// "при периодичности 0.3 (DS)": the end, named by the entry it is when it is one.
std::string end_text(const Optimum& optimum) {
  std::string text = range_text(optimum.end);
  // Exact comparison: only an end holding the very value of an entry is named, and a NaN end
  // matches neither.
  if (optimum.end == optimum.DS) text += " (DS)";
  else if (optimum.end == optimum.NN) text += " (NN)";
  return text;
}

}  // namespace

const Optimised& optimised_of(const Optimum& optimum) {
  return optimum.indicator == OptimumOf::KTI1 ? kOptimised[0] : kOptimised[1];
}

std::string range_text(double value) {
  char buffer[32];
  // to_chars writes no terminating zero, so the string is cut at written.ptr.
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 4);
  return std::string(buffer, written.ptr);
}

int periodicity_decimals(double HT) {
  if (!(HT > 0) || !std::isfinite(HT)) return 4;
  // 12.3 has its leading digit at power 1, so 3 - 1 = 2 decimals; 0.124 at power -1 gets 4. The
  // 1e-12 keeps exact powers of ten from slipping a decade down.
  return std::clamp(3 - static_cast<int>(std::floor(std::log10(HT) + 1e-12)), 0, kMostOptimumDecimals);
}

std::string figure_with_interval(double value, double lo, double hi, int fewest) {
  if (!std::isfinite(value)) return std::string(kNotEstimated);
  // One missing bound is enough to drop the whole interval.
  if (!std::isfinite(lo) || !std::isfinite(hi)) {
    return fixed(value, fewest) + " (95%: " + std::string(kNotEstimated) + ")";
  }
  // 0.86431 .. 0.8651 has half-width 0.000395, hence 5 decimals even when fewest is 4. A
  // zero-width interval falls back to fewest.
  const int decimals = std::clamp(std::max(fewest, half_width_decimals((hi - lo) / 2)), 0, kMostOptimumDecimals);
  return fixed(value, decimals) + " (95%: " + fixed(lo, decimals) + " .. " + fixed(hi, decimals) + ")";
}

std::string optimum_line(const Optimum& optimum) {
  const Optimised& optimised = optimised_of(optimum);
  // The temporary carries only the indicator to look up; the reference outlives it because it
  // points into kOptimised.
  const Optimised& other = optimised_of(Optimum{.indicator = other_indicator(optimum.indicator)});
  const std::string name(optimised.name);
  const std::string count = "повторений в точке " + std::to_string(optimum.replications);
  std::string line = "оптимальная периодичность по " + name + ": ";
  switch (optimum.state) {
    case OptimumState::found: {
      line += figure_with_interval(optimum.HT, optimum.HT_lo, optimum.HT_hi, periodicity_decimals(optimum.HT));
      line += "; " + name + " = " +
              figure_with_interval(optimum.value, optimum.value_lo, optimum.value_hi,
                                   shown_indicator(optimised.name).decimals);
      line +=
          "; " + std::string(other.name) + " = " +
          figure_with_interval(optimum.other, optimum.other_lo, optimum.other_hi, shown_indicator(other.name).decimals);
      return line + "; " + count;
    }
    case OptimumState::at_end:
      return line + "оптимума внутри допустимого диапазона нет: " + name + " лучше всего на " +
             (optimum.end_high ? "верхнем" : "нижнем") + " краю, при периодичности " + end_text(optimum) + "; " + count;
    case OptimumState::not_found: return line + std::string(kNotEstimated) + ": оптимум не найден; " + count;
    case OptimumState::not_begun: break;
  }
  return line + std::string(kNotEstimated) + ": ни один раунд не завершен";
}

std::vector<std::string> optimum_lines(const Optimum& optimum) {
  std::vector<std::string> lines = {optimum_line(optimum)};
  std::string search = "поиск: раундов " + std::to_string(optimum.rounds) + ", периодичности от " +
                       range_text(optimum.range_lo) + " до " + range_text(optimum.range_hi);
  // A fixed range takes precedence over the extended mark.
  if (optimum.fixed_range) search += " (только внутри NN..DS)";
  else if (optimum.extended)
    search += " — за пределами NN..DS = " + range_text(optimum.NN) + " .. " + range_text(optimum.DS);
  lines.push_back(search);
  // Only a found optimum gets this line, so an interrupt line comes fourth after it and third
  // otherwise.
  if (optimum.state == OptimumState::found) {
    lines.push_back("точность " + general_text(optimum.target) + " (полуширина 95% периодичности): " +
                    (optimum.met ? std::string("достигнута")
                                 : "не достигнута, повторений в точке " + std::to_string(optimum.replications) +
                                       (optimum.interrupted ? "" : " — предел")));
  }
  if (optimum.interrupted) {
    lines.push_back("поиск прерван: записан последний полный раунд (" + std::to_string(optimum.rounds) + "-й)");
  }
  return lines;
}

}  // namespace cbmsim
