// The run's picture: small multiples of the indicators against the
// periodicity, each panel with its own value axis and its 95% band, and for
// a study over two entries a heatmap of KTI1 and of TREL over (periodicity,
// value). One self-contained SVG: no script, no external reference, fonts
// by generic family, so that it can be mailed, inlined or printed as it is.
#pragma once

#include <iosfwd>
#include <vector>

#include "batch/stats/result.hpp"

namespace cbmsim {

/// A value axis: the range shown and its ticks, all multiples of a round
/// step (1, 2 or 5 times a power of ten).
struct PlotAxis {
  double lo = 0;
  double hi = 1;
  double step = 1;
  int decimals = 0;           ///< enough to tell the ticks apart
  std::vector<double> ticks;  ///< within [lo, hi], ascending
};

/// The axis for data within [lo, hi]: widened by `margin` of the span on
/// each side (a span of zero is widened around the value), with at most
/// `max_ticks` ticks.
PlotAxis nice_axis(double lo, double hi, double margin, int max_ticks);

/// The parts of the picture: all of it; with a second entry, the title and
/// the heatmaps alone, or the panels of the slice shown alone (a page each
/// when printed). Without a second entry every part is the whole.
enum class PlotPart { whole, heatmaps, panels };

/// The picture, or a part of it, as an SVG element (no XML declaration), to
/// be written into a file or inlined in HTML.
void write_plot_svg(std::ostream& out, const StudyResult& result, PlotPart part = PlotPart::whole);

/// The picture as a standalone SVG file: the XML declaration, then the element.
void write_plot(std::ostream& out, const StudyResult& result);

}  // namespace cbmsim
