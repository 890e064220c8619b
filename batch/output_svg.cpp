/*
 * Draws a study as an SVG chart. It first turns the result into a list of series, each a borrowed
 * list of points with one indicator, then finds the ranges of all series together and fixes the
 * two mappings from data to picture. Everything after that writes elements in painting order,
 * since later SVG elements cover earlier ones: background, grid, frame, bands, lines, legend. The
 * ranges must therefore be final before the first coordinate is written.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <ostream>
#include <string_view>

#include "batch/output.hpp"
#include "batch/output_text.hpp"
#include "report/report.hpp"

namespace cbmsim {

namespace {

/// The label of an indicator on the result pages (38 characters).
std::string_view label_of(std::string_view name) {
  for (const IndicatorInfo& info : kIndicators) {
    if (info.name == name) return info.label;
  }
  // An unknown name gives an empty label, not an error.
  return {};
}

/// Fixed point for coordinates, two decimals.
std::string coordinate(double value) {
  char buffer[64];
  // to_chars ignores the locale, so the decimal separator is a point, as SVG requires; a comma
  // would split one coordinate into two.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  return std::string(buffer, result.ptr);
}

/// A tick label: at most six significant digits, so 0.30000000000000004 reads 0.3.
std::string tick(double value) {
  // Ticks are reached by repeated addition, which can leave a remainder such as 1e-17 where zero
  // is meant; it would be printed in exponent form.
  if (std::fabs(value) < 1e-12) value = 0;
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
  return std::string(buffer, result.ptr);
}

}  // namespace

void write_svg(std::ostream& out, const StudyResult& result) {
  struct Series {
    // Not owned: points into `result`, or to the static empty list, both of which outlive the
    // drawing.
    const std::vector<PointEstimate>* points;
    double Indicators::*member;
    std::string legend;
    std::string_view colour;
  };
  // A plain study: four indicators of its grid. Over a second entry: KTI1
  // of every slice, one colour per value.
  constexpr std::string_view kColours[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd",
                                           "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#17becf"};
  std::vector<Series> series;
  if (!result.vary) {
    // Static so that the pointer stays valid outside this branch; a result without slices then
    // draws empty axes through the ordinary path.
    static const std::vector<PointEstimate> kNone;
    const std::vector<PointEstimate>* grid = result.slices.empty() ? &kNone : &result.slices.front().points;
    const std::pair<double Indicators::*, std::string_view> shown[] = {
        {&Indicators::KTI1, "KTI1"}, {&Indicators::KTI, "KTI"}, {&Indicators::GOT, "GOT"}, {&Indicators::RE, "RE"}};
    for (std::size_t i = 0; i < std::size(shown); ++i) {
      series.push_back({grid, shown[i].first,
                        std::string(shown[i].second) + " — " + std::string(trimmed(label_of(shown[i].second))),
                        kColours[i]});
    }
  } else {
    for (std::size_t s = 0; s < result.slices.size(); ++s) {
      // Colours repeat after ten slices: the eleventh, s = 10, gets the first one again.
      series.push_back({&result.slices[s].points, &Indicators::KTI1,
                        "KTI1 при " + result.vary->name + " = " + vary_value_text(*result.vary, s),
                        kColours[s % std::size(kColours)]});
    }
  }
  // The legend has room for this many lines.
  constexpr std::size_t kLegendLines = 14;

  // The plotting area and the ranges it shows.
  const double width = 1100, height = 600;
  const double left = 90, right = 640, top = 60, bottom = 520;
  // Inverted infinite ranges: the first finite value sets both ends, and if none comes the lower
  // end stays above the upper, which is tested below.
  double x0 = HUGE_VAL, x1 = -HUGE_VAL, y0 = HUGE_VAL, y1 = -HUGE_VAL;
  for (const Series& s : series) {
    for (const PointEstimate& p : *s.points) {
      if (std::isfinite(p.value.HT)) {
        x0 = std::min(x0, p.value.HT);
        x1 = std::max(x1, p.value.HT);
      }
      // The interval ends count too, so the bands fit in the picture and not just the lines.
      for (double v : {p.lo.*s.member, p.hi.*s.member, p.value.*s.member}) {
        if (std::isfinite(v)) {
          y0 = std::min(y0, v);
          y1 = std::max(y1, v);
        }
      }
    }
  }
  if (!(x0 <= x1)) x0 = 0, x1 = 1;
  if (!(y0 <= y1)) y0 = 0, y1 = 1;
  // A single periodicity would make to_x divide by zero. It is padded by a tenth on each side: 0.3
  // gives 0.27 to 0.33.
  if (x1 - x0 <= 1e-12 * std::max(1.0, std::fabs(x0))) {
    const double pad = x0 != 0 ? std::fabs(x0) * 0.1 : 0.1;
    x0 -= pad, x1 += pad;
  }
  // The four indicators are probabilities or shares of time: the axis
  // stays within [0, 1] even where an interval reaches past it.
  y0 = std::max(y0, 0.0);
  y1 = std::min(y1, 1.0);
  // A flat range is opened by 0.05 each way within the limits: all values at 1 give 0.95 to 1.
  if (y1 - y0 < 1e-6) y0 = std::max(0.0, y0 - 0.05), y1 = std::min(1.0, y1 + 0.05);
  // Still empty or inverted when the data lie wholly outside [0, 1]: values near 2 leave y0 above
  // y1 after the limits. The full unit range is used then.
  if (y1 - y0 < 1e-6) y0 = 0, y1 = 1;
  // Round steps of 1, 2 or 5 times a power of ten, about five per axis.
  auto step_of = [](double range) {
    // The tiny reduction keeps rounding from pushing an exact step up to the next size: a range of
    // 1 gives a raw step just under 0.2 and so 0.2, not 0.5.
    const double raw = (range / 5) * (1 - 1e-9);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0}) {
      if (raw <= m * power) return m * power;
    }
    // Reached when the raw step lies between 5 and 10 powers: a range of 0.37 gives 0.074, hence a
    // step of 0.1.
    return 10 * power;
  };
  // The step is taken from the data's range before that range is widened to whole steps: 0.12 to
  // 0.49 becomes 0.1 to 0.5. The x range is not widened, so its ends need not carry ticks.
  const double ystep = step_of(y1 - y0);
  y0 = std::floor(y0 / ystep) * ystep;
  y1 = std::ceil(y1 / ystep) * ystep;
  const double xstep = step_of(x1 - x0);
  auto to_x = [&](double x) { return left + (x - x0) / (x1 - x0) * (right - left); };
  // SVG's y grows downwards, hence the subtraction from `bottom`. Clamping holds an interval end
  // beyond the axis on the frame instead of letting the band run out of it.
  auto to_y = [&](double y) { return bottom - (std::clamp(y, y0, y1) - y0) / (y1 - y0) * (bottom - top); };

  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
      << "\" viewBox=\"0 0 " << width << ' ' << height << "\" font-family=\"sans-serif\" font-size=\"13\">\n";
  out << "<rect x=\"0\" y=\"0\" width=\"" << width << "\" height=\"" << height << "\" fill=\"white\"/>\n";
  out << "<text x=\"" << coordinate((left + right) / 2) << "\" y=\"30\" text-anchor=\"middle\" font-size=\"16\">"
      << "Показатели в зависимости от периодичности контроля</text>\n";
  out << "<text x=\"" << coordinate((left + right) / 2) << "\" y=\"48\" text-anchor=\"middle\">"
      << variant_text(result.study.VV) << "</text>\n";

  // Grid lines and ticks.
  out << "<g stroke=\"#dddddd\" stroke-width=\"1\">\n";
  // The slack of a billionth of a step keeps the top line when the repeated additions end slightly
  // above y1. The label loop uses the same bounds, so each line has its label.
  for (double y = y0; y <= y1 + ystep * 1e-9; y += ystep) {
    out << "<line x1=\"" << coordinate(left) << "\" y1=\"" << coordinate(to_y(y)) << "\" x2=\"" << coordinate(right)
        << "\" y2=\"" << coordinate(to_y(y)) << "\"/>\n";
  }
  // The first multiple of the step inside the range: 0.13 with a step of 0.1 starts at 0.2. The
  // slack keeps a tick lying on x0 itself when the division rounds just above a whole number.
  const double xfirst = std::ceil(x0 / xstep - 1e-9) * xstep;
  for (double x = xfirst; x <= x1 + xstep * 1e-9; x += xstep) {
    out << "<line x1=\"" << coordinate(to_x(x)) << "\" y1=\"" << coordinate(top) << "\" x2=\"" << coordinate(to_x(x))
        << "\" y2=\"" << coordinate(bottom) << "\"/>\n";
  }
  out << "</g>\n";
  out << "<g text-anchor=\"end\">\n";
  for (double y = y0; y <= y1 + ystep * 1e-9; y += ystep) {
    // The text's y is its baseline; 4 units lower brings the digits level with the grid line.
    out << "<text x=\"" << coordinate(left - 8) << "\" y=\"" << coordinate(to_y(y) + 4) << "\">" << tick(y)
        << "</text>\n";
  }
  out << "</g>\n<g text-anchor=\"middle\">\n";
  for (double x = xfirst; x <= x1 + xstep * 1e-9; x += xstep) {
    out << "<text x=\"" << coordinate(to_x(x)) << "\" y=\"" << coordinate(bottom + 20) << "\">" << tick(x)
        << "</text>\n";
  }
  out << "</g>\n";
  out << "<rect x=\"" << coordinate(left) << "\" y=\"" << coordinate(top) << "\" width=\"" << coordinate(right - left)
      << "\" height=\"" << coordinate(bottom - top) << "\" fill=\"none\" stroke=\"black\"/>\n";
  out << "<text x=\"" << coordinate((left + right) / 2) << "\" y=\"" << coordinate(bottom + 50)
      << "\" text-anchor=\"middle\">относительная периодичность контроля ТС, tкон/tср</text>\n";
  out << "<text transform=\"translate(25 " << coordinate((top + bottom) / 2)
      << ") rotate(-90)\" text-anchor=\"middle\">значение показателя</text>\n";

  // Bands first, lines over them.
  for (const Series& s : series) {
    // The outline runs along the upper ends forwards and back along the lower ends, so the closed
    // polygon does not cross itself when the points are in order of periodicity. An end that is
    // not finite is left out, and its neighbours are joined directly.
    const std::vector<PointEstimate>& points = *s.points;
    std::string band;
    for (const PointEstimate& p : points) {
      if (std::isfinite(p.hi.*s.member)) band += coordinate(to_x(p.value.HT)) + "," + coordinate(to_y(p.hi.*s.member)) + " ";
    }
    for (auto p = points.rbegin(); p != points.rend(); ++p) {
      if (std::isfinite(p->lo.*s.member)) band += coordinate(to_x(p->value.HT)) + "," + coordinate(to_y(p->lo.*s.member)) + " ";
    }
    out << "<polygon points=\"" << band << "\" fill=\"" << s.colour << "\" fill-opacity=\"0.18\" stroke=\"none\"/>\n";
  }
  // A separate loop after all the bands, so that no series' band tints another's line.
  for (const Series& s : series) {
    const std::vector<PointEstimate>& points = *s.points;
    std::string line;
    for (const PointEstimate& p : points) {
      if (std::isfinite(p.value.*s.member)) {
        line += coordinate(to_x(p.value.HT)) + "," + coordinate(to_y(p.value.*s.member)) + " ";
      }
    }
    out << "<polyline points=\"" << line << "\" fill=\"none\" stroke=\"" << s.colour << "\" stroke-width=\"2\"/>\n";
    // Markers have a radius of 3; 60 evenly spread points over 550 units are about 9 apart and
    // still distinct, while denser grids show the line alone.
    if (points.size() <= 60) {
      out << "<g fill=\"" << s.colour << "\">\n";
      for (const PointEstimate& p : points) {
        if (std::isfinite(p.value.*s.member)) {
          out << "<circle cx=\"" << coordinate(to_x(p.value.HT)) << "\" cy=\"" << coordinate(to_y(p.value.*s.member))
              << "\" r=\"3\"/>\n";
        }
      }
      out << "</g>\n";
    }
  }

  // Legend.
  const double lx = right + 20;
  double ly = top + 10;
  for (std::size_t i = 0; i < series.size() && i < kLegendLines; ++i) {
    const Series& s = series[i];
    // The last line becomes an ellipsis only if series remain beyond it: 14 series are all named,
    // 15 give 13 names and the ellipsis.
    if (i + 1 == kLegendLines && series.size() > kLegendLines) {
      out << "<text x=\"" << coordinate(lx) << "\" y=\"" << coordinate(ly + 1) << "\">…</text>\n";
      ly += 24;
      break;
    }
    out << "<rect x=\"" << coordinate(lx) << "\" y=\"" << coordinate(ly - 9) << "\" width=\"28\" height=\"12\" fill=\""
        << s.colour << "\" fill-opacity=\"0.18\"/>\n";
    out << "<line x1=\"" << coordinate(lx) << "\" y1=\"" << coordinate(ly - 3) << "\" x2=\"" << coordinate(lx + 28)
        << "\" y2=\"" << coordinate(ly - 3) << "\" stroke=\"" << s.colour << "\" stroke-width=\"2\"/>\n";
    out << "<text x=\"" << coordinate(lx + 36) << "\" y=\"" << coordinate(ly + 1) << "\">" << s.legend << "</text>\n";
    ly += 24;
  }
  // The notes hang from the running `ly`, so they follow the legend whatever its length. At the
  // full 14 lines the last note is at 456, within the height of 600.
  ly += 10;
  out << "<text x=\"" << coordinate(lx) << "\" y=\"" << coordinate(ly) << "\">полосы: 95% доверительные интервалы</text>\n";
  ly += 20;
  out << "<text x=\"" << coordinate(lx) << "\" y=\"" << coordinate(ly) << "\">зерно " << result.seed << "</text>\n";
  ly += 20;
  out << "<text x=\"" << coordinate(lx) << "\" y=\"" << coordinate(ly) << "\">повторений в точке " << result.replications
      << "</text>\n";
  out << "</svg>\n";
}

}  // namespace cbmsim
