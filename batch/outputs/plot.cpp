#include "batch/outputs/plot.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "batch/outputs/best.hpp"
#include "batch/outputs/optimum_text.hpp"
#include "batch/outputs/words.hpp"
#include "batch/stats/tradeoff.hpp"
#include "console/number_text.hpp"
#include "console/shown_text.hpp"
#include "report/report.hpp"

namespace cbmsim {

PlotAxis nice_axis(double lo, double hi, double margin, int max_ticks) {
  PlotAxis axis;
  if (!(lo <= hi) || !std::isfinite(lo) || !std::isfinite(hi)) lo = 0, hi = 1;
  double span = hi - lo;
  if (span <= 1e-12 * std::max(1.0, std::fabs(lo))) {
    // One value: a window of a tenth of it on either side (or of 0.1 at zero).
    const double half = lo != 0 ? std::fabs(lo) * 0.1 : 0.1;
    lo -= half;
    hi += half;
    span = hi - lo;
  } else {
    lo -= span * margin;
    hi += span * margin;
    span = hi - lo;
  }
  axis.lo = lo;
  axis.hi = hi;
  max_ticks = std::max(max_ticks, 2);
  // The smallest round step that leaves at most max_ticks ticks in the range.
  double power = std::pow(10.0, std::floor(std::log10(span / max_ticks)));
  double step = power;
  for (;;) {
    bool found = false;
    for (const double m : {1.0, 2.0, 5.0}) {
      step = m * power;
      const double first = std::ceil(lo / step - 1e-9);
      const double last = std::floor(hi / step + 1e-9);
      if (last - first + 1 <= max_ticks) {
        found = true;
        break;
      }
    }
    if (found) break;
    power *= 10;
  }
  axis.step = step;
  axis.decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
  const long long first = static_cast<long long>(std::ceil(lo / step - 1e-9));
  const long long last = static_cast<long long>(std::floor(hi / step + 1e-9));
  for (long long k = first; k <= last; ++k) {
    // From the integer multiple, so that no sum of steps drifts; zero is 0, not -0.
    axis.ticks.push_back(k == 0 ? 0.0 : static_cast<double>(k) * step);
  }
  return axis;
}

namespace {

constexpr double kWidth = 1200;
constexpr std::size_t kMarkerLimit = 60;

constexpr std::string_view kLineColour = "#1f5fa8";
constexpr std::string_view kBestColour = "#c62828";
constexpr std::string_view kMaybeColour = "#2e9d4a";
constexpr std::string_view kGridColour = "#e3e3e3";
constexpr std::string_view kMissingColour = "#d9d9d9";
constexpr std::string_view kOptimumColour = "#e07b00";
/// An optimum's words over whatever they cross: bold, on a white halo.
constexpr std::string_view kOptimumLabel =
    "class=\"optimum-label\" font-size=\"15\" font-weight=\"bold\" stroke=\"#ffffff\" stroke-width=\"4\" "
    "paint-order=\"stroke\"";

/// The two strokes of a heatmap's outline of the cells that may be best:
/// light under dark, so that it shows on every colour of the scale.
constexpr std::string_view kOutline[] = {"stroke=\"#ffffff\" stroke-width=\"3.5\"",
                                         "stroke=\"#111111\" stroke-width=\"1.5\""};

constexpr std::string_view kPeriodicityTitle = "относительная периодичность контроля ТС, tкон/tср";

/// A coordinate, to a tenth of a pixel.
std::string num(double value) { return format_real(value, 0, 1); }

/// A tick's text.
std::string tick_text(double value, int decimals) { return format_real(value, 0, decimals); }

/// About how wide a text is in the generic sans-serif face, for keeping
/// labels inside their frame: an average letter is a little over half as
/// wide as the face is high.
double text_width(std::string_view text, double size) { return static_cast<double>(text_columns(text)) * size * 0.56; }

struct Frame {
  double left, top, right, bottom;
};

/// From data to pixels along one direction.
struct Scale {
  double d0, d1, p0, p1;
  double operator()(double v) const { return p0 + (v - d0) / (d1 - d0) * (p1 - p0); }
};

void text(std::ostream& out, double x, double y, std::string_view content, std::string_view attributes = {}) {
  out << "<text x=\"" << num(x) << "\" y=\"" << num(y) << "\"";
  if (!attributes.empty()) out << ' ' << attributes;
  out << '>' << xml_escaped(content) << "</text>\n";
}

void line(std::ostream& out, double x1, double y1, double x2, double y2, std::string_view attributes) {
  out << "<line x1=\"" << num(x1) << "\" y1=\"" << num(y1) << "\" x2=\"" << num(x2) << "\" y2=\"" << num(y2) << "\" "
      << attributes << "/>\n";
}

void rect(std::ostream& out, double x, double y, double w, double h, std::string_view attributes) {
  out << "<rect x=\"" << num(x) << "\" y=\"" << num(y) << "\" width=\"" << num(w) << "\" height=\"" << num(h) << "\" "
      << attributes << "/>\n";
}

void circle(std::ostream& out, double x, double y, double r, std::string_view attributes) {
  out << "<circle cx=\"" << num(x) << "\" cy=\"" << num(y) << "\" r=\"" << num(r) << "\" " << attributes << "/>\n";
}

/// The range of the finite values among the members of the points.
struct Range {
  double lo = HUGE_VAL;
  double hi = -HUGE_VAL;
  void add(double v) {
    if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
  }
  bool empty() const { return !(lo <= hi); }
};

/// The periodicity axis of a slice (all panels share it).
PlotAxis periodicity_axis(const std::vector<const SliceResult*>& slices) {
  Range range;
  for (const SliceResult* slice : slices) {
    for (const PointEstimate& p : slice->points) range.add(p.value.HT);
  }
  if (range.empty()) return nice_axis(0, 1, 0, 7);
  return nice_axis(range.lo, range.hi, 0.03, 7);
}

/// The left and right edges of the cell of point i: halfway to its
/// neighbours, and as far again beyond the ends.
std::pair<double, double> cell_edges(const std::vector<PointEstimate>& points, std::size_t i, double lone_half) {
  const double x = points[i].value.HT;
  const bool has_left = i > 0, has_right = i + 1 < points.size();
  if (!has_left && !has_right) return {x - lone_half, x + lone_half};
  const double left_half = has_left ? (x - points[i - 1].value.HT) / 2 : (points[i + 1].value.HT - x) / 2;
  const double right_half = has_right ? (points[i + 1].value.HT - x) / 2 : left_half;
  // A grid of one periodicity (NN = DS): every point is the same one, and
  // its cell spans the window of a lone point.
  if (!(left_half + right_half > 0)) return {x - lone_half, x + lone_half};
  return {x - left_half, x + right_half};
}

/// An axis's span with two significant digits: "0.083", "12".
std::string span_text(double span) {
  if (!(span > 0) || !std::isfinite(span)) return "0";
  return format_real(span, 0, std::max(0, 1 - static_cast<int>(std::floor(std::log10(span)))));
}

/// Where the best point of a panel is an end of the grid: a dashed line on
/// that side of the frame and the words, at the side of the frame away from
/// the best point's label.
void write_grid_end(std::ostream& out, const SliceResult& slice, const Optimised& optimised, const Frame& f,
                    bool highest) {
  const std::size_t i = slice.*optimised.best_point;
  if (i >= slice.points.size() || !std::isfinite(slice.points[i].value.*optimised.member)) return;
  if (!at_grid_end(slice.points, i)) return;
  const bool right = i + 1 == slice.points.size();
  const double x = right ? f.right : f.left;
  out << "<g class=\"grid-end\">\n";
  line(out, x, f.top, x, f.bottom,
       std::string("stroke=\"") + std::string(kBestColour) + "\" stroke-width=\"3\" stroke-dasharray=\"6 4\"");
  const double y = highest ? f.bottom - 8 : f.top + 18;
  text(out, right ? x - 8 : x + 8, y, right ? "край сетки →" : "← край сетки",
       std::string("font-size=\"14\" fill=\"") + std::string(kBestColour) + "\" text-anchor=\"" +
           (right ? "end" : "start") + "\"");
  out << "</g>\n";
}

struct Panel {
  const ShownIndicator* indicator;
  const Optimised* optimised;  ///< for the two indicators people optimise: which way is better
};

/// The panels, the two optimised indicators first.
constexpr std::array<Panel, 8> kPanels = {{
    {&shown_indicator("KTI1"), &kOptimised[0]},
    {&shown_indicator("TREL"), &kOptimised[1]},
    {&shown_indicator("KTI"), nullptr},
    {&shown_indicator("GOT"), nullptr},
    {&shown_indicator("RE"), nullptr},
    {&shown_indicator("MA"), nullptr},
    {&shown_indicator("KO"), nullptr},
    {&shown_indicator("CIKL"), nullptr},
}};
static_assert(kPanels[0].indicator->name == kOptimised[0].name && kPanels[1].indicator->name == kOptimised[1].name);

/// The height a second axis of the periodicity in hours takes below a panel.
constexpr double kHoursAxis = 44;

/// Below a panel's periodicity title, the same periodicity in hours, with
/// the item's mean life: its own round ticks on the panel's scale.
void write_hours_axis(std::ostream& out, double left, double right, double y, const PlotAxis& xaxis, double mean_life) {
  const Scale sx{xaxis.lo * mean_life, xaxis.hi * mean_life, left, right};
  const PlotAxis hours = nice_axis(xaxis.lo * mean_life, xaxis.hi * mean_life, 0, 7);
  out << "<g class=\"hours-axis\">\n";
  line(out, left, y, right, y, "stroke=\"#555555\"");
  for (const double t : hours.ticks) {
    if (sx(t) < left - 0.5 || sx(t) > right + 0.5) continue;
    line(out, sx(t), y, sx(t), y + 5, "stroke=\"#555555\"");
    text(out, sx(t), y + 20, tick_text(t, hours.decimals),
         "class=\"tick hours-tick\" text-anchor=\"middle\" font-size=\"15\"");
  }
  text(out, (left + right) / 2, y + 40, "она же в часах (средний ресурс изделия " + general_text(mean_life) + " ч)",
       "class=\"axis-title\" text-anchor=\"middle\" font-size=\"15\"");
  out << "</g>\n";
}

/// A search's optimum on the panel of its indicator: its 95% interval as a
/// band across the frame, the optimum a dashed line, and what it is in
/// words; a search without an interior optimum says so and marks the end.
void write_optimum_mark(std::ostream& out, const Optimum& optimum, const Frame& f, const Scale& sx, bool highest) {
  out << "<g class=\"optimum\">\n";
  const auto clip = [&](double px) { return std::clamp(px, f.left, f.right); };
  const std::string colour(kOptimumColour);
  std::string label;
  if (optimum.state == OptimumState::found) {
    if (std::isfinite(optimum.HT_lo) && std::isfinite(optimum.HT_hi)) {
      const double a = clip(sx(optimum.HT_lo)), b = clip(sx(optimum.HT_hi));
      rect(out, a, f.top, std::max(b - a, 1.0), f.bottom - f.top,
           "class=\"optimum-interval\" fill=\"" + colour + "\" fill-opacity=\"0.22\"");
    }
    const double px = clip(sx(optimum.HT));
    line(out, px, f.top, px, f.bottom,
         "class=\"optimum-line\" stroke=\"" + colour + "\" stroke-width=\"2\" stroke-dasharray=\"6 4\"");
    label =
        "оптимум " + figure_with_interval(optimum.HT, optimum.HT_lo, optimum.HT_hi, periodicity_decimals(optimum.HT));
  } else if (optimum.state == OptimumState::at_end) {
    const double px = clip(sx(optimum.end));
    line(out, px, f.top, px, f.bottom, "class=\"optimum-end\" stroke=\"" + colour + "\" stroke-width=\"3\"");
    label = "оптимума внутри допустимого диапазона нет (край " + range_text(optimum.end) + ")";
  } else {
    label = "оптимум: " + std::string(kNotEstimated);
  }
  // On the side away from the best point's label.
  const double ly = highest ? f.bottom - 8 : f.top + 18;
  text(out, f.left + 6, ly, label, std::string(kOptimumLabel) + " fill=\"" + colour + "\"");
  out << "</g>\n";
}

/// The optimum of each value of the second entry on its row of a heatmap,
/// with its interval, and a line through them.
void write_optimum_path(std::ostream& out, const StudyResult& result, const Optimised& optimised, const Scale& sx,
                        const Scale& sy, const Frame& f) {
  const std::string colour(kOptimumColour);
  const auto clip = [&](double px) { return std::clamp(px, f.left, f.right); };
  std::vector<std::pair<double, double>> path;
  out << "<g class=\"optimum-path\">\n";
  for (std::size_t j = 0; j < result.slices.size(); ++j) {
    const std::optional<Optimum>& optimum = result.slices[j].optimum;
    if (!optimum || optimum->state != OptimumState::found || optimised_of(*optimum).name != optimised.name) continue;
    const double py = sy(static_cast<double>(j));
    if (std::isfinite(optimum->HT_lo) && std::isfinite(optimum->HT_hi)) {
      line(out, clip(sx(optimum->HT_lo)), py, clip(sx(optimum->HT_hi)), py,
           "class=\"optimum-interval\" stroke=\"" + colour + "\" stroke-width=\"5\" stroke-opacity=\"0.8\"");
    }
    path.emplace_back(clip(sx(optimum->HT)), py);
  }
  if (path.size() >= 2) {
    out << "<polyline class=\"optimum-line\" fill=\"none\" stroke=\"" << colour
        << "\" stroke-width=\"2.5\" stroke-dasharray=\"6 4\" points=\"";
    for (const auto& [px, py] : path) out << num(px) << ',' << num(py) << ' ';
    out << "\"/>\n";
  }
  for (const auto& [px, py] : path) {
    circle(out, px, py, 4.5, "class=\"optimum\" fill=\"" + colour + "\" stroke=\"#ffffff\" stroke-width=\"1.5\"");
  }
  if (!path.empty()) {
    text(out, f.left + 6, f.top + 18, "оранжевым — оптимум и его 95% интервал",
         std::string(kOptimumLabel) + " fill=\"" + colour + "\"");
  }
  out << "</g>\n";
}

/// One panel: an indicator of one slice against the periodicity.
void write_panel(std::ostream& out, const SliceResult& slice, const Panel& panel, double x, double y, double w,
                 double h, const PlotAxis& xaxis, bool periodicity_title, std::optional<double> mean_life) {
  const ShownIndicator& ind = *panel.indicator;
  const double Indicators::*member = ind.member;
  const std::vector<PointEstimate>& points = slice.points;
  const Frame f{x + 82, y + 34, x + w - 26, y + h - 30};
  out << "<g class=\"panel\" id=\"panel-" << ind.name << "\">\n";

  const std::string title = std::string(label_of(ind)) + " (" + std::string(ind.name) + ")";
  text(out, (f.left + f.right) / 2, y + 22, title, "class=\"panel-title\" text-anchor=\"middle\" font-size=\"18\"");

  Range range;
  for (const PointEstimate& p : points) {
    range.add(p.value.*member);
    range.add(p.lo.*member);
    range.add(p.hi.*member);
  }
  const int max_ticks = std::clamp(static_cast<int>((f.bottom - f.top) / 28) + 1, 2, 6);
  const PlotAxis yaxis = range.empty() ? nice_axis(0, 1, 0, max_ticks) : nice_axis(range.lo, range.hi, 0.06, max_ticks);
  // Room above the highest value (below the lowest) for the best point's label.
  const Optimised* optimised = panel.optimised;
  const bool highest = optimised != nullptr && optimised->highest;
  const double reserve_top = highest ? 24 : 0;
  const double reserve_bottom = optimised != nullptr && !highest ? 24 : 0;
  const Scale sx{xaxis.lo, xaxis.hi, f.left, f.right};
  const Scale sy{yaxis.lo, yaxis.hi, f.bottom - reserve_bottom, f.top + reserve_top};

  // Grid.
  for (const double t : yaxis.ticks) line(out, f.left, sy(t), f.right, sy(t), "stroke=\"#e3e3e3\"");
  for (const double t : xaxis.ticks) line(out, sx(t), f.top, sx(t), f.bottom, "stroke=\"#e3e3e3\"");

  // The points that may be best, as shaded spans of the periodicity.
  if (optimised != nullptr) {
    Comparison PointDecision::*which = optimised->comparison;
    const double lone_half = (xaxis.hi - xaxis.lo) * 0.02;
    for (const PointRun& run : maybe_best_runs(slice, which)) {
      const double a = std::max(f.left, sx(cell_edges(points, run.first, lone_half).first));
      const double b = std::min(f.right, sx(cell_edges(points, run.last, lone_half).second));
      rect(out, a, f.top, b - a, f.bottom - f.top,
           std::string("class=\"maybe-best\" fill=\"") + std::string(kMaybeColour) + "\" fill-opacity=\"0.16\"");
    }
  }

  // The band and the line, broken where a point has no estimate.
  auto segments = [&](auto finite) {
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (!finite(points[i])) continue;
      if (!runs.empty() && runs.back().second + 1 == i) {
        runs.back().second = i;
      } else {
        runs.emplace_back(i, i);
      }
    }
    return runs;
  };
  const auto band_runs =
      segments([&](const PointEstimate& p) { return std::isfinite(p.lo.*member) && std::isfinite(p.hi.*member); });
  for (const auto& [a, b] : band_runs) {
    if (a == b) {
      // A lone interval: an error bar.
      line(out, sx(points[a].value.HT), sy(points[a].lo.*member), sx(points[a].value.HT), sy(points[a].hi.*member),
           std::string("class=\"band\" stroke=\"") + std::string(kLineColour) +
               "\" stroke-opacity=\"0.45\" stroke-width=\"6\"");
      continue;
    }
    out << "<polygon class=\"band\" fill=\"" << kLineColour << "\" fill-opacity=\"0.2\" points=\"";
    for (std::size_t i = a; i <= b; ++i)
      out << num(sx(points[i].value.HT)) << ',' << num(sy(points[i].hi.*member)) << ' ';
    for (std::size_t i = b + 1; i-- > a;)
      out << num(sx(points[i].value.HT)) << ',' << num(sy(points[i].lo.*member)) << ' ';
    out << "\"/>\n";
  }
  const auto line_runs = segments([&](const PointEstimate& p) { return std::isfinite(p.value.*member); });
  for (const auto& [a, b] : line_runs) {
    if (a == b) continue;
    out << "<polyline class=\"line\" fill=\"none\" stroke=\"" << kLineColour << "\" stroke-width=\"2\" points=\"";
    for (std::size_t i = a; i <= b; ++i)
      out << num(sx(points[i].value.HT)) << ',' << num(sy(points[i].value.*member)) << ' ';
    out << "\"/>\n";
  }
  const bool markers = points.size() <= kMarkerLimit;
  for (const auto& [a, b] : line_runs) {
    for (std::size_t i = a; i <= b; ++i) {
      // Past the limit only a lone point keeps its marker, or it would not show at all.
      if (!markers && a != b) continue;
      circle(out, sx(points[i].value.HT), sy(points[i].value.*member), 3.5,
             std::string("class=\"marker\" fill=\"") + std::string(kLineColour) + "\"");
    }
  }

  // The best point and its value.
  if (optimised != nullptr) {
    const std::size_t i = slice.*optimised->best_point;
    if (i < points.size() && std::isfinite(points[i].value.*member)) {
      const PointEstimate& p = points[i];
      const double px = sx(p.value.HT), py = sy(p.value.*member);
      circle(
          out, px, py, 6.5,
          std::string("class=\"best\" fill=\"none\" stroke=\"") + std::string(kBestColour) + "\" stroke-width=\"2.5\"");
      const std::string label = value_and_spread(p, ind) + " при " + periodicity_text(slice, p.value.HT);
      const double size = 16, width = text_width(label, size);
      double lx = px;
      std::string_view anchor = "middle";
      if (px - width / 2 < f.left + 4) lx = f.left + 4, anchor = "start";
      if (px + width / 2 > f.right - 4) lx = f.right - 4, anchor = "end";
      double ly;
      if (highest) {
        const double top = std::isfinite(p.hi.*member) ? std::max(p.hi.*member, p.value.*member) : p.value.*member;
        ly = sy(top) - 9;
      } else {
        const double bottom = std::isfinite(p.lo.*member) ? std::min(p.lo.*member, p.value.*member) : p.value.*member;
        ly = sy(bottom) + 9 + size * 0.8;
      }
      text(out, lx, ly, label,
           std::string("class=\"best-label\" font-size=\"16\" font-weight=\"bold\" fill=\"") +
               std::string(kBestColour) + "\" text-anchor=\"" + std::string(anchor) + "\"");
    }
  }
  if (optimised != nullptr) write_grid_end(out, slice, *optimised, f, highest);
  if (optimised != nullptr && slice.optimum && optimised_of(*slice.optimum).name == optimised->name) {
    write_optimum_mark(out, *slice.optimum, f, sx, highest);
  }
  if (range.empty()) {
    text(out, (f.left + f.right) / 2, (f.top + f.bottom) / 2, kNotEstimated,
         "class=\"missing\" text-anchor=\"middle\" font-size=\"15\" fill=\"#777777\"");
  }

  // Frame, ticks and axis names.
  rect(out, f.left, f.top, f.right - f.left, f.bottom - f.top, "fill=\"none\" stroke=\"#555555\"");
  for (const double t : yaxis.ticks) {
    text(out, f.left - 6, sy(t) + 5, tick_text(t, yaxis.decimals),
         "class=\"tick\" text-anchor=\"end\" font-size=\"16\"");
  }
  // Every panel has a scale of its own: how much of the indicator its
  // height spans, so that two panels' slopes are not read as alike.
  text(out, x + 4, f.top - 8, "размах " + span_text(yaxis.hi - yaxis.lo),
       "class=\"span\" font-size=\"11\" fill=\"#666666\"");
  for (const double t : xaxis.ticks) {
    text(out, sx(t), f.bottom + 18, tick_text(t, xaxis.decimals),
         "class=\"tick\" text-anchor=\"middle\" font-size=\"16\"");
  }
  out << "<text class=\"axis-name\" transform=\"translate(" << num(x + 20) << ' ' << num((f.top + f.bottom) / 2)
      << ") rotate(-90)\" text-anchor=\"middle\" font-size=\"16\">" << xml_escaped(ind.name) << "</text>\n";
  if (periodicity_title) {
    text(out, (f.left + f.right) / 2, f.bottom + 42, kPeriodicityTitle,
         "class=\"axis-title\" text-anchor=\"middle\" font-size=\"16\"");
    if (mean_life) write_hours_axis(out, f.left, f.right, f.bottom + 56, xaxis, *mean_life);
  }
  out << "</g>\n";
}

/// The eight panels of one slice, two columns and four rows, from y down.
/// Returns the height used.
double write_panels(std::ostream& out, const SliceResult& slice, double y, std::optional<double> mean_life) {
  const double row = 190, column = kWidth / 2;
  const PlotAxis xaxis = periodicity_axis({&slice});
  for (std::size_t k = 0; k < kPanels.size(); ++k) {
    const std::size_t r = k / 2, c = k % 2;
    const bool last_row = r + 1 == kPanels.size() / 2;
    write_panel(out, slice, kPanels[k], static_cast<double>(c) * column, y + static_cast<double>(r) * row, column, row,
                xaxis, last_row, mean_life);
  }
  return row * static_cast<double>(kPanels.size() / 2) + 40 + (mean_life ? kHoursAxis : 0);
}

/// A colour of the scale, t from 0 (dark) to 1 (light): a perceptually even
/// ramp from violet through blue and green to yellow.
std::string ramp(double t) {
  static constexpr std::array<std::array<int, 3>, 9> kStops = {{
      {68, 1, 84},
      {71, 44, 122},
      {59, 81, 139},
      {44, 113, 142},
      {33, 144, 141},
      {39, 173, 129},
      {92, 200, 99},
      {170, 220, 50},
      {253, 231, 37},
  }};
  t = std::clamp(t, 0.0, 1.0);
  const double position = t * static_cast<double>(kStops.size() - 1);
  const std::size_t i = std::min(static_cast<std::size_t>(position), kStops.size() - 2);
  const double u = position - static_cast<double>(i);
  char buffer[8];
  int rgb[3];
  for (int k = 0; k < 3; ++k) {
    rgb[k] = static_cast<int>(std::lround(kStops[i][k] + (kStops[i + 1][k] - kStops[i][k]) * u));
  }
  static constexpr char kHex[] = "0123456789abcdef";
  buffer[0] = '#';
  for (int k = 0; k < 3; ++k) {
    buffer[1 + 2 * k] = kHex[rgb[k] / 16];
    buffer[2 + 2 * k] = kHex[rgb[k] % 16];
  }
  return std::string(buffer, 7);
}

/// Value j of the second entry as the heatmap's rows label it: every value
/// with the decimals that tell them all apart ("0.80", "0.85", "0.90").
std::string row_label(const VaryInfo& vary, std::size_t j) {
  return format_real(vary.values[j], 0, decimals_needed(vary.values, 0, 6));
}

/// A heatmap of one indicator over (periodicity, value of the second entry).
void write_heatmap(std::ostream& out, const StudyResult& result, const Panel& panel, double x, double y, double w,
                   double h) {
  const ShownIndicator& ind = *panel.indicator;
  const Optimised& optimised = *panel.optimised;
  const double Indicators::*member = ind.member;
  const VaryInfo& vary = *result.vary;
  const std::size_t rows = result.slices.size();
  const Frame f{x + 84, y + 44, x + w - 124, y + h - 92};
  out << "<g class=\"heatmap\" id=\"heatmap-" << ind.name << "\">\n";
  const std::string title = std::string(ind.name) + " — " + std::string(label_of(ind));
  text(out, (f.left + f.right) / 2, y + 24, title, "class=\"panel-title\" text-anchor=\"middle\" font-size=\"18\"");

  std::vector<const SliceResult*> slices;
  for (const SliceResult& s : result.slices) slices.push_back(&s);
  // The columns reach half a cell past the ends of the grid.
  Range xrange, vrange;
  for (const SliceResult* s : slices) {
    for (std::size_t i = 0; i < s->points.size(); ++i) {
      const auto [a, b] = cell_edges(s->points, i, 0.05 * std::max(1e-9, std::fabs(s->points[i].value.HT)));
      xrange.add(a);
      xrange.add(b);
      vrange.add(s->points[i].value.*member);
    }
  }
  if (xrange.empty()) xrange.lo = 0, xrange.hi = 1;
  const PlotAxis xaxis = nice_axis(xrange.lo, xrange.hi, 0, 7);
  const Scale sx{xrange.lo, xrange.hi, f.left, f.right};
  // Row j (from 0) spans j - 1/2 .. j + 1/2, the first value at the bottom.
  const Scale sy{-0.5, static_cast<double>(rows) - 0.5, f.bottom, f.top};
  const double vlo = vrange.empty() ? 0 : vrange.lo, vhi = vrange.empty() ? 1 : vrange.hi;
  auto shade = [&](double v) {
    double t = vhi > vlo ? (v - vlo) / (vhi - vlo) : 0.5;
    // Light is better on both maps.
    if (!optimised.highest) t = 1 - t;
    return ramp(t);
  };

  bool missing = false;
  for (std::size_t j = 0; j < rows; ++j) {
    const std::vector<PointEstimate>& points = slices[j]->points;
    for (std::size_t i = 0; i < points.size(); ++i) {
      const auto [a, b] = cell_edges(points, i, 0.05 * std::max(1e-9, std::fabs(points[i].value.HT)));
      const double v = points[i].value.*member;
      const bool finite = std::isfinite(v);
      missing = missing || !finite;
      const double top = sy(static_cast<double>(j) + 0.5), bottom = sy(static_cast<double>(j) - 0.5);
      // A hair wider than the cell, so that no seam shows between cells.
      rect(out, sx(a), top, sx(b) - sx(a) + 0.3, bottom - top + 0.3,
           std::string(finite ? "class=\"cell\"" : "class=\"cell missing\"") +
               " shape-rendering=\"crispEdges\" fill=\"" + (finite ? shade(v) : std::string(kMissingColour)) + "\"");
    }
  }

  // In each row, the cells that may be best, outlined.
  bool any_maybe = false;
  for (std::size_t j = 0; j < rows; ++j) {
    const std::vector<PointEstimate>& points = slices[j]->points;
    const double top = sy(static_cast<double>(j) + 0.5), bottom = sy(static_cast<double>(j) - 0.5);
    for (const PointRun& run : maybe_best_runs(*slices[j], optimised.comparison)) {
      const double a =
          sx(cell_edges(points, run.first, 0.05 * std::max(1e-9, std::fabs(points[run.first].value.HT))).first);
      const double b =
          sx(cell_edges(points, run.last, 0.05 * std::max(1e-9, std::fabs(points[run.last].value.HT))).second);
      out << "<g class=\"maybe-best\">\n";
      for (const std::string_view stroke : kOutline) {
        rect(out, a + 1.5, top + 1.5, std::max(0.0, b - a - 3), std::max(0.0, bottom - top - 3),
             std::string("fill=\"none\" ") + std::string(stroke));
      }
      out << "</g>\n";
      any_maybe = true;
    }
  }

  // The best periodicity at each value, joined.
  std::vector<std::vector<std::pair<double, double>>> paths(1);
  for (std::size_t j = 0; j < rows; ++j) {
    const SliceResult& s = *slices[j];
    const std::size_t i = s.*optimised.best_point;
    if (i < s.points.size() && std::isfinite(s.points[i].value.*member)) {
      paths.back().emplace_back(sx(s.points[i].value.HT), sy(static_cast<double>(j)));
    } else if (!paths.back().empty()) {
      paths.emplace_back();
    }
  }
  bool any_path = false;
  for (const auto& path : paths) {
    any_path = any_path || !path.empty();
    if (path.size() >= 2) {
      for (const std::string_view stroke :
           {"stroke=\"#ffffff\" stroke-width=\"4.5\"", "stroke=\"#111111\" stroke-width=\"2\""}) {
        out << "<polyline class=\"best-path\" fill=\"none\" " << stroke << " points=\"";
        for (const auto& [px, py] : path) out << num(px) << ',' << num(py) << ' ';
        out << "\"/>\n";
      }
    }
    for (const auto& [px, py] : path)
      circle(out, px, py, 3.5, "class=\"best-of-value\" fill=\"#ffffff\" stroke=\"#111111\" stroke-width=\"1.5\"");
  }
  if (result.optimize) write_optimum_path(out, result, optimised, sx, sy, f);
  const std::optional<BestPair> best = best_pair(result, optimised);
  if (best) {
    const PointEstimate& p = result.slices[best->slice].points[best->point];
    const double px = sx(p.value.HT), py = sy(static_cast<double>(best->slice));
    circle(out, px, py, 9, "fill=\"none\" stroke=\"#ffffff\" stroke-width=\"5\"");
    circle(
        out, px, py, 9,
        std::string("class=\"best\" fill=\"none\" stroke=\"") + std::string(kBestColour) + "\" stroke-width=\"2.5\"");
  }

  // Frame, ticks, axis names.
  rect(out, f.left, f.top, f.right - f.left, f.bottom - f.top, "fill=\"none\" stroke=\"#555555\"");
  for (const double t : xaxis.ticks) {
    line(out, sx(t), f.bottom, sx(t), f.bottom + 5, "stroke=\"#555555\"");
    text(out, sx(t), f.bottom + 19, tick_text(t, xaxis.decimals),
         "class=\"tick\" text-anchor=\"middle\" font-size=\"16\"");
  }
  text(out, (f.left + f.right) / 2, f.bottom + 42, kPeriodicityTitle,
       "class=\"axis-title\" text-anchor=\"middle\" font-size=\"16\"");
  const double row_height = (f.bottom - f.top) / static_cast<double>(std::max<std::size_t>(rows, 1));
  const std::size_t every = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(18.0 / row_height)));
  for (std::size_t j = 0; j < rows && j < vary.values.size(); j += every) {
    text(out, f.left - 6, sy(static_cast<double>(j)) + 5, row_label(vary, j),
         "class=\"tick\" text-anchor=\"end\" font-size=\"16\"");
  }
  out << "<text class=\"axis-name\" transform=\"translate(" << num(x + 22) << ' ' << num((f.top + f.bottom) / 2)
      << ") rotate(-90)\" text-anchor=\"middle\" font-size=\"15\">" << xml_escaped(vary.name) << "</text>\n";

  // The colour scale, the highest value at the top.
  const double bar_left = f.right + 18, bar_width = 18;
  const double bar_top = f.top + 18, bar_bottom = f.bottom - (missing ? 30 : 0);
  out << "<g class=\"scale\">\n";
  text(out, bar_left, f.top + 6, ind.name, "font-size=\"16\"");
  const int steps = 48;
  for (int k = 0; k < steps; ++k) {
    const double a = bar_bottom - (bar_bottom - bar_top) * k / steps;
    const double b = bar_bottom - (bar_bottom - bar_top) * (k + 1) / steps;
    const double v = vlo + (vhi - vlo) * (k + 0.5) / steps;
    rect(out, bar_left, b, bar_width, a - b + 0.3, "shape-rendering=\"crispEdges\" fill=\"" + shade(v) + "\"");
  }
  rect(out, bar_left, bar_top, bar_width, bar_bottom - bar_top, "fill=\"none\" stroke=\"#555555\"");
  const int scale_ticks = std::clamp(static_cast<int>((bar_bottom - bar_top) / 40) + 1, 2, 7);
  const PlotAxis vaxis = nice_axis(vlo, vhi, 0, scale_ticks);
  const Scale sv{vaxis.lo, vaxis.hi, bar_bottom, bar_top};
  for (const double t : vaxis.ticks) {
    line(out, bar_left + bar_width, sv(t), bar_left + bar_width + 4, sv(t), "stroke=\"#555555\"");
    text(out, bar_left + bar_width + 7, sv(t) + 5, tick_text(t, vaxis.decimals), "class=\"tick\" font-size=\"15\"");
  }
  if (missing) {
    rect(out, bar_left, f.bottom - 14, bar_width, 14,
         std::string("fill=\"") + std::string(kMissingColour) + "\" stroke=\"#555555\"");
    text(out, bar_left + bar_width + 7, f.bottom - 2, kNotEstimated, "font-size=\"15\"");
  }
  out << "</g>\n";

  // What the marks say.
  std::string caption;
  if (best) {
    caption = best_point_text(optimised, result.slices[best->slice], best->point, false) + ", " + vary.name + " = " +
              row_label(vary, best->slice) + " (кольцо)";
  } else {
    caption = std::string(ind.name) + ": " + std::string(kNotEstimated) + " ни в одной точке";
  }
  text(out, x + w / 2, f.bottom + 66, caption, "class=\"caption\" text-anchor=\"middle\" font-size=\"16\"");
  // The legend of the marks drawn, and of none that is not.
  struct Item {
    std::string words;
    bool path;  ///< else the outline
  };
  std::vector<Item> items;
  if (any_path) items.push_back({"наилучшая при каждом " + vary.name, true});
  if (any_maybe) items.push_back({"могут быть наилучшими", false});
  const double size = 15, symbol = 30, between = 24;
  double width = 0;
  for (const Item& item : items) width += symbol + text_width(item.words, size) + between;
  double lx = x + (w - (width - between)) / 2;
  const double ly = f.bottom + 86;
  out << "<g class=\"legend\">\n";
  for (const Item& item : items) {
    if (item.path) {
      line(out, lx, ly - 5, lx + 24, ly - 5, "stroke=\"#111111\" stroke-width=\"2\"");
      circle(out, lx + 12, ly - 5, 3.5, "fill=\"#ffffff\" stroke=\"#111111\" stroke-width=\"1.5\"");
    } else {
      rect(out, lx, ly - 13, 24, 14, "fill=\"" + ramp(0.5) + "\"");
      for (const std::string_view stroke : kOutline)
        rect(out, lx, ly - 13, 24, 14, "fill=\"none\" " + std::string(stroke));
    }
    text(out, lx + symbol, ly, item.words, "class=\"caption\" font-size=\"15\"");
    lx += symbol + text_width(item.words, size) + between;
  }
  out << "</g>\n";
  out << "</g>\n";
}

/// The panel of KTI1 against TREL: every point of the slice with both of
/// its intervals, the points that no other point beats clearly on both
/// (batch/stats/tradeoff.hpp) marked and joined in order of KTI1, each
/// labelled with its periodicity, and the two best points ringed.
void write_tradeoff_panel(std::ostream& out, const SliceResult& slice, double x, double y, double w, double h,
                          std::optional<double> mean_life) {
  const std::vector<PointEstimate>& points = slice.points;
  const Frame f{x + 96, y + 44, x + w - 40, y + h - 62};
  out << "<g class=\"tradeoff-panel\" id=\"tradeoff\">\n";
  text(out, (f.left + f.right) / 2, y + 24,
       "KTI1 и TREL в каждой точке: компромиссные точки — те, которых никакая другая не лучше явно по обоим (95%)",
       "class=\"panel-title\" text-anchor=\"middle\" font-size=\"18\"");

  // Only a point with both figures has a place here.
  std::vector<std::size_t> shown;
  Range kx, ty;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const PointEstimate& p = points[i];
    if (!std::isfinite(p.value.KTI1) || !std::isfinite(p.value.TREL)) continue;
    shown.push_back(i);
    for (const Indicators* row : {&p.value, &p.lo, &p.hi}) kx.add(row->KTI1), ty.add(row->TREL);
  }
  const PlotAxis xaxis = kx.empty() ? nice_axis(0, 1, 0, 8) : nice_axis(kx.lo, kx.hi, 0.08, 8);
  const PlotAxis yaxis = ty.empty() ? nice_axis(0, 1, 0, 6) : nice_axis(ty.lo, ty.hi, 0.08, 6);
  const Scale sx{xaxis.lo, xaxis.hi, f.left, f.right};
  const Scale sy{yaxis.lo, yaxis.hi, f.bottom, f.top};
  for (const double t : yaxis.ticks) line(out, f.left, sy(t), f.right, sy(t), "stroke=\"#e3e3e3\"");
  for (const double t : xaxis.ticks) line(out, sx(t), f.top, sx(t), f.bottom, "stroke=\"#e3e3e3\"");

  const std::vector<std::size_t> set = tradeoff_points(slice);
  auto in_set = [&](std::size_t i) { return std::find(set.begin(), set.end(), i) != set.end(); };
  // The set joined from the highest KTI1 down.
  std::vector<std::size_t> front = set;
  std::sort(front.begin(), front.end(),
            [&](std::size_t a, std::size_t b) { return points[a].value.KTI1 > points[b].value.KTI1; });
  if (front.size() >= 2) {
    out << "<polyline class=\"front\" fill=\"none\" stroke=\"" << kMaybeColour << "\" stroke-width=\"2\" points=\"";
    for (const std::size_t i : front)
      out << num(sx(points[i].value.KTI1)) << ',' << num(sy(points[i].value.TREL)) << ' ';
    out << "\"/>\n";
  }
  // Labels for every point of a small grid; on a large one for the set
  // alone, and of a large set for every k-th of it in order of KTI1 and its
  // last, at most about twenty.
  constexpr std::size_t kLabels = 20;
  const bool label_all = shown.size() <= kLabels;
  std::vector<bool> labelled(points.size(), false);
  std::vector<std::size_t> ordered = label_all ? shown : front;
  std::sort(ordered.begin(), ordered.end(),
            [&](std::size_t a, std::size_t b) { return points[a].value.KTI1 > points[b].value.KTI1; });
  const std::size_t every = (ordered.size() + kLabels - 1) / kLabels;
  for (std::size_t k = 0; k < ordered.size(); ++k) {
    if (k % std::max<std::size_t>(every, 1) == 0 || k + 1 == ordered.size()) labelled[ordered[k]] = true;
  }
  std::vector<double> grid;
  for (const PointEstimate& p : points) grid.push_back(p.value.HT);
  const int decimals = decimals_needed(grid, 3, 6);
  for (const std::size_t i : shown) {
    const PointEstimate& p = points[i];
    const double px = sx(p.value.KTI1), py = sy(p.value.TREL);
    const std::string bar = std::string("class=\"band\" stroke=\"") + std::string(kLineColour) +
                            "\" stroke-opacity=\"0.45\" stroke-width=\"2\"";
    if (std::isfinite(p.lo.KTI1) && std::isfinite(p.hi.KTI1)) line(out, sx(p.lo.KTI1), py, sx(p.hi.KTI1), py, bar);
    if (std::isfinite(p.lo.TREL) && std::isfinite(p.hi.TREL)) line(out, px, sy(p.lo.TREL), px, sy(p.hi.TREL), bar);
    const bool kept = in_set(i);
    circle(out, px, py, kept ? 5 : 3.5,
           std::string(kept ? "class=\"tradeoff-point\" fill=\"" : "class=\"point\" fill=\"") +
               std::string(kept ? kMaybeColour : kLineColour) + "\" data-point=\"" + std::to_string(p.point) + "\"");
    if (i == slice.best_KTI1 || i == slice.best_TREL) {
      circle(
          out, px, py, 9,
          std::string("class=\"best\" fill=\"none\" stroke=\"") + std::string(kBestColour) + "\" stroke-width=\"2.5\"");
    }
    if (labelled[i]) {
      // Beside the marker, inside the frame.
      std::string label = value_text(p.value.HT, decimals);
      if (mean_life) label += " (" + hours_text(p.value.HT, *mean_life, decimals) + ")";
      const bool left = px + 12 + text_width(label, 14) > f.right;
      text(out, left ? px - 12 : px + 12, py - 8, label,
           std::string("class=\"point-label\" font-size=\"14\" text-anchor=\"") + (left ? "end" : "start") + "\"");
    }
  }
  if (shown.empty()) {
    text(out, (f.left + f.right) / 2, (f.top + f.bottom) / 2, kNotEstimated,
         "class=\"missing\" text-anchor=\"middle\" font-size=\"15\" fill=\"#777777\"");
  }

  rect(out, f.left, f.top, f.right - f.left, f.bottom - f.top, "fill=\"none\" stroke=\"#555555\"");
  for (const double t : yaxis.ticks) {
    text(out, f.left - 6, sy(t) + 5, tick_text(t, yaxis.decimals),
         "class=\"tick\" text-anchor=\"end\" font-size=\"16\"");
  }
  for (const double t : xaxis.ticks) {
    text(out, sx(t), f.bottom + 18, tick_text(t, xaxis.decimals),
         "class=\"tick\" text-anchor=\"middle\" font-size=\"16\"");
  }
  text(out, (f.left + f.right) / 2, f.bottom + 42,
       "KTI1 — " + std::string(label_of(shown_indicator("KTI1"))) + " (больше — лучше)",
       "class=\"axis-title\" text-anchor=\"middle\" font-size=\"16\"");
  out << "<text class=\"axis-name\" transform=\"translate(" << num(x + 24) << ' ' << num((f.top + f.bottom) / 2)
      << ") rotate(-90)\" text-anchor=\"middle\" font-size=\"16\">TREL (меньше — лучше)</text>\n";
  text(out, (f.left + f.right) / 2, f.bottom + 60,
       "зелёные точки и линия — компромиссные точки; подписи — периодичность контроля; кольца — наилучшие по KTI1 и "
       "TREL",
       "class=\"caption\" text-anchor=\"middle\" font-size=\"14\"");
  out << "</g>\n";
}

/// The slice with its points in increasing periodicity, their comparisons
/// and best points moved with them: the panels draw from point to point, and
/// a listed grid may be in any order.
SliceResult in_periodicity_order(const SliceResult& slice) {
  std::vector<std::size_t> order(slice.points.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return slice.points[a].value.HT < slice.points[b].value.HT; });
  SliceResult sorted = slice;
  for (std::size_t k = 0; k < order.size(); ++k) {
    sorted.points[k] = slice.points[order[k]];
    if (order[k] < slice.decisions.size() && k < sorted.decisions.size())
      sorted.decisions[k] = slice.decisions[order[k]];
    if (order[k] == slice.best_KTI1) sorted.best_KTI1 = k;
    if (order[k] == slice.best_TREL) sorted.best_TREL = k;
  }
  return sorted;
}

std::string law_text(const STUDY& study) { return entry_value_text(study, Entry::ZZZZ); }

/// The title lines and the legend of the marks that the panels of the
/// slice draw.
void write_header(std::ostream& out, const StudyResult& result, const SliceResult* slice) {
  // The panels of the two optimised indicators draw the best point and the
  // spans that may be best where there are any.
  bool best = false, maybe = false;
  if (slice != nullptr) {
    for (const Optimised& o : kOptimised) {
      const std::size_t i = slice->*o.best_point;
      best = best || (i < slice->points.size() && std::isfinite(slice->points[i].value.*o.member));
      maybe = maybe || !maybe_best_runs(*slice, o.comparison).empty();
    }
  }
  text(out, kWidth / 2, 34, "Показатели в зависимости от периодичности контроля",
       "class=\"title\" text-anchor=\"middle\" font-size=\"24\" font-weight=\"bold\"");
  std::string second = variant_text(result.study.VV);
  if (!second.empty()) second += "; ";
  second += "закон распределения " + law_text(result.study);
  text(out, kWidth / 2, 60, second, "class=\"subtitle\" text-anchor=\"middle\" font-size=\"16\"");
  std::string third =
      "зерно " + std::to_string(result.seed) + ", повторений в точке " + std::to_string(result.replications);
  if (result.interrupted) third += " (прервано)";
  text(out, 20, 88, third, "class=\"subtitle\" font-size=\"15\"");

  // The legend, right-aligned on the same line.
  double lx = 520;
  const double ly = 88;
  out << "<g class=\"legend\" font-size=\"16\">\n";
  rect(out, lx, ly - 12, 26, 14, std::string("fill=\"") + std::string(kLineColour) + "\" fill-opacity=\"0.2\"");
  line(out, lx, ly - 5, lx + 26, ly - 5, std::string("stroke=\"") + std::string(kLineColour) + "\" stroke-width=\"2\"");
  circle(out, lx + 13, ly - 5, 3.5, std::string("fill=\"") + std::string(kLineColour) + "\"");
  text(out, lx + 32, ly, "оценка и 95% интервал");
  lx += 32 + text_width("оценка и 95% интервал", 16) + 24;
  if (best) {
    circle(out, lx + 8, ly - 5, 6.5,
           std::string("fill=\"none\" stroke=\"") + std::string(kBestColour) + "\" stroke-width=\"2.5\"");
    text(out, lx + 22, ly, "наилучшая точка");
    lx += 22 + text_width("наилучшая точка", 16) + 24;
  }
  if (maybe) {
    rect(out, lx, ly - 13, 26, 16, std::string("fill=\"") + std::string(kMaybeColour) + "\" fill-opacity=\"0.3\"");
    text(out, lx + 32, ly, "могут быть наилучшими");
  }
  out << "</g>\n";
}

}  // namespace

void write_plot_svg(std::ostream& out, const StudyResult& given, PlotPart part) {
  StudyResult result = given;
  for (SliceResult& slice : result.slices) slice = in_periodicity_order(slice);
  const double header = 100, heatmaps = 470, subheader = 44, tradeoff = 480;
  const double panels = 800 + (result.mean_life ? kHoursAxis : 0);
  const bool vary = result.vary.has_value() && !result.slices.empty();
  // Without a second entry there are no heatmaps: every part is the whole.
  if (!vary) part = PlotPart::whole;
  const bool top = part != PlotPart::panels, bottom = part != PlotPart::heatmaps;
  const double height =
      (top ? header + (vary ? heatmaps : 0) : 0) + (bottom ? (vary ? subheader : 0) + panels + tradeoff : 0);
  // No width nor height: the picture takes the width it is given, at its proportions.
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " << num(kWidth) << ' ' << num(height)
      << "\" font-family=\"sans-serif\" fill=\"#222222\" role=\"img\">\n";
  out << "<title>"
      << "Показатели в зависимости от периодичности контроля"
      << "</title>\n";
  rect(out, 0, 0, kWidth, height, "fill=\"#ffffff\"");
  double y = 0;
  if (top) {
    write_header(out, result, result.slices.empty() ? nullptr : &result.slices[shown_slice(result)]);
    y = header;
  }
  if (result.slices.empty()) {
    text(out, kWidth / 2, y + 60, "нет точек", "class=\"missing\" text-anchor=\"middle\" font-size=\"18\"");
    out << "</svg>\n";
    return;
  }
  if (vary && top) {
    write_heatmap(out, result, kPanels[0], 0, y, kWidth / 2, heatmaps);
    write_heatmap(out, result, kPanels[1], kWidth / 2, y, kWidth / 2, heatmaps);
    y += heatmaps;
  }
  if (vary && bottom) {
    const std::size_t s = shown_slice(result);
    const std::string value = s < result.vary->values.size() ? row_label(*result.vary, s) : "?";
    text(out, kWidth / 2, y + 28,
         "Срез с наилучшим KTI1: " + result.vary->name + " = " + value + " — " +
             std::string(entry_question(result.vary->entry)),
         "class=\"subtitle\" text-anchor=\"middle\" font-size=\"18\" font-weight=\"bold\"");
    y += subheader;
  }
  if (bottom) {
    write_panels(out, result.slices[shown_slice(result)], y, result.mean_life);
    write_tradeoff_panel(out, result.slices[shown_slice(result)], 0, y + panels, kWidth, tradeoff, result.mean_life);
  }
  out << "</svg>\n";
}

void write_plot(std::ostream& out, const StudyResult& result) {
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  write_plot_svg(out, result);
}

}  // namespace cbmsim
