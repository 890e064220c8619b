/*
 * Writes a study's result as one HTML page in Russian, with its style and its SVG plots inside the
 * page. write_report calls the section writers in turn; each reads the same StudyResult, changes
 * nothing in it and writes straight to the stream. The sections with a part per slice go through
 * the slices in order and number their ids from 1. Wording, number formats and the choice of best
 * points come from the shared helpers, while the code here adds the markup, the colours and the
 * capitals at the start of sentences.
 */
#include "batch/outputs/html.hpp"

#include <cmath>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "batch/outputs/best.hpp"
#include "batch/outputs/optimum_text.hpp"
#include "batch/outputs/plot.hpp"
#include "batch/outputs/tradeoff_lines.hpp"
#include "batch/outputs/words.hpp"
#include "batch_version.hpp"
#include "console/console.hpp"
#include "report/report.hpp"

namespace cbmsim {

namespace {

// The class names here are those that the writers below put on their elements, so the two must
// change together. The print rules let the wide tables wrap instead of scroll, since paper cannot
// scroll, and keep rows and figures from being split between pages.
constexpr std::string_view kStyle = R"css(
body { font-family: sans-serif; color: #222; margin: 24px auto; max-width: 1240px; padding: 0 12px; line-height: 1.4; }
h1 { font-size: 24px; margin: 0 0 4px; }
h2 { font-size: 20px; margin: 28px 0 8px; border-bottom: 1px solid #ccc; padding-bottom: 3px; }
h3 { font-size: 16px; margin: 18px 0 6px; }
.meta { color: #555; margin: 0 0 4px; }
table { border-collapse: collapse; margin: 6px 0 10px; }
th, td { border: 1px solid #ccc; padding: 3px 6px; vertical-align: top; }
th { background: #f2f2f2; font-weight: bold; text-align: left; }
td.value { font-variant-numeric: tabular-nums; }
div.wide { overflow-x: auto; }
table.points { font-size: 12.5px; }
table.points caption { text-align: left; font-weight: bold; padding: 2px 0; }
table.points th, table.points td { padding: 2px 4px; }
table.points th { text-align: center; vertical-align: top; }
table.points th .label { display: block; font-weight: normal; font-size: 10.5px; color: #555; max-width: 8.5em;
  margin: 0 auto; overflow-wrap: break-word; hyphens: auto; }
table.points td { text-align: right; white-space: nowrap; font-variant-numeric: tabular-nums; }
table.points td .ci { display: block; font-size: 10.5px; color: #666; }
table.points td.missing { color: #999; text-align: center; }
td.best { background: #ffe08a; font-weight: bold; }
td.maybe { background: #e3f4e6; }
.swatch { display: inline-block; width: 1.2em; height: 0.9em; border: 1px solid #999; vertical-align: middle; }
ul.conclusions li { margin: 3px 0; }
.warn { color: #a33; }
figure { margin: 8px 0; }
figure svg { max-width: 100%; height: auto; display: block; }
figcaption { color: #555; font-size: 13px; }
pre.command { background: #f6f6f6; border: 1px solid #ddd; padding: 8px; white-space: pre-wrap; word-break: break-all; }
@page { size: A4 portrait; margin: 12mm; }
@media print {
  body { margin: 0; max-width: none; font-size: 10pt; }
  h1 { font-size: 16pt; }
  h2 { font-size: 13pt; margin-top: 14px; }
  h2, h3, caption { break-after: avoid; page-break-after: avoid; }
  tr, figure { break-inside: avoid; page-break-inside: avoid; }
  thead { display: table-header-group; }
  /* Every column on the paper: the tables take the page's width and no
     more, their cells wrap, nothing scrolls. */
  div.wide { overflow: visible; }
  table { max-width: 100%; }
  table.points { width: 100%; table-layout: fixed; font-size: 7pt; }
  table.points th, table.points td { padding: 1px 2px; white-space: normal; overflow-wrap: anywhere; }
  table.points th:first-child, table.points td:first-child { width: 3.6em; }
  table.points th .label { font-size: 6pt; max-width: none; hyphens: auto; }
  table.points td .ci { font-size: 6pt; }
  figure svg { max-height: 125mm; }
}
)css";

// Escapes text before it enters the markup. It must be applied once and to plain text only: the
// tags themselves are written directly.
std::string esc(std::string_view text) { return xml_escaped(text); }

std::string count_text(std::uint64_t n) { return std::to_string(n); }

/// The text with its first letter a capital, for a sentence that begins
/// with it. The words of these sentences begin with a Cyrillic lower-case
/// letter: а..п are D0 B0..BF in UTF-8 and their capitals D0 90..9F, р..я
/// are D1 80..8F and theirs D0 A0..AF. Any other text is left as it is.
std::string sentence(std::string text) {
  // A Cyrillic letter takes two bytes, so a shorter text has nothing to change.
  if (text.size() < 2) return text;
  const auto lead = static_cast<unsigned char>(text[0]), next = static_cast<unsigned char>(text[1]);
  if (lead == 0xD0 && next >= 0xB0 && next <= 0xBF) {
    // The lead byte stays: н is D0 BD and becomes D0 9D, which is Н.
    text[1] = static_cast<char>(next - 0x20);
  } else if (lead == 0xD1 && next >= 0x80 && next <= 0x8F) {
    // The capitals of this half lie in the block of the other lead byte, so both bytes change: т
    // is D1 82 and becomes D0 A2, which is Т.
    text[0] = static_cast<char>(0xD0);
    text[1] = static_cast<char>(next + 0x20);
  }
  return text;
}

/// The points of the runs, with their periodicities: "точки 3–4 (0.300 … 0.400)".
std::string runs_text(const SliceResult& slice, const std::vector<PointRun>& runs) {
  std::string text;
  std::size_t count = 0;
  // Both ends of a run belong to it, hence the 1: a run from index 2 to index 3 holds two points.
  // The total over all runs picks the singular or the plural word.
  for (const PointRun& run : runs) count += run.last - run.first + 1;
  text = count == 1 ? "точка " : "точки ";
  for (std::size_t k = 0; k < runs.size(); ++k) {
    const PointRun& run = runs[k];
    if (k > 0) text += ", ";
    const PointEstimate& a = slice.points[run.first];
    const PointEstimate& b = slice.points[run.last];
    // A lone point shows one number and one periodicity; a longer run shows its two ends.
    if (run.first == run.last) {
      text += std::to_string(a.point) + " (" + periodicity_text(slice, a.value.HT) + ")";
    } else {
      text += std::to_string(a.point) + "–" + std::to_string(b.point) + " (" + periodicity_text(slice, a.value.HT) +
              " … " + periodicity_text(slice, b.value.HT) + ")";
    }
  }
  return text;
}

// Opens the html and body elements and leaves body open for the sections; write_report closes both
// at the end.
void write_head(std::ostream& out, const StudyResult& result, std::string_view date) {
  out << "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n";
  out << "<title>Результаты исследования периодичности контроля — " << esc(date) << "</title>\n";
  out << "<style>" << kStyle << "</style>\n</head>\n<body>\n";
  out << "<header>\n<h1>Результаты исследования периодичности контроля</h1>\n";
  const std::string variant = variant_text(result.study.VV);
  // A variant without a text gets no empty paragraph.
  if (!variant.empty()) out << "<p class=\"meta\">" << esc(variant) << "</p>\n";
  out << "<p class=\"meta\" id=\"made\">Дата: " << esc(date) << ". Программа cbmsim-batch, версия "
      << esc(kBatchVersion) << ".</p>\n</header>\n";
}

void write_study(std::ostream& out, const StudyResult& result) {
  out << "<section id=\"study\">\n<h2>Исследование</h2>\n";
  out << "<table class=\"study\">\n<thead><tr><th>Запись</th><th>Вопрос "
         "диалога</th><th>Значение</th></tr></thead>\n<tbody>\n";
  for (const EntryInfo& info : used_entries(result.study, result.has_MM)) {
    const Entry entry = info.entry;
    std::string value;
    // The second entry has no single value in this study, so its row shows the ends of its range
    // and the number of values instead of what the study's own field holds.
    if (result.vary && result.vary->entry == entry) {
      const VaryInfo& vary = *result.vary;
      const std::size_t count = vary.values.size();
      // The check for an empty list comes first because count - 1 would wrap around at zero.
      value = count == 0 ? std::string("—")
                         : "от " + vary_value_text(vary, 0) + " до " + vary_value_text(vary, count - 1) +
                               ", значений: " + std::to_string(count);
    } else {
      value = entry_value_text(result.study, entry);
    }
    out << "<tr><td class=\"name\">" << esc(info.name) << "</td><td class=\"question\">" << esc(entry_question(entry))
        << "</td><td class=\"value\">" << esc(value) << "</td></tr>\n";
  }
  out << "</tbody>\n</table>\n";

  out << "<table class=\"run\">\n<tbody>\n";
  // Escapes the heading and the value but writes the id as it is, so an id must be plain attribute
  // text.
  auto row = [&](std::string_view what, const std::string& value, std::string_view id) {
    out << "<tr id=\"" << id << "\"><th>" << esc(what) << "</th><td class=\"value\">" << esc(value) << "</td></tr>\n";
  };
  row("зерно", std::to_string(result.seed), "seed");
  std::string replications = count_text(result.replications);
  // The number asked for is added only where it differs from the number done, as after an
  // interrupt.
  if (result.requested != result.replications) replications += " (запрошено " + count_text(result.requested) + ")";
  row("повторений в точке", replications, "replications");
  // The count is read from the first slice, so the row needs at least one.
  if (!result.slices.empty()) row("точек периодичности", std::to_string(result.slices.front().points.size()), "points");
  if (result.vary) {
    std::string values;
    for (std::size_t j = 0; j < result.vary->values.size(); ++j) {
      if (j > 0) values += ", ";
      values += vary_value_text(*result.vary, j);
    }
    row("второй параметр " + result.vary->name, values, "vary");
  }
  if (result.mean_life) row("средний ресурс изделия", general_text(*result.mean_life) + " ч", "mean-life");
  if (!result.periodicities.empty()) {
    std::string listed;
    // The separator is chosen before the text grows, so the first periodicity gets none and each
    // later one gets a comma.
    for (const double HT : result.periodicities) listed += (listed.empty() ? "" : ", ") + general_text(HT);
    row("периодичности списком, вместо NN..DS", listed, "periodicities");
  }
  if (result.precision) {
    row("цель точности",
        "наибольшая относительная полуширина 95% интервала KTI1 и TREL не более " + shortest(result.precision->target),
        "precision");
  }
  out << "</tbody>\n</table>\n</section>\n";
}

/// The points left without an estimate, one line per point.
std::vector<std::string> missing_lines(const StudyResult& result) {
  std::vector<std::string> lines;
  for (std::size_t s = 0; s < result.slices.size(); ++s) {
    const SliceResult& slice = result.slices[s];
    for (std::size_t i = 0; i < slice.points.size(); ++i) {
      std::string names;
      for (const ShownIndicator& ind : kColumnIndicators) {
        // Only the value decides: an indicator with a value but no interval does not count as
        // missing.
        if (std::isfinite(slice.points[i].value.*ind.member)) continue;
        if (!names.empty()) names += ", ";
        names += ind.name;
      }
      if (names.empty()) continue;
      std::string line;
      // With a second entry the point number alone would be ambiguous, as each slice numbers its
      // own points.
      if (result.vary) line += slice_text(*result.vary, s) + ", ";
      line += "точка " + std::to_string(slice.points[i].point) + " (периодичность " +
              periodicity_text(slice, slice.points[i].value.HT) + "): " + names;
      lines.push_back(line);
    }
  }
  return lines;
}

/// What each criterion's best point costs in the other, the points that no
/// other beats clearly on both, and the best point under the constraints, per
/// slice with a second entry: items of the conclusions.
void write_tradeoff_items(std::ostream& out, const StudyResult& result) {
  for (std::size_t s = 0; s < result.slices.size(); ++s) {
    const SliceResult& slice = result.slices[s];
    const std::string prefix = result.vary ? slice_text(*result.vary, s) + ": " : "";
    // The suffix keeps the ids unique on the page: the second slice gets pareto-2, while a study
    // without a second entry has one slice and the plain id pareto.
    const std::string suffix = result.vary ? "-" + std::to_string(s + 1) : "";
    for (const Optimised& o : kOptimised) {
      const std::string line = tradeoff_line(slice, o, result.mean_life);
      // An empty line means that there is nothing to say for this criterion, so no item is
      // written.
      if (line.empty()) continue;
      out << "<li class=\"tradeoff\" id=\"tradeoff-" << o.name << suffix << "\">" << esc(sentence(prefix + line))
          << ".</li>\n";
    }
    out << "<li class=\"pareto\" id=\"pareto" << suffix << "\">"
        << esc(sentence(prefix + tradeoff_set_line(slice, result.mean_life))) << ".</li>\n";
    // The constrained best (or that no point is feasible), where the
    // constraints hold (when they hold anywhere), and last where they may.
    const std::vector<std::string> constrained = constrained_lines(slice, result.constraints, result.mean_life);
    for (std::size_t k = 0; k < constrained.size(); ++k) {
      // The id follows from the position. One line is "constrained"; two are "constrained" and
      // "may-be-feasible"; with three or more the lines between the first and the last are
      // "feasible". The order of the lines from constrained_lines therefore matters.
      const std::string_view id = k == 0 ? "constrained" : k + 1 == constrained.size() ? "may-be-feasible" : "feasible";
      std::string line = constrained[k];
      // Leading blanks indent the line in plain text. They must go before sentence, which looks
      // only at the first two bytes and would find no letter there.
      line.erase(0, line.find_first_not_of(' '));
      out << "<li class=\"constrained\" id=\"" << id << suffix << "\">" << esc(sentence(prefix + line)) << ".</li>\n";
    }
  }
}

/// Each slice's optimum and how its search went, one item a slice.
void write_optimum_conclusions(std::ostream& out, const StudyResult& result) {
  for (std::size_t s = 0; s < result.slices.size(); ++s) {
    const SliceResult& slice = result.slices[s];
    // A slice without an optimum gives no item, but the ids still follow the slice number, so
    // optimum-2 belongs to the second slice.
    if (!slice.optimum) continue;
    const Optimum& o = *slice.optimum;
    const std::vector<std::string> lines = optimum_lines(o);
    // The first line is read without a check, so optimum_lines has to give at least one.
    std::string text = sentence(lines.front());
    if (result.vary) text = slice_text(*result.vary, s) + ": " + lines.front();
    // Any state other than found colours the item as a warning.
    out << "<li class=\"optimum" << (o.state == OptimumState::found ? "" : " warn") << "\" id=\"optimum-" << s + 1
        << "\">" << esc(text) << ".";
    // The further lines join the same item as sentences of their own, each with a capital and a
    // full stop.
    for (std::size_t k = 1; k < lines.size(); ++k) out << " " << esc(sentence(lines[k])) << ".";
    out << "</li>\n";
  }
}

/// How the search finds the optimum, for the method section.
void write_search_method(std::ostream& out) {
  out << "<p id=\"search-method\">Оптимальная периодичность ищется по раундам. Сначала — сетка от NN до DS; "
         "если лучшая точка на её краю, поиск идёт дальше шагами, растущими вдвое, пока показатель не станет хуже "
         "(или до края допустимого диапазона). Затем в каждом раунде — окно точек около текущей оценки; по ним "
         "строится кубическая кривая в логарифме периодичности, её экстремум и есть оценка. Окно тем уже, чем выше "
         "заданная точность; повторения растут вдвое, пока 95% интервал не станет уже заданного или не будет "
         "достигнут предел повторений. Интервал — по методу складного ножа: повторения разбиты на группы целых "
         "блоков по 4096, и оценка повторяется без каждой группы по очереди; так учтена корреляция точек, "
         "берущих общие случайные числа.</p>\n";
}

// Puts what qualifies the results first: an interrupt, the found optimum and the precision
// reached. Then come the best points, the trade-offs and the missing estimates. With a second
// entry a table by value follows the list.
void write_conclusions(std::ostream& out, const StudyResult& result) {
  out << "<section id=\"conclusions\">\n<h2>Выводы</h2>\n<ul class=\"conclusions\">\n";
  if (result.interrupted) {
    out << "<li class=\"warn\" id=\"interrupted\">Прогон прерван: в каждой точке выполнено " << result.replications
        << " повторений из " << result.requested << " запрошенных; все оценки — по выполненным повторениям.</li>\n";
  }
  write_optimum_conclusions(out, result);
  if (result.precision) {
    const PrecisionInfo& p = *result.precision;
    out << "<li id=\"precision-result\"" << (p.met ? "" : " class=\"warn\"")
        << ">Цель точности (относительная полуширина 95% интервала KTI1 и TREL не более " << esc(shortest(p.target))
        << ") " << (p.met ? "достигнута" : "не достигнута") << ": повторений в точке " << p.replications << ".</li>\n";
  }
  for (const Optimised& o : kOptimised) {
    // The best pair is sought over all slices; without a second entry that is the best point of
    // the only grid. No pair means that no point has a usable figure, and the rest of the item is
    // skipped.
    const std::optional<BestPair> best = best_pair(result, o);
    if (!best) {
      out << "<li class=\"warn\">" << esc(o.name) << ": " << kNotEstimated << " ни в одной точке.</li>\n";
      continue;
    }
    const SliceResult& slice = result.slices[best->slice];
    std::string text = sentence(best_point_text(o, slice, best->point, true, result.mean_life));
    if (result.vary) text += ", " + slice_text(*result.vary, best->slice);
    out << "<li class=\"best\" id=\"best-" << o.name << "\">" << esc(text) << ".</li>\n";
    // With a second entry the points that may be best and the ends of the grid differ from value
    // to value, so they are left to the table below.
    if (!result.vary) {
      const std::vector<PointRun> runs = maybe_best_runs(slice, o.comparison);
      std::size_t count = 0;
      for (const PointRun& run : runs) count += run.last - run.first + 1;
      // More than one point means that the best is not clearly apart, and the runs are listed.
      // Exactly one means that it differs significantly from the others. With none there was no
      // comparison, and neither sentence is written.
      if (count > 1) {
        out << "<li id=\"maybe-" << o.name << "\">Могут быть наилучшими по " << esc(o.name) << ": "
            << esc(runs_text(slice, runs))
            << " — их отличие от наилучшей точки незначимо (уровень 5%, поправка Бонферрони).</li>\n";
      } else if (count == 1) {
        out << "<li id=\"maybe-" << o.name << "\">Наилучшая точка по " << esc(o.name)
            << " значимо лучше всех остальных (уровень 5%, поправка Бонферрони).</li>\n";
      }
      if (at_grid_end(slice.points, best->point)) {
        out << "<li class=\"warn\" id=\"grid-end-" << o.name << "\">Внимание: " << esc(best_words(o))
            << " — на краю сетки периодичностей; наилучшее значение может лежать за пределами диапазона NN..DS.</li>\n";
      }
    }
  }
  write_tradeoff_items(out, result);
  const std::vector<std::string> missing = missing_lines(result);
  if (!missing.empty()) {
    // Keeps the list short: with 15 points missing, 12 are listed and the last item says that 3
    // more remain.
    constexpr std::size_t kShown = 12;
    out << "<li id=\"missing\">" << sentence(std::string(kNotEstimated))
        << " (показатель не определён по полученным исходам):<ul>\n";
    for (std::size_t k = 0; k < missing.size() && k < kShown; ++k) out << "<li>" << esc(missing[k]) << "</li>\n";
    if (missing.size() > kShown) out << "<li>… и ещё точек: " << missing.size() - kShown << "</li>\n";
    out << "</ul></li>\n";
  }
  out << "</ul>\n";

  if (result.vary) {
    // The best point of each value, with the points that may be best.
    bool any_end = false;
    out << "<table class=\"by-value\" id=\"by-value\">\n<thead><tr><th rowspan=\"2\">" << esc(result.vary->name)
        << "</th>";
    // Each criterion spans three columns, and the second heading row and the body must give three
    // cells for it. The first heading cell spans both rows.
    for (const Optimised& o : kOptimised) out << "<th colspan=\"3\">" << esc(best_words(o)) << "</th>";
    out << "</tr>\n<tr>";
    for (std::size_t k = 0; k < std::size(kOptimised); ++k) {
      out << "<th>периодичность</th><th>значение (95%)</th><th>могут быть наилучшими</th>";
    }
    out << "</tr></thead>\n<tbody>\n";
    for (std::size_t s = 0; s < result.slices.size(); ++s) {
      const SliceResult& slice = result.slices[s];
      out << "<tr><td>" << esc(vary_value_text(*result.vary, s)) << "</td>";
      for (const Optimised& o : kOptimised) {
        const ShownIndicator& ind = shown_indicator(o.name);
        const std::size_t i = slice.*o.best_point;
        // The index is tested first, as a slice without a best point holds one past the end and
        // must not be used to read a value. One cell across three columns keeps the row in line.
        if (i >= slice.points.size() || !std::isfinite(slice.points[i].value.*ind.member)) {
          out << "<td colspan=\"3\">" << kNotEstimated << "</td>";
          continue;
        }
        out << "<td>" << periodicity_text(slice, slice.points[i].value.HT);
        if (at_grid_end(slice.points, i)) {
          out << " <span class=\"warn\">край сетки</span>";
          any_end = true;
        }
        // The set is that of this value alone: points are compared with the best of their own
        // slice, not with the best pair of the study.
        out << "</td><td>" << esc(value_with_interval(slice.points[i], ind)) << "</td><td>"
            << esc(runs_text(slice, maybe_best_runs(slice, o.comparison))) << "</td>";
      }
      out << "</tr>\n";
    }
    out << "</tbody>\n</table>\n";
    out << "<p>«Могут быть наилучшими» — точки, отличие которых от наилучшей точки того же значения "
        << esc(result.vary->name) << " незначимо (уровень 5%, поправка Бонферрони).";
    if (any_end) {
      out << " <span class=\"warn\">«Край сетки»: наилучшее значение может лежать за пределами диапазона "
             "NN..DS.</span>";
    }
    out << "</p>\n";
  }
  out << "</section>\n";
}

// Over a second entry the figures are drawn by two calls of write_plot_svg, one for each part;
// otherwise one call draws the whole plot. Both branches leave the last figure open, and the
// caption below closes it.
void write_plots(std::ostream& out, const StudyResult& result) {
  out << "<section id=\"plots\">\n<h2>Графики</h2>\n";
  // Over a second entry the heatmaps and the panels are two figures, so
  // that on paper each takes a page at most and neither leaves one empty.
  if (result.vary && !result.slices.empty()) {
    out << "<figure id=\"heatmaps\">\n";
    write_plot_svg(out, result, PlotPart::heatmaps);
    out << "<figcaption>KTI1 и TREL по всем парам (периодичность, " << esc(result.vary->name)
        << "); кольцо — наилучшая пара, рамки — точки, которые могут быть наилучшими при том же "
           "значении.</figcaption>\n"
           "</figure>\n<figure id=\"panels\">\n";
    write_plot_svg(out, result, PlotPart::panels);
  } else {
    out << "<figure id=\"panels\">\n";
    write_plot_svg(out, result);
  }
  out << "<figcaption>Полосы — 95% доверительные интервалы; кольцо — наилучшая точка; зелёным — точки, которые могут "
         "быть наилучшими.";
  if (result.vary) out << " Показатели при значении с наилучшим KTI1.";
  if (result.optimize) out << " Оранжевым — найденный оптимум и его 95% интервал.";
  if (result.vary) {
    out << " Сверху — KTI1 и TREL по всем парам (периодичность, " << esc(result.vary->name)
        << "); снизу — показатели при значении с наилучшим KTI1.";
  }
  out << "</figcaption>\n</figure>\n</section>\n";
}

// Writes one table of a slice, a row for each point and a column for each given indicator. HT has
// a fixed column of its own and needs no interval. The id goes out unescaped and must be unique on
// the page.
void write_point_table(std::ostream& out, const SliceResult& slice, std::string_view caption,
                       const std::vector<ShownIndicator>& columns, std::string_view id) {
  out << "<div class=\"wide\"><table class=\"points\" id=\"" << id << "\">\n<caption>" << esc(caption)
      << "</caption>\n<thead><tr>"
      << "<th>точка</th><th>HT<span class=\"label\">" << esc(label_of(shown_indicator("HT"))) << "</span></th>";
  for (const ShownIndicator& ind : columns) {
    out << "<th data-name=\"" << ind.name << "\">" << esc(ind.name) << "<span class=\"label\">" << esc(label_of(ind))
        << "</span></th>";
  }
  out << "</tr></thead>\n<tbody>\n";
  for (std::size_t i = 0; i < slice.points.size(); ++i) {
    const PointEstimate& p = slice.points[i];
    out << "<tr><td>" << p.point << "</td><td>" << periodicity_text(slice, p.value.HT) << "</td>";
    for (const ShownIndicator& ind : columns) {
      std::string cls;
      const bool finite = std::isfinite(p.value.*ind.member);
      // A value that is not finite is greyed and is never coloured as best, whatever the flags
      // say.
      if (!finite) {
        cls = "missing";
      } else {
        for (const Optimised& o : kOptimised) {
          // Colours appear only in the columns of the criteria, so a best point is marked under
          // KTI1 or TREL and not across its row.
          if (o.name != ind.name) continue;
          // The best point is tested first: it may be flagged as possibly best as well and must
          // keep the stronger colour.
          if (i == slice.*o.best_point) {
            cls = "best";
          } else if (comparison_of(slice, i, o.comparison).maybe_best) {
            cls = "maybe";
          }
        }
      }
      // The decimals are chosen for each cell from its own point, so two rows of a column may show
      // different numbers of digits.
      const int decimals = figure_decimals(p, ind);
      out << "<td" << (cls.empty() ? std::string() : " class=\"" + cls + "\"") << '>'
          << value_text(p.value.*ind.member, decimals);
      // The interval is shown only when the value and both ends are finite. The wbr tag lets a
      // narrow cell break between the two ends.
      if (finite && std::isfinite(p.lo.*ind.member) && std::isfinite(p.hi.*ind.member)) {
        out << "<span class=\"ci\">" << value_text(p.lo.*ind.member, decimals) << "…<wbr>"
            << value_text(p.hi.*ind.member, decimals) << "</span>";
      }
      out << "</td>";
    }
    out << "</tr>\n";
  }
  out << "</tbody>\n</table></div>\n";
}

void write_points(std::ostream& out, const StudyResult& result) {
  out << "<section id=\"points\">\n<h2>Все точки</h2>\n";
  out << "<p>В ячейке — оценка и под ней 95% доверительный интервал. <span class=\"swatch\" "
         "style=\"background:#ffe08a\">"
         "</span> наилучшая точка по KTI1 или TREL; <span class=\"swatch\" style=\"background:#e3f4e6\"></span> "
         "могут быть наилучшими; «"
      << kNotEstimated << "» — показатель не определён.</p>\n";
  // The indicators are split into two tables, results and labour, so that each stays narrow enough
  // to read.
  const std::vector<ShownIndicator> results(kResultRows.begin(), kResultRows.end());
  const std::vector<ShownIndicator> labour(kLabourRows.begin(), kLabourRows.end());
  for (std::size_t s = 0; s < result.slices.size(); ++s) {
    const SliceResult& slice = result.slices[s];
    // Stays empty without a second entry, so the captions then carry no value.
    std::string suffix;
    if (result.vary) {
      const std::string heading = slice_text(*result.vary, s);
      out << "<h3>" << esc(heading) << "</h3>\n";
      suffix = " — " + heading;
    }
    const std::string n = std::to_string(s + 1);
    write_point_table(out, slice, "Показатели" + suffix, results, "results-" + n);
    write_point_table(out, slice, "Трудоёмкость" + suffix, labour, "labour-" + n);
  }
  out << "</section>\n";
}

/// With the item's mean life: every point's periodicity and times in hours,
/// each with its 95% interval, a table per slice.
void write_hours(std::ostream& out, const StudyResult& result) {
  if (!result.mean_life) return;
  // The figures below are multiples of the mean life, so one factor turns them into hours: at a
  // mean life of 1000 h a periodicity of 0.2 reads as 200 h.
  const double H = *result.mean_life;
  // The names are looked up with shown_indicator and also serve as column headings, so they must
  // match the shared list.
  static constexpr std::string_view kTimes[] = {"TBB", "TOT", "TRE", "CIKL"};
  out << "<section id=\"hours\">\n<h2>В часах</h2>\n<p>Периодичность и времена при среднем ресурсе изделия "
      << esc(general_text(H)) << " ч.</p>\n";
  for (std::size_t s = 0; s < result.slices.size(); ++s) {
    const SliceResult& slice = result.slices[s];
    if (result.vary) out << "<h3>" << esc(slice_text(*result.vary, s)) << "</h3>\n";
    out << "<div class=\"wide\"><table class=\"points\" id=\"hours-" << s + 1
        << "\">\n<thead><tr><th>точка</th><th>HT</th><th data-name=\"HT\">HT, ч</th>";
    for (const std::string_view name : kTimes) {
      out << "<th data-name=\"" << name << "\">" << name << ", ч<span class=\"label\">"
          << esc(label_of(shown_indicator(name))) << "</span></th>";
    }
    out << "</tr></thead>\n<tbody>\n";
    for (const PointEstimate& p : slice.points) {
      out << "<tr><td>" << p.point << "</td><td>" << value_text(p.value.HT, kHtRow.decimals) << "</td><td>"
          << value_text(p.value.HT * H, hours_decimals(kHtRow.decimals, H)) << "</td>";
      for (const std::string_view name : kTimes) {
        const ShownIndicator& ind = shown_indicator(name);
        // The decimals are worked out from the indicator and the mean life, not from the interval,
        // so a column keeps the same number in all its rows.
        const int decimals = hours_decimals(ind.decimals, H);
        const double value = p.value.*ind.member;
        out << "<td" << (std::isfinite(value) ? "" : " class=\"missing\"") << '>' << value_text(value * H, decimals);
        // Both ends are multiplied by the same factor as the value, so the interval keeps its
        // relative width.
        if (std::isfinite(value) && std::isfinite(p.lo.*ind.member) && std::isfinite(p.hi.*ind.member)) {
          out << "<span class=\"ci\">" << value_text(p.lo.*ind.member * H, decimals) << "…"
              << value_text(p.hi.*ind.member * H, decimals) << "</span>";
        }
        out << "</td>";
      }
      out << "</tr>\n";
    }
    out << "</tbody>\n</table></div>\n";
  }
  out << "</section>\n";
}

/// The words of a command line as written, quotes kept: blanks outside
/// single quotes part them, a backslash keeps the next character.
std::vector<std::string> raw_words(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, any = false;
  for (std::size_t k = 0; k < line.size(); ++k) {
    const char c = line[k];
    if (!quoted && c == ' ') {
      // A run of several blanks ends a word once and adds no empty ones. A pair of quotes with
      // nothing between them is still a word, as the quotes themselves are kept.
      if (any) words.push_back(word);
      word.clear();
      any = false;
      continue;
    }
    word += c;
    any = true;
    if (c == '\'') quoted = !quoted;
    // Takes the next character along at once, so an escaped blank does not end the word and an
    // escaped quote does not open a quoted part. Inside single quotes a backslash is an ordinary
    // character.
    if (!quoted && c == '\\' && k + 1 < line.size()) word += line[++k];
  }
  if (any) words.push_back(word);
  return words;
}

/// The command that gives the result shown, to the last digit: the run's
/// own, and after an interrupt the same with --replications set to the
/// count completed (and without --precision: the rounds it would run are
/// in that count already).
std::string reproducing_command(const StudyResult& result) {
  if (!result.interrupted) return result.command_line;
  const std::vector<std::string> words = raw_words(result.command_line);
  if (words.empty()) return result.command_line;
  // The new count goes right after the program's name, ahead of the words that are copied.
  std::string line = words.front() + " --replications " + count_text(result.replications);
  bool options = true;
  for (std::size_t k = 1; k < words.size(); ++k) {
    const std::string& word = words[k];
    // From this word on nothing is an option, so a later word that looks like --precision is
    // copied. The marker itself is copied as well.
    if (options && word == "--") options = false;
    if (options && (word == "--replications" || word == "--precision")) {
      // The value is a word of its own here; left in place it would be read as a stray argument.
      // With 4096 done, "cbmsim-batch --replications 8000 --precision=0.01 x" becomes
      // "cbmsim-batch --replications 4096 x".
      ++k;  // and its value
      continue;
    }
    // In this form the value is part of the word, so dropping one word is enough.
    if (options && (word.starts_with("--replications=") || word.starts_with("--precision="))) continue;
    line += " " + word;
  }
  return line;
}

// The fixed text stops at the word for "command", so that the note on an interrupt can be added
// before the colon that leads to the command itself.
void write_method(std::ostream& out, const StudyResult& result) {
  out << "<section id=\"method\">\n<h2>Метод</h2>\n<p>Каждая точка сетки периодичностей рассчитана по "
      << result.replications
      << " повторениям жизненного цикла изделия. Повторение с номером r во всех точках берёт случайные числа из "
         "одного и того же потока, заданного зерном (общие случайные числа): кривые по периодичности гладкие, а "
         "разности между точками оцениваются точнее, чем сами показатели. 95% доверительные интервалы строятся по "
         "событиям, на которых основан показатель: для вероятности отказа — интервал Уилсона (при 1–3 отказах — с "
         "пуассоновской границей), для средних по всем повторениям, по отказам и по плановым ТО — интервалы "
         "Стьюдента; интервал показателя, составленного из нескольких таких частей, собран из интервалов частей с "
         "учётом их корреляции (MOVER). Показатель, не определённый по полученным исходам, и интервал по менее чем "
         "двум событиям не оцениваются. Разность с наилучшей точкой оценивается по парам повторений с одними и "
         "теми же потоками; точки, отличие которых от наилучшей незначимо на уровне 5% с поправкой Бонферрони на "
         "число остальных точек, названы «могут быть наилучшими». Тот же результат, до последнего знака, даёт "
         "команда";
  if (result.interrupted) out << " (с числом выполненных повторений: прогон был прерван)";
  out << ":</p>\n";
  // The command is escaped because it may contain quotes or angle brackets; the style keeps its
  // blanks and wraps long lines.
  out << "<pre class=\"command\" id=\"command\">" << esc(reproducing_command(result)) << "</pre>\n";
  if (result.optimize) write_search_method(out);
  out << "</section>\n";
}

}  // namespace

// write_head has to run first and the closing tags last, as the head opens the body that the
// sections fill. The sections between them do not depend on one another; write_hours adds nothing
// without a mean life.
void write_report(std::ostream& out, const StudyResult& result, std::string_view date) {
  // What was found first, then its pictures; what it was found from, and
  // every figure, after them.
  write_head(out, result, date);
  write_conclusions(out, result);
  write_plots(out, result);
  write_study(out, result);
  write_points(out, result);
  write_hours(out, result);
  write_method(out, result);
  out << "</body>\n</html>\n";
}

}  // namespace cbmsim
