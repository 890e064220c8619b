#include "batch/cli.hpp"

#include <charconv>
#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>
#include <thread>

#include "batch/batch.hpp"
#include "batch/studyfile.hpp"
#include "batch_version.hpp"
#include "console/number_text.hpp"
#include "simulation/simulation.hpp"

namespace cbmsim {

namespace {

constexpr std::string_view kProgram = "cbmsim-batch";

constexpr std::uint64_t kMaxReplications = 1000000000;
constexpr int kMaxPoints = 1000;
constexpr int kMaxThreads = 1024;

const char kHelp[] =
    "Пакетное исследование ТО и Р по состоянию: те же модель и показатели, что в диалоговой\n"
    "программе, с воспроизводимыми потоками случайных чисел, 95% доверительными интервалами,\n"
    "всеми ядрами процессора и выводом для таблиц и программ.\n"
    "\n"
    "Файл исследования: по одной записи ИМЯ = значение в строке; # начинает комментарий.\n"
    "Имена: VV MM NN DS NK ZZZZ LOMA AP TKON TMN TVOS TRKON TRTO TRREM AP1 UM ZAW;\n"
    "LOMA нужна при ZZZZ = 3, AP1 и UM при VV = 3 или 4, MM можно опустить при --replications.\n"
    "Вместо файла \"-\" читает стандартный ввод.\n"
    "\n"
    "Параметры:\n"
    "  --seed N           зерно от 0 до 18446744073709551615 (без него берется от часов)\n"
    "  --replications N   повторений в каждой точке, от 1 до 1000000000 (вместо MM)\n"
    "  --points N         точек от NN до DS, от 2 до 1000 (по умолчанию 6)\n"
    "  --threads N        потоков, от 1 до 1024 (по умолчанию все аппаратные)\n"
    "  --format ФОРМАТ    table (по умолчанию), csv или json\n"
    "  --plot ФАЙЛ.svg    рисунок KTI1, KTI, GOT и RE с доверительными полосами\n"
    "  --help             эта справка\n"
    "  --version          версия\n"
    "\n"
    "Повторение r точки (от 0) получает свой поток xoshiro256+ с ключом — выходом номер r\n"
    "SplitMix64 от зерна; все точки используют одни и те же ключи. Результат побайтно один и тот же\n"
    "при любом числе потоков. Коды завершения: 0 — готово, 1 — не удалось записать результаты,\n"
    "2 — ошибка в параметрах или в файле исследования (ничего не вычислено).\n";

/// A whole token as an unsigned decimal number within [low, high].
std::optional<std::uint64_t> parse_count(std::string_view token, std::uint64_t low, std::uint64_t high) {
  if (token.empty() || token.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  std::uint64_t value = 0;
  const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
  if (result.ec != std::errc() || result.ptr != token.data() + token.size()) return std::nullopt;
  if (value < low || value > high) return std::nullopt;
  return value;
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

std::string fault(std::string_view text) { return std::string(kProgram) + ": " + std::string(text); }

}  // namespace

std::string usage() {
  return "использование: cbmsim-batch [--seed N] [--replications N] [--points N] [--threads N] "
         "[--format table|csv|json] [--plot ФАЙЛ.svg] ФАЙЛ_ИССЛЕДОВАНИЯ|-   (--help: справка)";
}

Options parse_options(const std::vector<std::string>& args, std::vector<std::string>& faults) {
  Options options;
  bool seen_seed = false, seen_replications = false, seen_points = false, seen_threads = false,
       seen_format = false, seen_plot = false, seen_study = false, only_files = false;

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const bool is_option = !only_files && arg.size() > 1 && arg[0] == '-';
    if (!is_option) {
      if (seen_study) {
        faults.push_back(fault("\"" + std::string(arg) + "\" — лишний аргумент: файл исследования уже указан (\"" +
                               options.study + "\")"));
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
    if (arg == "--help") {
      options.help = true;
      continue;
    }
    if (arg == "--version") {
      options.version = true;
      continue;
    }

    // An option with a value: "--name value" or "--name=value".
    std::string_view name = arg;
    std::optional<std::string_view> value;
    if (const std::size_t equals = arg.find('='); equals != std::string_view::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
    }
    bool* seen = name == "--seed"           ? &seen_seed
                 : name == "--replications" ? &seen_replications
                 : name == "--points"       ? &seen_points
                 : name == "--threads"      ? &seen_threads
                 : name == "--format"       ? &seen_format
                 : name == "--plot"         ? &seen_plot
                                            : nullptr;
    if (seen == nullptr) {
      faults.push_back(fault("\"" + std::string(arg) + "\" — неизвестный параметр"));
      continue;
    }
    if (!value) {
      if (i + 1 >= args.size()) {
        faults.push_back(fault(std::string(name) + ": нет значения"));
        continue;
      }
      value = args[++i];
    }
    const std::string given = "\"" + std::string(*value) + "\"";
    if (*seen) {
      faults.push_back(fault(std::string(name) + ": параметр задан второй раз"));
      continue;
    }
    *seen = true;
    if (name == "--seed") {
      const auto seed = parse_count(*value, 0, UINT64_MAX);
      if (seed) options.seed = *seed;
      else faults.push_back(fault(std::string(name) + ": " + given + " — ожидается целое число от 0 до 18446744073709551615"));
    } else if (name == "--replications") {
      const auto count = parse_count(*value, 1, kMaxReplications);
      if (count) options.replications = *count;
      else faults.push_back(fault(std::string(name) + ": " + given + " — ожидается целое число от 1 до 1000000000"));
    } else if (name == "--points") {
      const auto count = parse_count(*value, 2, kMaxPoints);
      if (count) options.points = static_cast<int>(*count);
      else faults.push_back(fault(std::string(name) + ": " + given + " — ожидается целое число от 2 до 1000"));
    } else if (name == "--threads") {
      const auto count = parse_count(*value, 1, kMaxThreads);
      if (count) options.threads = static_cast<int>(*count);
      else faults.push_back(fault(std::string(name) + ": " + given + " — ожидается целое число от 1 до 1024"));
    } else if (name == "--format") {
      if (*value == "table") options.format = Format::table;
      else if (*value == "csv") options.format = Format::csv;
      else if (*value == "json") options.format = Format::json;
      else faults.push_back(fault(std::string(name) + ": " + given + " — ожидается table, csv или json"));
    } else {
      if (value->empty()) faults.push_back(fault(std::string(name) + ": пустое имя файла"));
      else options.plot = *value;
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
    out << usage() << "\n\n" << kHelp;
    return out ? kExitOk : kExitOutput;
  }
  if (options.version) {
    out << kProgram << ' ' << kBatchVersion << '\n';
    return out ? kExitOk : kExitOutput;
  }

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
