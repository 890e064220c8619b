#include "batch/cli.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>
#include <span>
#include <thread>
#include <type_traits>
#include <variant>

#include "batch/batch.hpp"
#include "batch/studyfile.hpp"
#include "batch_version.hpp"
#include "console/number_text.hpp"
#include "console/shown_text.hpp"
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
struct OptionSpec {
  std::string_view name;
  std::string_view value_name = {};  ///< shown after the name in the help; empty for a flag
  ValueKind kind;
  Target target;
  std::uint64_t low = 0, high = 0;     ///< count: both ends allowed
  double real_low = 0, real_high = 0;  ///< real: both ends excluded
  std::span<const Choice> choices = {};
  std::string_view help;  ///< "{}" stands for the allowed values
  bool wired = true;      ///< false: read and checked, but refused by the run until it has an effect
};

constexpr OptionSpec kOptions[] = {
    {.name = "--seed", .value_name = "N", .kind = ValueKind::count, .target = &Options::seed, .low = 0,
     .high = kMaxSeed, .help = "зерно {} (без него — от часов)"},
    {.name = "--replications", .value_name = "N", .kind = ValueKind::count, .target = &Options::replications,
     .low = 1, .high = kMaxReplications, .help = "повторений в точке, {} (вместо MM)"},
    {.name = "--points", .value_name = "N", .kind = ValueKind::count, .target = &Options::points,
     .low = kMinPoints, .high = kMaxPoints, .help = "точек от NN до DS, {} (по умолчанию 6)"},
    {.name = "--threads", .value_name = "N", .kind = ValueKind::count, .target = &Options::threads, .low = 1,
     .high = kMaxThreads, .help = "потоков, {} (по умолчанию все аппаратные)"},
    {.name = "--format", .value_name = "ФОРМАТ", .kind = ValueKind::choice, .target = &Options::format,
     .choices = kFormats, .help = "{} (по умолчанию первый)"},
    {.name = "--plot", .value_name = "ФАЙЛ.svg", .kind = ValueKind::path, .target = &Options::plot,
     .help = "рисунок KTI1, KTI, GOT и RE с 95% полосами"},
    {.name = "--precision", .value_name = "R", .kind = ValueKind::real, .target = &Options::precision,
     .real_low = 0, .real_high = 1, .help = "повторять до полуширины интервала R, {}",
     .wired = false},
    {.name = "--vary", .value_name = "ИМЯ=ОТ:ДО:N", .kind = ValueKind::vary, .target = &Options::vary,
     .help = "вторая запись: N значений от ОТ до ДО", .wired = false},
    {.name = "--report", .value_name = "ФАЙЛ.html", .kind = ValueKind::path, .target = &Options::report,
     .help = "отчет с таблицами и рисунками", .wired = false},
    {.name = "--xlsx", .value_name = "ФАЙЛ.xlsx", .kind = ValueKind::path, .target = &Options::xlsx,
     .help = "рабочая книга с результатами", .wired = false},
    {.name = "--progress", .kind = ValueKind::flag, .target = &Options::progress,
     .help = "ход расчета на стандартной ошибке"},
    {.name = "--quiet", .kind = ValueKind::flag, .target = &Options::quiet,
     .help = "без сводки на стандартной ошибке"},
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

std::string quoted(std::string_view token) { return "\"" + shown_token(token) + "\""; }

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
std::string allowed(const OptionSpec& spec) {
  switch (spec.kind) {
    case ValueKind::count:
      return "от " + std::to_string(spec.low) + " до " + std::to_string(spec.high);
    case ValueKind::real:
      return "больше " + shortest(spec.real_low) + " и меньше " + shortest(spec.real_high);
    case ValueKind::choice: {
      std::string text;
      for (std::size_t i = 0; i < spec.choices.size(); ++i) {
        if (i > 0) text += i + 1 == spec.choices.size() ? " или " : ", ";
        text += spec.choices[i].name;
      }
      return text;
    }
    case ValueKind::vary:
      return std::string(spec.value_name) + " (AP=0.5:0.9:5)";
    case ValueKind::flag:
    case ValueKind::path:
      break;
  }
  return {};
}

/// What a faulty value of the option should have been.
std::string expected(const OptionSpec& spec) {
  switch (spec.kind) {
    case ValueKind::count: return "ожидается целое число " + allowed(spec);
    case ValueKind::real: return "ожидается число " + allowed(spec);
    default: return "ожидается " + allowed(spec);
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
std::optional<std::string> read_value(const OptionSpec& spec, std::string_view value, Options& options) {
  const std::string refused = std::string(spec.name) + ": " + quoted(value) + " — " + expected(spec);
  switch (spec.kind) {
    case ValueKind::count: {
      const auto count = parse_count(value, spec.low, spec.high);
      if (!count) return refused;
      std::visit(
          [&](auto member) {
            using Field = std::remove_reference_t<decltype(options.*member)>;
            if constexpr (std::is_same_v<Field, int>) options.*member = static_cast<int>(*count);
            else if constexpr (std::is_same_v<Field, std::optional<std::uint64_t>>) options.*member = *count;
          },
          spec.target);
      return std::nullopt;
    }
    case ValueKind::real: {
      double real = 0;
      if (parse_real(value, real) != ReadStatus::ok || !(real > spec.real_low && real < spec.real_high)) {
        return refused;
      }
      options.*std::get<std::optional<double> Options::*>(spec.target) = real;
      return std::nullopt;
    }
    case ValueKind::choice:
      for (const Choice& choice : spec.choices) {
        if (value == choice.name) {
          options.*std::get<Format Options::*>(spec.target) = choice.format;
          return std::nullopt;
        }
      }
      return refused;
    case ValueKind::path:
      if (value.empty()) return std::string(spec.name) + ": пустое имя файла";
      options.*std::get<std::string Options::*>(spec.target) = value;
      return std::nullopt;
    case ValueKind::vary:
      if (!vary_shaped(value)) return refused;
      options.*std::get<std::string Options::*>(spec.target) = value;
      return std::nullopt;
    case ValueKind::flag:
      break;
  }
  return std::nullopt;
}

/// Whether the option was given: its target differs from the default.
bool given(const OptionSpec& spec, const Options& options) {
  return std::visit(
      [&](auto member) {
        using Field = std::remove_reference_t<decltype(options.*member)>;
        return !(options.*member == Field(Options{}.*member));
      },
      spec.target);
}

/// Reads the rest of a stream; false when it cannot be read (a directory,
/// an input error).
bool read_whole(std::istream& in, std::string& text) {
  try {
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

std::string usage() { return "использование: cbmsim-batch [ПАРАМЕТРЫ] ФАЙЛ_ИССЛЕДОВАНИЯ|-   (--help: справка)"; }

std::string help_text() {
  std::string text = usage() + "\n\n" + kHelpHead + "\nПараметры:\n";
  for (const OptionSpec& spec : kOptions) {
    std::string line = "  " + std::string(spec.name);
    if (!spec.value_name.empty()) line += " " + std::string(spec.value_name);
    line.append(kHelpColumn > columns(line) ? kHelpColumn - columns(line) : 1, ' ');
    std::string help(spec.help);
    if (const std::size_t at = help.find("{}"); at != std::string::npos) help.replace(at, 2, allowed(spec));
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
        faults.push_back(fault(quoted(arg) + " — лишний аргумент: файл исследования уже указан (" +
                               quoted(options.study) + ")"));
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
    const auto spec = std::find_if(std::begin(kOptions), std::end(kOptions),
                                   [name](const OptionSpec& s) { return s.name == name; });
    if (spec == std::end(kOptions)) {
      faults.push_back(fault(quoted(arg) + " — неизвестный параметр"));
      continue;
    }
    if (spec->kind == ValueKind::flag) {
      // A flag says the same however often it is given.
      if (value) faults.push_back(fault(std::string(name) + ": значение не допускается"));
      else options.*std::get<bool Options::*>(spec->target) = true;
      continue;
    }
    if (!value) {
      if (i + 1 >= args.size()) {
        faults.push_back(fault(std::string(name) + ": нет значения"));
        continue;
      }
      value = args[++i];
    }
    bool& seen_it = seen[static_cast<std::size_t>(spec - std::begin(kOptions))];
    if (seen_it) {
      faults.push_back(fault(std::string(name) + ": параметр задан второй раз"));
      continue;
    }
    seen_it = true;
    if (std::optional<std::string> refused = read_value(*spec, *value, options)) {
      faults.push_back(fault(*refused));
    }
  }
  if (!seen_study && !options.help && !options.version) faults.push_back(fault("не указан файл исследования"));
  return options;
}

int batch_main(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  std::vector<std::string> faults;
  const Options options = parse_options(args, faults);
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
  bool unwired = false;
  for (const OptionSpec& spec : kOptions) {
    if (!spec.wired && given(spec, options)) {
      err << fault(std::string(spec.name) + ": пока не поддерживается") << '\n';
      unwired = true;
    }
  }
  if (unwired) return kExitUsage;

  // The study file, whole, then its entries.
  std::string text;
  std::string name = options.study;
  bool readable = false;
  if (options.study == "-") {
    name = "<stdin>";
    readable = read_whole(in, text);
  } else {
    std::ifstream file(options.study, std::ios::binary);
    readable = file && read_whole(file, text);
  }
  if (!readable) {
    err << fault(name + ": не удается прочитать файл исследования") << '\n';
    return kExitUsage;
  }
  const StudyFile study = read_study_file(name, text, options.replications.has_value(), faults);
  if (!faults.empty()) {
    for (const std::string& line : faults) err << line << '\n';
    return kExitUsage;
  }

  // The plot file is opened before the computation, so that a path that
  // cannot be written costs nothing.
  std::ofstream plot;
  if (!options.plot.empty()) {
    plot.open(options.plot, std::ios::binary | std::ios::trunc);
    if (!plot) {
      err << fault("--plot: " + options.plot + ": не удается открыть файл для записи") << '\n';
      return kExitUsage;
    }
  }

  BatchPlan plan;
  plan.seed = options.seed ? *options.seed : clock_nanoseconds();
  plan.replications = options.replications ? *options.replications : static_cast<std::uint64_t>(study.study.MM);
  plan.points = options.points;
  plan.threads = options.threads > 0 ? options.threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));

  const auto started = std::chrono::steady_clock::now();
  const std::vector<PointEstimate> points = run_batch(study.study, plan);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  RunInfo info;
  info.study = study.study;
  info.has_MM = study.has_MM;
  info.seed = plan.seed;
  info.replications = plan.replications;
  switch (options.format) {
    case Format::table: write_table(out, info, points); break;
    case Format::csv: write_csv(out, info, points); break;
    case Format::json: write_json(out, info, points); break;
  }
  out.flush();

  const double total = static_cast<double>(plan.replications) * plan.points;
  err << kProgram << ": зерно " << plan.seed << "; " << static_cast<std::uint64_t>(total) << " повторений за "
      << format_real(seconds, 0, 3) << " с, " << static_cast<std::uint64_t>(seconds > 0 ? total / seconds : 0)
      << " повторений/с, потоков " << plan.threads << '\n';
  if (options.format != Format::table) {
    for (const std::string& line : best_lines(points)) err << kProgram << ": " << line << '\n';
  }

  int status = kExitOk;
  if (!out) {
    err << fault("не удается записать результаты") << '\n';
    status = kExitOutput;
  }
  if (plot.is_open()) {
    write_svg(plot, info, points);
    plot.close();
    if (!plot) {
      err << fault("--plot: " + options.plot + ": не удается записать рисунок") << '\n';
      status = kExitOutput;
    }
  }
  return status;
}

}  // namespace cbmsim
