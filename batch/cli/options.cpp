#include "batch/cli/options.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <iterator>
#include <span>
#include <type_traits>
#include <variant>

#include "batch/cli/messages.hpp"
#include "batch/cli/periodicities.hpp"
#include "batch/cli/template.hpp"
#include "batch/cli/vary.hpp"
#include "batch/stats/tradeoff.hpp"
#include "console/console.hpp"
#include "console/number_text.hpp"
#include "console/shown_text.hpp"
#include "report/report.hpp"

namespace cbmsim {

namespace {

constexpr std::uint64_t kMaxSeed = UINT64_MAX;
constexpr std::uint64_t kMaxReplications = 1000000000;
constexpr int kMinPoints = 2;
constexpr int kMaxPoints = 1000;
constexpr int kMaxThreads = 1024;
/// The item's mean life in hours: below 10^7 (over a thousand years), so
/// that the hours of every accepted periodicity stay in the table's columns.
constexpr double kMaxMeanLife = 1e7;

/// How an option's value is read.
enum class ValueKind {
  flag,            ///< no value
  count,           ///< an unsigned decimal within [low, high]
  optional_count,  ///< a count that may be left out (then low); only a next argument of digits is its value
  real,            ///< a real of the dialog's grammar within (real_low, real_high)
  choice,          ///< one of the names of `choices`
  path,            ///< a file name, not empty
  vary,            ///< NAME=FROM:TO:COUNT
  bound,           ///< NAME<=V or NAME>=V, an indicator's code; may be given again, each one kept
  list,            ///< reals of the dialog's grammar separated by commas
  figure,          ///< KTI1 or TREL, the figure a search optimises
};

/// Where an option's value goes.
using Target = std::variant<bool Options::*, int Options::*, std::optional<std::uint64_t> Options::*,
                            std::optional<double> Options::*, std::string Options::*, Format Options::*,
                            std::vector<std::string> Options::*, std::vector<double> Options::*,
                            std::optional<OptimumOf> Options::*>;

struct Choice {
  std::string_view name;
  Format format;
};

constexpr Choice kFormats[] = {
    {"table", Format::table}, {"csv", Format::csv}, {"json", Format::json}, {"summary", Format::summary}};

/// The indicators a search may optimise, as --optimize names them.
struct OptimumChoice {
  std::string_view name;
  OptimumOf indicator;
};
constexpr OptimumChoice kOptimumChoices[] = {{"KTI1", OptimumOf::KTI1}, {"TREL", OptimumOf::TREL}};

/// One option: its name, its value and where the value goes, and its line
/// of the help. The parser, the messages and the help are all made from the
/// table below, so a range is written once, as a constant.
struct OptionInfo {
  std::string_view name;
  std::string_view value_name = {};  ///< shown after the name in the help; empty for a flag
  std::string_view short_name = {};  ///< "-h", or empty
  std::string_view extension = {};   ///< path: what the file's name ends in
  ValueKind kind;
  Target target;
  std::uint64_t low = 0, high = 0;     ///< count: both ends allowed
  double real_low = 0, real_high = 0;  ///< real: both ends excluded
  std::span<const Choice> choices = {};
  std::string_view help;  ///< "{}" stands for the allowed values
  /// Whether --help lists it. The help is held to a terminal of 25 lines,
  /// and these options' lines are written but have no room there yet.
  bool in_help = true;
};

constexpr OptionInfo kOptions[] = {
    {.name = "--seed",
     .value_name = "N",
     .kind = ValueKind::count,
     .target = &Options::seed,
     .low = 0,
     .high = kMaxSeed,
     .help = "зерно {} (без него — от часов)"},
    {.name = "--replications",
     .value_name = "N",
     .kind = ValueKind::count,
     .target = &Options::replications,
     .low = 1,
     .high = kMaxReplications,
     .help = "повторений в точке, {} (вместо MM)"},
    {.name = "--points",
     .value_name = "N",
     .kind = ValueKind::count,
     .target = &Options::points,
     .low = kMinPoints,
     .high = kMaxPoints,
     .help = "точек от NN до DS, {} (по умолчанию 6)"},
    {.name = "--threads",
     .value_name = "N",
     .kind = ValueKind::count,
     .target = &Options::threads,
     .low = 1,
     .high = kMaxThreads,
     .help = "потоков, {} (по умолчанию все аппаратные)"},
    {.name = "--format",
     .value_name = "ФОРМАТ",
     .kind = ValueKind::choice,
     .target = &Options::format,
     .choices = kFormats,
     .help = "{} (по умолчанию первый)"},
    {.name = "--template",
     .value_name = "[VV]",
     .kind = ValueKind::optional_count,
     .target = &Options::study_template,
     .low = kFirstVariant,
     .high = kLastVariant,
     .help = "файл исследования варианта VV, {} (без VV — 1)"},
    {.name = "--plot",
     .value_name = "ФАЙЛ.svg",
     .extension = ".svg",
     .kind = ValueKind::path,
     .target = &Options::plot,
     .help = "рисунки показателей с 95% полосами"},
    {.name = "--precision",
     .value_name = "R",
     .kind = ValueKind::real,
     .target = &Options::precision,
     .real_low = 0,
     .real_high = 1,
     .help = "до полуширины 95% не более R·значения, {}"},
    // Not yet in --help, which is a whole terminal page already.
    {.name = "--optimize",
     .value_name = "KTI1|TREL",
     .kind = ValueKind::figure,
     .target = &Options::optimize,
     .help = "оптимум с 95% (--optimize-precision R, --fixed-range)"},
    {.name = "--optimize-precision",
     .value_name = "R",
     .kind = ValueKind::real,
     .target = &Options::optimize_precision,
     .real_low = 0,
     .real_high = 1,
     .help = "до полуширины 95% не более R·оптимума, {}",
     .in_help = false},
    {.name = "--fixed-range",
     .kind = ValueKind::flag,
     .target = &Options::fixed_range,
     .help = "искать оптимум только внутри NN..DS",
     .in_help = false},
    {.name = "--vary",
     .value_name = "ИМЯ=ОТ:ДО:N",
     .kind = ValueKind::vary,
     .target = &Options::vary,
     .help = "вторая запись: N значений от ОТ до ДО"},
    {.name = "--subject-to",
     .value_name = "ИМЯ<=V",
     .kind = ValueKind::bound,
     .target = &Options::subject_to,
     .help = "наилучшая точка среди тех, где ИМЯ<=V (>=V) с 95%"},
    {.name = "--mean-life",
     .value_name = "Ч",
     .kind = ValueKind::real,
     .target = &Options::mean_life,
     .real_low = 0,
     .real_high = kMaxMeanLife,
     .help = "средний ресурс изделия в часах: времена и в часах"},
    {.name = "--periodicities",
     .value_name = "HT,HT",
     .kind = ValueKind::list,
     .target = &Options::periodicities,
     .help = "периодичности вместо NN..DS (-hours Ч,Ч: в часах)"},
    {.name = "--periodicities-hours",
     .value_name = "СПИСОК",
     .kind = ValueKind::list,
     .target = &Options::periodicities_hours,
     .help = "они же в часах (с --mean-life); в справке вместе с --periodicities",
     .in_help = false},
    {.name = "--report",
     .value_name = "ФАЙЛ.html",
     .extension = ".html",
     .kind = ValueKind::path,
     .target = &Options::report,
     .help = "отчет с таблицами и рисунками"},
    {.name = "--xlsx",
     .value_name = "ФАЙЛ.xlsx",
     .extension = ".xlsx",
     .kind = ValueKind::path,
     .target = &Options::xlsx,
     .help = "рабочая книга с результатами"},
    {.name = "--progress",
     .kind = ValueKind::flag,
     .target = &Options::progress,
     .help = "ход расчета на стандартной ошибке"},
    {.name = "--quiet", .kind = ValueKind::flag, .target = &Options::quiet, .help = "без сводки на стандартной ошибке"},
    {.name = "--help", .short_name = "-h", .kind = ValueKind::flag, .target = &Options::help, .help = "эта справка"},
    {.name = "--version", .kind = ValueKind::flag, .target = &Options::version, .help = "версия"},
};

constexpr std::size_t kOptionCount = std::size(kOptions);

/// The help's column of option texts.
constexpr std::size_t kHelpColumn = 22;

const char kHelpHead[] = "Файл: ИМЯ = значение, # — комментарий; \"-\" — стандартный ввод. Параметры:\n";

const char kHelpTail[] =
    "Коды: 0 готово; 1 не удалось записать или досчитать; 2 ошибка в параметрах,\n"
    "файле или пути вывода; 130/143/138/129 остановлен по INT/TERM/USR1/HUP,\n"
    "записано сделанное; 131 QUIT или второй сигнал: не записано ничего. README.md\n";

/// An end of a range as people write it: a whole number in its digits
/// (10000000, not 1e+07), any other the shortest way.
std::string bound_text(double value) {
  if (value == std::floor(value) && std::fabs(value) < 1e15) return std::to_string(static_cast<long long>(value));
  return shortest(value);
}

/// The values an option allows, as its help and its messages say them.
std::string allowed(const OptionInfo& option) {
  switch (option.kind) {
    case ValueKind::count:
    case ValueKind::optional_count: return "от " + std::to_string(option.low) + " до " + std::to_string(option.high);
    case ValueKind::real: return "больше " + bound_text(option.real_low) + " и меньше " + bound_text(option.real_high);
    case ValueKind::choice: {
      std::string text;
      for (std::size_t i = 0; i < option.choices.size(); ++i) {
        if (i > 0) text += i + 1 == option.choices.size() ? " или " : ", ";
        text += option.choices[i].name;
      }
      return text;
    }
    case ValueKind::vary: return std::string(option.value_name) + " (AP=0.5:0.9:5)";
    case ValueKind::bound: return "ИМЯ<=V или ИМЯ>=V, ИМЯ — код показателя, V — число (TREL<=9)";
    case ValueKind::list:
      return "список от 1 до " + std::to_string(kMaxListed) + " чисел через запятую без пробелов (0.05,0.1,0.2)";
    case ValueKind::figure: return "KTI1 или TREL";
    case ValueKind::flag:
    case ValueKind::path: break;
  }
  return {};
}

/// What a faulty value of the option should have been.
std::string expected(const OptionInfo& option) {
  switch (option.kind) {
    case ValueKind::count:
    case ValueKind::optional_count: return "ожидается целое число " + allowed(option);
    case ValueKind::real: return "ожидается число " + allowed(option);
    default: return "ожидается " + allowed(option);
  }
}

/// Whether a file name ends in the extension, in any letter case.
bool ends_with_extension(std::string_view path, std::string_view extension) {
  if (path.size() < extension.size()) return false;
  const std::string_view tail = path.substr(path.size() - extension.size());
  return std::equal(tail.begin(), tail.end(), extension.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

/// The edit distance of two names (insertions, deletions, substitutions).
std::size_t distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

/// The option a mistyped name most likely meant: the nearest by edit
/// distance, within two edits, or the only one it begins.
const OptionInfo* meant(std::string_view name) {
  const OptionInfo* best = nullptr;
  std::size_t best_distance = 3;
  int prefixed = 0;
  const OptionInfo* prefix_of = nullptr;
  for (const OptionInfo& option : kOptions) {
    const std::size_t d = distance(name, option.name);
    if (d < best_distance) {
      best = &option;
      best_distance = d;
    }
    if (name.size() > 2 && option.name.substr(0, name.size()) == name) {
      ++prefixed;
      prefix_of = &option;
    }
  }
  return best != nullptr ? best : prefixed == 1 ? prefix_of : nullptr;
}

/// Reads the value of a value option into its target; the fault, if any.
std::optional<std::string> read_value(const OptionInfo& option, std::string_view value, Options& options) {
  const std::string refused = std::string(option.name) + ": " + quoted(value) + " — " + expected(option);
  switch (option.kind) {
    case ValueKind::count:
    case ValueKind::optional_count: {
      const auto count = parse_count(value, option.low, option.high);
      if (!count) return refused;
      std::visit(
          [&](auto member) {
            using Field = std::remove_reference_t<decltype(options.*member)>;
            if constexpr (std::is_same_v<Field, int>) options.*member = static_cast<int>(*count);
            else if constexpr (std::is_same_v<Field, std::optional<std::uint64_t>>) options.*member = *count;
          },
          option.target);
      return std::nullopt;
    }
    case ValueKind::real: {
      double real = 0;
      if (parse_real(value, real) != ReadStatus::ok || !(real > option.real_low && real < option.real_high)) {
        return refused;
      }
      options.*std::get<std::optional<double> Options::*>(option.target) = real;
      return std::nullopt;
    }
    case ValueKind::choice:
      for (const Choice& choice : option.choices) {
        if (value == choice.name) {
          options.*std::get<Format Options::*>(option.target) = choice.format;
          return std::nullopt;
        }
      }
      return refused;
    case ValueKind::path:
      if (value.empty()) return std::string(option.name) + ": пустое имя файла";
      if (!option.extension.empty() && !ends_with_extension(value, option.extension)) {
        return std::string(option.name) + ": " + quoted(value) + " — имя файла должно оканчиваться на " +
               std::string(option.extension) + " (этот параметр пишет только такой файл)";
      }
      options.*std::get<std::string Options::*>(option.target) = value;
      return std::nullopt;
    case ValueKind::vary:
      if (!vary_shaped(value)) return refused;
      options.*std::get<std::string Options::*>(option.target) = value;
      return std::nullopt;
    case ValueKind::bound: {
      if (!parse_constraint(value)) {
        // A name that is no indicator's, in a text of the right shape, is
        // named with the codes allowed.
        const std::size_t at = std::min(value.find("<="), value.find(">="));
        const std::string_view name = value.substr(0, at);
        double bound = 0;
        if (at != std::string_view::npos && at > 0 && parse_real(value.substr(at + 2), bound) == ReadStatus::ok) {
          std::string codes;
          for (const IndicatorInfo& info : kIndicators) codes += (codes.empty() ? "" : ", ") + std::string(info.name);
          return std::string(option.name) + ": " + quoted(name) + " — неизвестный показатель; допускаются " + codes;
        }
        return refused;
      }
      (options.*std::get<std::vector<std::string> Options::*>(option.target)).emplace_back(value);
      return std::nullopt;
    }
    case ValueKind::list: {
      std::optional<std::vector<double>> values = parse_periodicities(value);
      if (!values) return refused;
      options.*std::get<std::vector<double> Options::*>(option.target) = std::move(*values);
      return std::nullopt;
    }
    case ValueKind::figure:
      for (const OptimumChoice& choice : kOptimumChoices) {
        if (value == choice.name) {
          options.*std::get<std::optional<OptimumOf> Options::*>(option.target) = choice.indicator;
          return std::nullopt;
        }
      }
      return refused;
    case ValueKind::flag: break;
  }
  return std::nullopt;
}

/// Options that exclude or need one another: the first fault, if any. `given`
/// tells whether the option of that name was given.
template <typename Given>
std::optional<std::string> combination_fault(const Options& options, Given given) {
  if (given("--periodicities") && given("--periodicities-hours")) {
    return "--periodicities-hours: вместе с --periodicities не допускается: список задается один раз";
  }
  for (const char* list : {"--periodicities", "--periodicities-hours"}) {
    if (given(list) && given("--points")) {
      return std::string(list) + ": вместе с --points не допускается: точки — значения списка";
    }
  }
  if (given("--periodicities-hours") && !options.mean_life) {
    return "--periodicities-hours: нужен --mean-life, средний ресурс изделия в часах";
  }
  return std::nullopt;
}

/// Whether the value option of that name was given.
bool given(std::string_view name, const std::array<bool, kOptionCount>& seen) {
  for (std::size_t i = 0; i < kOptionCount; ++i) {
    if (kOptions[i].name == name) return seen[i];
  }
  return false;
}

/// A search chooses its own points and its own count: --precision and
/// --points do not go with it, and its own options go with nothing else.
std::optional<std::string> search_conflict(const Options& options, const std::array<bool, kOptionCount>& seen) {
  if (options.optimize) {
    if (given("--precision", seen)) {
      return std::string("--precision не сочетается с --optimize: точность оптимума задает --optimize-precision");
    }
    if (given("--points", seen)) {
      return std::string("--points не сочетается с --optimize: точки поиска выбираются по раундам");
    }
    return std::nullopt;
  }
  if (options.optimize_precision) return std::string("--optimize-precision задается только вместе с --optimize");
  if (options.fixed_range) return std::string("--fixed-range задается только вместе с --optimize");
  return std::nullopt;
}

}  // namespace

/// A whole token as an unsigned decimal number within [low, high].
std::optional<std::uint64_t> parse_count(std::string_view token, std::uint64_t low, std::uint64_t high) {
  if (token.empty() || token.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  std::uint64_t value = 0;
  const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
  if (result.ec != std::errc() || result.ptr != token.data() + token.size()) return std::nullopt;
  if (value < low || value > high) return std::nullopt;
  return value;
}

std::string usage() { return "использование: cbmsim-batch [ПАРАМЕТРЫ] ФАЙЛ_ИССЛЕДОВАНИЯ|-   (--help: справка)"; }

std::string help_text() {
  std::string text = usage() + "\n" + kHelpHead;
  for (const OptionInfo& option : kOptions) {
    if (!option.in_help) continue;
    std::string line =
        "  " + (option.short_name.empty() ? "" : std::string(option.short_name) + ", ") + std::string(option.name);
    if (!option.value_name.empty()) line += " " + std::string(option.value_name);
    line.append(kHelpColumn > text_columns(line) ? kHelpColumn - text_columns(line) : 1, ' ');
    std::string help(option.help);
    if (const std::size_t at = help.find("{}"); at != std::string::npos) help.replace(at, 2, allowed(option));
    text += line + help + "\n";
  }
  return text + kHelpTail;
}

Options parse_options(const std::vector<std::string>& args, std::vector<std::string>& faults) {
  Options options;
  std::array<bool, kOptionCount> seen{};
  bool seen_study = false, only_files = false;

  // The first fault ends the reading: what follows a mistake is read
  // against the wrong option and would only mislead.
  for (std::size_t i = 0; i < args.size() && faults.empty(); ++i) {
    const std::string_view arg = args[i];
    const bool is_option = !only_files && arg.size() > 1 && arg[0] == '-';
    if (!is_option) {
      if (seen_study) {
        faults.push_back(
            fault(quoted(arg) + " — лишний аргумент: файл исследования уже указан (" + quoted(options.study) + ")"));
      } else {
        options.study = arg;
        seen_study = true;
      }
      continue;
    }
    if (arg == "--") {
      only_files = true;
      continue;
    }

    // "--name value" or "--name=value".
    std::string_view name = arg;
    std::optional<std::string_view> value;
    if (const std::size_t equals = arg.find('='); equals != std::string_view::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
    }
    const auto option = std::find_if(std::begin(kOptions), std::end(kOptions), [name](const OptionInfo& s) {
      return s.name == name || (!s.short_name.empty() && s.short_name == name);
    });
    if (option == std::end(kOptions)) {
      const OptionInfo* guess = meant(name);
      faults.push_back(fault(quoted(arg) + " — неизвестный параметр" +
                             (guess != nullptr ? "; возможно, имелось в виду " + std::string(guess->name) : "")));
      continue;
    }
    if (option->kind == ValueKind::flag) {
      // A flag says the same however often it is given.
      if (value) faults.push_back(fault(std::string(name) + ": значение не допускается"));
      else options.*std::get<bool Options::*>(option->target) = true;
      continue;
    }
    // A value that may be left out is the next argument only when that is digits.
    const std::string lowest = std::to_string(option->low);
    if (option->kind == ValueKind::optional_count && !value) {
      const bool digits = i + 1 < args.size() && !args[i + 1].empty() &&
                          args[i + 1].find_first_not_of("0123456789") == std::string::npos;
      value = digits ? std::string_view(args[++i]) : std::string_view(lowest);
    }
    if (!value) {
      if (i + 1 >= args.size()) {
        faults.push_back(fault(std::string(name) + ": нет значения"));
        continue;
      }
      value = args[++i];
    }
    bool& seen_it = seen[static_cast<std::size_t>(option - std::begin(kOptions))];
    if (seen_it && option->kind != ValueKind::bound) {
      faults.push_back(fault(std::string(name) + ": параметр задан второй раз"));
      continue;
    }
    seen_it = true;
    if (std::optional<std::string> refused = read_value(*option, *value, options)) {
      faults.push_back(fault(*refused));
    }
  }
  const auto given = [&](std::string_view name) {
    for (std::size_t k = 0; k < kOptionCount; ++k) {
      if (kOptions[k].name == name) return seen[k];
    }
    return false;
  };
  if (faults.empty()) {
    if (std::optional<std::string> refused = combination_fault(options, given)) faults.push_back(fault(*refused));
  }
  if (faults.empty()) {
    if (const std::optional<std::string> conflict = search_conflict(options, seen)) faults.push_back(fault(*conflict));
  }
  if (faults.empty() && !seen_study && !options.help && !options.version && !options.study_template) {
    faults.push_back(fault("не указан файл исследования"));
  }
  return options;
}

}  // namespace cbmsim
