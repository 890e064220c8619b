#include "batch/cli/cli.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <span>
#include <thread>
#include <type_traits>
#include <variant>

#include "batch/cli/studyfile.hpp"
#include "batch/engine/cluster_runner.hpp"
#include "batch/engine/interrupt.hpp"
#include "batch/engine/progress.hpp"
#include "batch/outputs/best.hpp"
#include "batch/outputs/html.hpp"
#include "batch/outputs/plot.hpp"
#include "batch/outputs/words.hpp"
#include "batch/outputs/xlsx.hpp"
#include "batch/stats/intervals.hpp"
#include "batch_version.hpp"
#include "console/number_text.hpp"
#include "console/shown_text.hpp"
#include "report/report.hpp"
#include "simulation/simulation.hpp"

namespace cbmsim {

namespace {

constexpr std::string_view kProgram = "cbmsim-batch";

/// Width of a terminal line: the help and every option fault fit in it.
constexpr std::size_t kLineWidth = 80;

constexpr std::uint64_t kMaxSeed = UINT64_MAX;
constexpr std::uint64_t kMaxReplications = 1000000000;
constexpr int kMinPoints = 2;
constexpr int kMaxPoints = 1000;
constexpr int kMaxThreads = 1024;

/// How an option's value is read.
enum class ValueKind {
  flag,    ///< no value
  count,   ///< an unsigned decimal within [low, high]
  real,    ///< a real of the dialog's grammar within (real_low, real_high)
  choice,  ///< one of the names of `choices`
  path,    ///< a file name, not empty
  vary,    ///< NAME=FROM:TO:COUNT
};

/// Where an option's value goes.
using Target = std::variant<bool Options::*, int Options::*, std::optional<std::uint64_t> Options::*,
                            std::optional<double> Options::*, std::string Options::*, Format Options::*>;

struct Choice {
  std::string_view name;
  Format format;
};

constexpr Choice kFormats[] = {{"table", Format::table}, {"csv", Format::csv}, {"json", Format::json}};

/// One option: its name, its value and where the value goes, and its line
/// of the help. The parser, the messages and the help are all made from the
/// table below, so a range is written once, as a constant.
struct OptionInfo {
  std::string_view name;
  std::string_view value_name = {};  ///< shown after the name in the help; empty for a flag
  ValueKind kind;
  Target target;
  std::uint64_t low = 0, high = 0;     ///< count: both ends allowed
  double real_low = 0, real_high = 0;  ///< real: both ends excluded
  std::span<const Choice> choices = {};
  std::string_view help;  ///< "{}" stands for the allowed values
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
    {.name = "--plot",
     .value_name = "ФАЙЛ.svg",
     .kind = ValueKind::path,
     .target = &Options::plot,
     .help = "рисунки показателей с 95% полосами"},
    {.name = "--precision",
     .value_name = "R",
     .kind = ValueKind::real,
     .target = &Options::precision,
     .real_low = 0,
     .real_high = 1,
     .help = "повторять до полуширины интервала R, {}"},
    {.name = "--vary",
     .value_name = "ИМЯ=ОТ:ДО:N",
     .kind = ValueKind::vary,
     .target = &Options::vary,
     .help = "вторая запись: N значений от ОТ до ДО"},
    {.name = "--report",
     .value_name = "ФАЙЛ.html",
     .kind = ValueKind::path,
     .target = &Options::report,
     .help = "отчет с таблицами и рисунками"},
    {.name = "--xlsx",
     .value_name = "ФАЙЛ.xlsx",
     .kind = ValueKind::path,
     .target = &Options::xlsx,
     .help = "рабочая книга с результатами"},
    {.name = "--progress",
     .kind = ValueKind::flag,
     .target = &Options::progress,
     .help = "ход расчета на стандартной ошибке"},
    {.name = "--quiet", .kind = ValueKind::flag, .target = &Options::quiet, .help = "без сводки на стандартной ошибке"},
    {.name = "--help", .kind = ValueKind::flag, .target = &Options::help, .help = "эта справка"},
    {.name = "--version", .kind = ValueKind::flag, .target = &Options::version, .help = "версия"},
};

constexpr std::size_t kOptionCount = std::size(kOptions);

/// The help's column of option texts.
constexpr std::size_t kHelpColumn = 22;

const char kHelpHead[] =
    "Исследование ТО и Р по состоянию из файла: модель диалоговой программы\n"
    "с воспроизводимыми потоками, 95% интервалами и всеми ядрами процессора.\n"
    "Файл: ИМЯ = значение в строке, # — комментарий; \"-\" — стандартный ввод.\n";

const char kHelpTail[] =
    "Коды завершения: 0 — готово, 1 — не удалось записать результаты,\n"
    "2 — ошибка в параметрах, в файле исследования или в пути вывода.\n"
    "Подробнее: README.md, раздел cbmsim-batch.\n";

/// Columns taken by UTF-8 text: one per code point.
std::size_t columns(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

/// Where a line of at most `room` columns taken from the start of `text`
/// ends: the last blank within the room, else the first blank at all (npos:
/// none).
std::size_t break_at(std::string_view text, std::size_t room) {
  std::size_t cut = std::string_view::npos;
  std::size_t used = 0;  // columns before text[i]
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ' && i > 0) {
      if (used <= room || cut == std::string_view::npos) cut = i;
      if (used > room) break;
    }
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++used;
  }
  return cut;
}

/// The text broken at blanks into lines of at most kLineWidth columns, the
/// lines after the first indented by two blanks. A message "what — why"
/// that is too long is broken after its dash first, so that the reason
/// reads whole. A word longer than a line stays whole.
std::string wrapped(std::string_view text) {
  constexpr std::string_view kIndent = "  ";
  constexpr std::string_view kDash = " —";
  std::string result;
  std::string_view rest = text;
  for (bool first = true;; first = false) {
    const std::size_t room = kLineWidth - (first ? 0 : kIndent.size());
    if (!first) result += kIndent;
    if (columns(rest) <= room) return result += rest;
    std::size_t cut = std::string_view::npos;
    if (const std::size_t dash = rest.find(kDash); first && dash != std::string_view::npos &&
                                                   rest.substr(dash + kDash.size(), 1) == " " &&
                                                   columns(rest.substr(0, dash + kDash.size())) <= room) {
      cut = dash + kDash.size();
    } else {
      cut = break_at(rest, room);
    }
    if (cut == std::string_view::npos) return result += rest;
    result += rest.substr(0, cut);
    result += '\n';
    rest = rest.substr(cut + 1);
  }
}

std::string fault(std::string_view text) { return wrapped(std::string(kProgram) + ": " + std::string(text)); }


/// A whole token as an unsigned decimal number within [low, high].
std::optional<std::uint64_t> parse_count(std::string_view token, std::uint64_t low, std::uint64_t high) {
  if (token.empty() || token.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  std::uint64_t value = 0;
  const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
  if (result.ec != std::errc() || result.ptr != token.data() + token.size()) return std::nullopt;
  if (value < low || value > high) return std::nullopt;
  return value;
}

/// The values an option allows, as its help and its messages say them.
std::string allowed(const OptionInfo& option) {
  switch (option.kind) {
    case ValueKind::count: return "от " + std::to_string(option.low) + " до " + std::to_string(option.high);
    case ValueKind::real: return "больше " + shortest(option.real_low) + " и меньше " + shortest(option.real_high);
    case ValueKind::choice: {
      std::string text;
      for (std::size_t i = 0; i < option.choices.size(); ++i) {
        if (i > 0) text += i + 1 == option.choices.size() ? " или " : ", ";
        text += option.choices[i].name;
      }
      return text;
    }
    case ValueKind::vary: return std::string(option.value_name) + " (AP=0.5:0.9:5)";
    case ValueKind::flag:
    case ValueKind::path: break;
  }
  return {};
}

/// What a faulty value of the option should have been.
std::string expected(const OptionInfo& option) {
  switch (option.kind) {
    case ValueKind::count: return "ожидается целое число " + allowed(option);
    case ValueKind::real: return "ожидается число " + allowed(option);
    default: return "ожидается " + allowed(option);
  }
}

/// The shape NAME=FROM:TO:COUNT: a name, two reals of the dialog's grammar
/// and a count. What the name and the numbers mean is judged with the study.
bool vary_shaped(std::string_view text) {
  const std::size_t equals = text.find('=');
  if (equals == 0 || equals == std::string_view::npos) return false;
  const std::string_view name = text.substr(0, equals);
  for (const char c : name) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letter) return false;
  }
  std::string_view rest = text.substr(equals + 1);
  const std::size_t first = rest.find(':');
  if (first == std::string_view::npos) return false;
  const std::size_t second = rest.find(':', first + 1);
  if (second == std::string_view::npos) return false;
  double from = 0, to = 0;
  return parse_real(rest.substr(0, first), from) == ReadStatus::ok &&
         parse_real(rest.substr(first + 1, second - first - 1), to) == ReadStatus::ok &&
         parse_count(rest.substr(second + 1), 0, UINT64_MAX).has_value();
}

/// Reads the value of a value option into its target; the fault, if any.
std::optional<std::string> read_value(const OptionInfo& option, std::string_view value, Options& options) {
  const std::string refused = std::string(option.name) + ": " + quoted(value) + " — " + expected(option);
  switch (option.kind) {
    case ValueKind::count: {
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
      options.*std::get<std::string Options::*>(option.target) = value;
      return std::nullopt;
    case ValueKind::vary:
      if (!vary_shaped(value)) return refused;
      options.*std::get<std::string Options::*>(option.target) = value;
      return std::nullopt;
    case ValueKind::flag: break;
  }
  return std::nullopt;
}

}  // namespace

std::string usage() { return "использование: cbmsim-batch [ПАРАМЕТРЫ] ФАЙЛ_ИССЛЕДОВАНИЯ|-   (--help: справка)"; }

std::string help_text() {
  std::string text = usage() + "\n\n" + kHelpHead + "\nПараметры:\n";
  for (const OptionInfo& option : kOptions) {
    std::string line = "  " + std::string(option.name);
    if (!option.value_name.empty()) line += " " + std::string(option.value_name);
    line.append(kHelpColumn > columns(line) ? kHelpColumn - columns(line) : 1, ' ');
    std::string help(option.help);
    if (const std::size_t at = help.find("{}"); at != std::string::npos) help.replace(at, 2, allowed(option));
    text += line + help + "\n";
  }
  return text + "\n" + kHelpTail;
}

Options parse_options(const std::vector<std::string>& args, std::vector<std::string>& faults) {
  Options options;
  std::array<bool, kOptionCount> seen{};
  bool seen_study = false, only_files = false;

  for (std::size_t i = 0; i < args.size(); ++i) {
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
    const auto option =
        std::find_if(std::begin(kOptions), std::end(kOptions), [name](const OptionInfo& s) { return s.name == name; });
    if (option == std::end(kOptions)) {
      faults.push_back(fault(quoted(arg) + " — неизвестный параметр"));
      continue;
    }
    if (option->kind == ValueKind::flag) {
      // A flag says the same however often it is given.
      if (value) faults.push_back(fault(std::string(name) + ": значение не допускается"));
      else options.*std::get<bool Options::*>(option->target) = true;
      continue;
    }
    if (!value) {
      if (i + 1 >= args.size()) {
        faults.push_back(fault(std::string(name) + ": нет значения"));
        continue;
      }
      value = args[++i];
    }
    bool& seen_it = seen[static_cast<std::size_t>(option - std::begin(kOptions))];
    if (seen_it) {
      faults.push_back(fault(std::string(name) + ": параметр задан второй раз"));
      continue;
    }
    seen_it = true;
    if (std::optional<std::string> refused = read_value(*option, *value, options)) {
      faults.push_back(fault(*refused));
    }
  }
  if (!seen_study && !options.help && !options.version) faults.push_back(fault("не указан файл исследования"));
  return options;
}

namespace {

constexpr int kMinVaryCount = 2;
constexpr int kMaxVaryCount = 100;

/// Entries a study may be run over as its second entry: the real and
/// integer entries except the variant, the law, the count and the ends of
/// the periodicity grid, which shape the run itself.
bool may_vary(Entry entry) {
  switch (entry) {
    case Entry::VV:
    case Entry::ZZZZ:
    case Entry::MM:
    case Entry::NN:
    case Entry::DS: return false;
    default: return true;
  }
}

std::string varying_names() {
  std::string names;
  for (const EntryInfo& info : kEntries) {
    if (!may_vary(info.entry)) continue;
    if (!names.empty()) names += ", ";
    names += info.name;
  }
  return names;
}

/// Why the study does not use an entry that it does not ask.
std::string_view unused_because(Entry entry) {
  switch (entry) {
    case Entry::LOMA: return " (только при ZZZZ = 3)";
    case Entry::AP1:
    case Entry::UM: return " (только при VV = 3 или 4)";
    default: return "";
  }
}

/// Value j (from 1) of `count` from `from` to `to`: from + (to - from)
/// (j - 1) / (count - 1), rounded to 15 significant digits, so that a grid
/// of decimals is those decimals (0.7, not 0.7000000000000001) and a slice
/// is the study file with that decimal written in it.
double vary_value(double from, double to, int count, int j) {
  const double exact = from + (to - from) * (j - 1) / (count - 1);
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, exact, std::chars_format::general, 15);
  double rounded = exact;
  std::from_chars(buffer, written.ptr, rounded);
  return rounded;
}

std::string_view trim_blanks(std::string_view text) {
  const std::string_view blanks = " \t\r\f\v";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

/// Whether a study file's text has a line that gives the entry (the file's
/// grammar: "#" starts a comment, then NAME = value).
bool file_gives(std::string_view text, std::string_view name) {
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    line = line.substr(0, line.find('#'));
    const std::size_t equals = line.find('=');
    if (equals != std::string_view::npos && trim_blanks(line.substr(0, equals)) == name) return true;
  }
  return false;
}

/// A token as a POSIX shell reads it back.
std::string shell_quoted(std::string_view token) {
  const bool plain = !token.empty() && token.find_first_not_of(
                                           "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                           "0123456789_./:=,+-@%") == std::string_view::npos;
  if (plain) return std::string(token);
  std::string text = "'";
  for (const char c : token) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

/// The arguments that reproduce the run: those given, with the seed first
/// when it came from the clock.
std::string command_line_of(const std::vector<std::string>& args, const Options& options, std::uint64_t seed) {
  std::string line(kProgram);
  if (!options.seed) line += " --seed " + std::to_string(seed);
  for (const std::string& arg : args) line += " " + shell_quoted(arg);
  return line;
}

/// The second entry from NAME=FROM:TO:COUNT (its shape already checked),
/// every value checked against the study as a study-file entry would be,
/// the other entries known. Every fault adds one line to `faults`.
std::optional<VaryInfo> read_vary(std::string_view text, const STUDY& study, std::vector<std::string>& faults) {
  const std::size_t equals = text.find('=');
  const std::string name(text.substr(0, equals));
  const std::string_view rest = text.substr(equals + 1);
  const std::size_t first = rest.find(':');
  const std::size_t second = rest.find(':', first + 1);
  double from = 0, to = 0;
  parse_real(rest.substr(0, first), from);
  parse_real(rest.substr(first + 1, second - first - 1), to);
  const std::optional<std::uint64_t> count = parse_count(rest.substr(second + 1), kMinVaryCount, kMaxVaryCount);

  const std::optional<Entry> entry = find_entry(name);
  if (!entry) {
    faults.push_back(fault("--vary: " + quoted(name) + " — неизвестная запись; допускаются " + varying_names()));
    return std::nullopt;
  }
  if (!may_vary(*entry)) {
    faults.push_back(fault("--vary: " + name + " — эту запись менять нельзя; допускаются " + varying_names()));
    return std::nullopt;
  }
  if (!count) {
    faults.push_back(fault("--vary: " + quoted(rest.substr(second + 1)) + " — ожидается число значений от " +
                           std::to_string(kMinVaryCount) + " до " + std::to_string(kMaxVaryCount)));
    return std::nullopt;
  }
  if (!entry_asked(*entry, study)) {
    faults.push_back(fault("--vary: " + name + " — запись не используется в этом исследовании" +
                           std::string(unused_because(*entry))));
    return std::nullopt;
  }

  VaryInfo vary;
  vary.entry = *entry;
  vary.name = name;
  const bool integer = entry_info(*entry).integer;
  for (int j = 1; j <= static_cast<int>(*count); ++j) {
    const double value = vary_value(from, to, static_cast<int>(*count), j);
    const std::string head = "--vary: " + name + " = " + shortest(value) + " — ";
    if (integer && value != std::floor(value)) {
      faults.push_back(fault(head + "не целое число: значения целой записи должны быть целыми"));
      continue;
    }
    if (std::optional<std::string> refused = check_entry(*entry, value, study)) {
      faults.push_back(fault(head + *refused));
      continue;
    }
    // The other entries again, with the value written in: a range may
    // depend on another entry (law 3 needs NK > 0).
    STUDY slice = study;
    set_entry(slice, *entry, value);
    for (const EntryInfo& other : kEntries) {
      if (other.entry == *entry || other.entry == Entry::MM || !entry_asked(other.entry, slice)) continue;
      if (std::optional<std::string> refused = check_entry(other.entry, get_entry(slice, other.entry), slice)) {
        faults.push_back(fault(head + std::string(other.name) + " = " + entry_text(slice, other) + ": " + *refused));
      }
    }
    vary.values.push_back(value);
  }
  return vary;
}

/// The outputs written to files: the option, and its path in the options.
struct FileOutput {
  std::string_view option;
  std::string Options::*path;
  std::unique_ptr<OutputFile> RunOutputs::*file;
};
constexpr FileOutput kFileOutputs[] = {{"--plot", &Options::plot, &RunOutputs::plot},
                                       {"--report", &Options::report, &RunOutputs::report},
                                       {"--xlsx", &Options::xlsx, &RunOutputs::xlsx}};

}  // namespace

std::optional<int> read_command_line(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                                     Options& options) {
  std::vector<std::string> faults;
  options = parse_options(args, faults);
  if (!faults.empty()) {
    for (const std::string& line : faults) err << line << '\n';
    err << usage() << '\n';
    return kExitUsage;
  }
  if (options.help) {
    out << help_text();
    return out ? kExitOk : kExitOutput;
  }
  if (options.version) {
    out << kProgram << ' ' << kBatchVersion << '\n';
    return out ? kExitOk : kExitOutput;
  }
  return std::nullopt;
}

/// All hardware threads; under a launcher, shared by the ranks on the same
/// machine (the launcher says how many there are).
int default_threads(const Cluster& cluster) {
  int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  if (cluster.size() > 1) {
    for (const char* name : {"OMPI_COMM_WORLD_LOCAL_SIZE", "MPI_LOCALNRANKS"}) {
      if (const char* value = std::getenv(name)) {
        const int local = std::atoi(value);
        if (local > 0) threads = std::max(1, threads / local);
        break;
      }
    }
  }
  return threads;
}

std::optional<int> plan_run(const Options& options, const std::vector<std::string>& args, std::istream& in,
                            std::ostream& err, const Cluster& cluster, RunPlan& plan) {
  plan.options = options;

  // The study file, whole (within the bounds of a study file), then its
  // entries. Under a launcher the leader reads it and every rank gets its
  // text, so that standard input and a file on the leader's machine alone
  // serve every rank.
  std::string text;
  std::string name = options.study == "-" ? "<stdin>" : options.study;
  std::vector<std::string> faults;
  StudyText read = StudyText::ok;
  if (cluster.leader()) {
    if (options.study == "-") {
      read = read_study_text(in, name, text, faults);
    } else {
      std::ifstream file(options.study, std::ios::binary);
      read = file ? read_study_text(file, name, text, faults) : StudyText::unreadable;
    }
  }
  read = cluster.broadcast(read);
  text = cluster.broadcast_text(std::move(text));
  if (read == StudyText::unreadable) {
    err << fault(escaped(name) + ": не удается прочитать файл исследования") << '\n';
    return kExitUsage;
  }
  if (read == StudyText::too_large) {
    for (const std::string& line : faults) err << line << '\n';
    return kExitUsage;
  }
  // The second entry need not be in the file: it is then read as if the
  // file gave its first value on a line of its own, and what that line's
  // value is refused for is said of the option below.
  std::string dropped_prefix;
  if (!options.vary.empty()) {
    const std::string_view vary = options.vary;
    const std::string entry_name(vary.substr(0, vary.find('=')));
    if (find_entry(entry_name) && !file_gives(text, entry_name)) {
      if (!text.empty() && text.back() != '\n') text += '\n';
      const long long line = std::count(text.begin(), text.end(), '\n') + 1;
      const std::string_view values = vary.substr(vary.find('=') + 1);
      text += entry_name + " = " + std::string(values.substr(0, values.find(':'))) + "\n";
      dropped_prefix = name + ":" + std::to_string(line) + ": " + entry_name + ": ";
    }
  }
  const bool MM_optional = options.replications.has_value() || options.precision.has_value();
  plan.file = read_study_file(name, text, MM_optional, faults);
  if (!dropped_prefix.empty()) {
    std::erase_if(faults, [&](const std::string& line) { return line.rfind(dropped_prefix, 0) == 0; });
  }
  if (!faults.empty()) {
    for (const std::string& line : faults) err << line << '\n';
    return kExitUsage;
  }

  if (!options.vary.empty()) {
    plan.vary = read_vary(options.vary, plan.file.study, faults);
    if (!faults.empty()) {
      for (const std::string& line : faults) err << line << '\n';
      return kExitUsage;
    }
    for (const double value : plan.vary->values) {
      STUDY slice = plan.file.study;
      set_entry(slice, plan.vary->entry, value);
      plan.slices.push_back(slice);
    }
  } else {
    plan.slices = {plan.file.study};
  }

  // The seed from the clock is the leader's: every rank must draw the same
  // streams.
  plan.seed = cluster.broadcast(options.seed ? *options.seed : clock_nanoseconds());
  if (options.precision) plan.replications = options.replications ? *options.replications : kPrecisionCap;
  else
    plan.replications = options.replications ? *options.replications : static_cast<std::uint64_t>(plan.file.study.MM);
  plan.threads = options.threads > 0 ? options.threads : default_threads(cluster);
  plan.command_line = command_line_of(args, options, plan.seed);
  return std::nullopt;
}

std::optional<int> open_outputs(const RunPlan& plan, std::ostream& err, RunOutputs& outputs) {
  const Options& options = plan.options;
  // An output must not overwrite the study it comes from, nor another
  // output of the same run.
  bool clash = false;
  for (std::size_t i = 0; i < std::size(kFileOutputs); ++i) {
    const FileOutput& output = kFileOutputs[i];
    const std::string& path = options.*output.path;
    if (path.empty()) continue;
    const std::string head = std::string(output.option) + ": " + shown_token(path) + " — ";
    if (options.study != "-" && same_file(path, options.study)) {
      err << fault(head + "это файл исследования") << '\n';
      clash = true;
      continue;
    }
    for (std::size_t k = 0; k < i; ++k) {
      const std::string& other = options.*kFileOutputs[k].path;
      if (!other.empty() && same_file(path, other)) {
        err << fault(head + "тот же файл, что и " + std::string(kFileOutputs[k].option)) << '\n';
        clash = true;
        break;
      }
    }
  }
  if (clash) return kExitUsage;

  if (!options.xlsx.empty() && !xlsx_available()) {
    err << fault("--xlsx: запись книги XLSX недоступна: программа собрана без libxlsxwriter") << '\n';
    return kExitUsage;
  }
  for (const FileOutput& output : kFileOutputs) {
    const std::string& path = options.*output.path;
    if (path.empty()) continue;
    std::unique_ptr<OutputFile>& file = outputs.*output.file;
    file = std::make_unique<OutputFile>();
    std::string reason;
    if (!file->open(path, reason)) {
      err << fault(std::string(output.option) + ": " + escaped(path) + ": " + reason) << '\n';
      return kExitUsage;
    }
  }
  return std::nullopt;
}

RunControl make_control(const RunPlan& plan, const RunControl& hooks, std::atomic<int>& stop, std::ostream& err) {
  RunControl control;
  control.stop_at_block = hooks.stop_at_block;
  control.thread_starting = hooks.thread_starting;
  control.task_starting = hooks.task_starting;
  control.threads = plan.threads;
  // SIGINT, SIGTERM and SIGUSR1 end the run at the next task: their handlers write
  // the signal's number here, and the blocks done so far are reported.
  control.stop = &stop;
  // The progress meter is fed by batch_main, which owns it.
  control.progress = nullptr;
  control.short_of_threads = [&err](int started, int asked) {
    err << fault("запущено потоков " + std::to_string(started) + " из " + std::to_string(asked) +
                 "; расчет идет на них")
        << '\n';
  };
  return control;
}

std::unique_ptr<TaskRunner> make_runner(const Cluster& cluster, const RunControl& control) {
  if (cluster.size() > 1) return std::make_unique<ClusterRunner>(cluster, control);
  return std::make_unique<ThreadRunner>(control);
}

StudyResult compute(const RunPlan& plan, TaskRunner& runner) {
  EngineRequest request;
  request.slices = plan.slices;
  request.points = plan.options.points;
  request.seed = plan.seed;
  request.replications = plan.replications;
  request.precision = plan.options.precision;
  request.compare = true;
  StudyResult result = run_engine(request, runner);
  result.study = plan.file.study;
  result.has_MM = plan.file.has_MM;
  result.seed = plan.seed;
  result.vary = plan.vary;
  result.command_line = plan.command_line;
  return result;
}

namespace {

/// The date and time of the report, local, to the minute.
std::string local_date_text() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  char text[32] = "";
  if (localtime_r(&now, &local) != nullptr) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

}  // namespace

int write_outputs(const RunPlan& plan, const StudyResult& result, RunOutputs& outputs, std::ostream& out,
                  std::ostream& err) {
  switch (plan.options.format) {
    case Format::table: write_table(out, result); break;
    case Format::csv: write_csv(out, result); break;
    case Format::json: write_json(out, result); break;
  }
  out.flush();
  int status = kExitOk;
  if (!out) {
    err << fault("не удается записать результаты") << '\n';
    status = kExitOutput;
  }
  if (outputs.plot) write_plot(outputs.plot->stream(), result);
  if (outputs.report) write_report(outputs.report->stream(), result, local_date_text());
  std::string reason;
  if (outputs.xlsx && !write_xlsx(outputs.xlsx->temporary_path(), result, reason)) {
    err << fault("--xlsx: " + escaped(plan.options.xlsx) + ": " + reason) << '\n';
    outputs.xlsx.reset();  // removes what the library left
    status = kExitOutput;
  }
  for (const FileOutput& output : kFileOutputs) {
    const std::unique_ptr<OutputFile>& file = outputs.*output.file;
    if (file && !file->commit(reason)) {
      err << fault(std::string(output.option) + ": " + escaped(plan.options.*output.path) + ": " + reason) << '\n';
      status = kExitOutput;
    }
  }
  return status;
}

void report_run(const RunPlan& plan, const StudyResult& result, double seconds, int threads, std::ostream& err) {
  if (plan.options.quiet) return;
  // Every cycle of the first pass, over all slices and points.
  const std::uint64_t total =
      result.replications * static_cast<std::uint64_t>(plan.options.points) * plan.slices.size();
  err << kProgram << ": зерно " << result.seed << "; " << total << " повторений за " << format_real(seconds, 0, 3)
      << " с, " << static_cast<std::uint64_t>(seconds > 0 ? static_cast<double>(total) / seconds : 0)
      << " повторений/с, потоков " << threads << '\n';
  if (result.precision) {
    err << kProgram << ": точность " << general_text(result.precision->target) << ": "
        << (result.precision->met ? "достигнута" : "не достигнута") << ", повторений в точке "
        << result.precision->replications << '\n';
  }
  if (plan.options.format == Format::table) return;
  for (std::size_t s = 0; s < result.slices.size(); ++s) {
    const std::string value = result.vary ? result.vary->name + " = " + vary_value_text(*result.vary, s) + ": " : "";
    for (const std::string& line : best_lines(result.slices[s])) err << kProgram << ": " << value << line << '\n';
  }
  for (const std::string& line : study_best_lines(result)) err << kProgram << ": " << line << '\n';
}

int finish(const StudyResult& result, int signal, int written, std::ostream& err) {
  if (!result.interrupted && signal == 0) return written;
  // A signal that came after the last block still says so, in the status
  // too: a script that runs studies in a loop must see its Ctrl-C.
  const std::uint64_t planned = result.interrupted ? result.requested : result.replications;
  err << kProgram << ": прервано: " << result.replications << " из " << planned << " повторений\n";
  return 128 + (signal != 0 ? signal : SIGINT);
}

int batch_main(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
               const RunControl& hooks) {
  const Cluster alone;
  return batch_main(args, in, out, err, alone, hooks);
}

int batch_main(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
               const Cluster& cluster, const RunControl& hooks) {
  // Every rank takes every step, so that they meet in each exchange; what
  // depends on one machine (the study file, the clock, the output files) is
  // the leader's and is shared. Only the leader's streams reach the user.
  Options options;
  if (const std::optional<int> status = read_command_line(args, out, err, options)) return *status;
  RunPlan plan;
  if (const std::optional<int> status = plan_run(options, args, in, err, cluster, plan)) return *status;
  RunOutputs outputs;
  std::optional<int> refused;
  if (cluster.leader()) refused = open_outputs(plan, err, outputs);
  if (const int status = cluster.broadcast(refused.value_or(-1)); status >= 0) return status;

  // From here on the first SIGINT, SIGTERM or SIGUSR1 stops the run at the
  // next block and the blocks done are written out; a second one ends it at
  // once. Under a launcher SIGTERM ends it at once (batch/interrupt.hpp).
  InterruptGuard interrupt(cluster.size() > 1, remove_pending_outputs);
  std::atomic<int>& stop = interrupt.stop();
  RunControl control = make_control(plan, hooks, stop, err);
  ProgressMeter meter(err, progress_mode(options.progress, options.quiet, &err == &std::cerr && isatty(STDERR_FILENO)),
                      steady_seconds);
  bool comparing = false;
  control.progress = [&](std::uint64_t done, std::uint64_t planned) {
    // After a stop the comparison pass still runs over the blocks done.
    if (!comparing && stop.load(std::memory_order_relaxed) != 0) {
      comparing = true;
      meter.set_phase("сравнение: ");
    }
    meter.update(done, planned);
  };
  const std::unique_ptr<TaskRunner> runner = make_runner(cluster, control);
  const auto started = std::chrono::steady_clock::now();
  const StudyResult result = compute(plan, *runner);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  meter.finish();

  // A run stopped before its first whole block has nothing to write; the
  // output files opened are then removed.
  int written = kExitOk;
  if (cluster.leader() && !result.slices.empty()) written = write_outputs(plan, result, outputs, out, err);
  written = cluster.broadcast(written);
  report_run(plan, result, seconds, runner->parallelism(), err);
  return finish(result, stop.load(), written, err);
}

}  // namespace cbmsim
