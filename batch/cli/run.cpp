#include "batch/cli/run.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <thread>

#include "batch/cli/cli.hpp"
#include "batch/cli/messages.hpp"
#include "batch/cli/periodicities.hpp"
#include "batch/cli/template.hpp"
#include "batch/cli/vary.hpp"
#include "batch/engine/cluster_runner.hpp"
#include "batch/engine/optimize.hpp"
#include "batch/outputs/best.hpp"
#include "batch/outputs/optimum_text.hpp"
#include "batch/outputs/words.hpp"
#include "batch/outputs/xlsx.hpp"
#include "batch/stats/tradeoff.hpp"
#include "batch_version.hpp"
#include "console/number_text.hpp"
#include "console/shown_text.hpp"

namespace cbmsim {

namespace {

/// The arguments that reproduce the run: those given, with the seed first
/// when it came from the clock.
std::string command_line_of(const std::vector<std::string>& args, const Options& options, std::uint64_t seed) {
  std::string line(kProgram);
  if (!options.seed) line += " --seed " + std::to_string(seed);
  for (const std::string& arg : args) line += " " + shell_quoted(arg);
  return line;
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

/// Whether a path names the file that standard output goes to (/dev/stdout,
/// or the file it was redirected to): an output written there would be
/// mixed into the results. The null device takes anything twice.
bool is_standard_output(const std::string& path) {
  struct stat target {
  }, out{}, null{};
  if (::stat(path.c_str(), &target) != 0 || ::fstat(STDOUT_FILENO, &out) != 0) return false;
  if (target.st_dev != out.st_dev || target.st_ino != out.st_ino) return false;
  return !(S_ISCHR(target.st_mode) && ::stat("/dev/null", &null) == 0 && target.st_rdev == null.st_rdev);
}

}  // namespace

ClosedDescriptors open_closed_descriptors() {
  ClosedDescriptors closed;
  bool* const flags[] = {&closed.in, &closed.out, &closed.err};
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is this one: every lower one is open.
    if (::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) == fd) *flags[fd] = true;
  }
  return closed;
}

std::string shell_quoted(std::string_view token) {
  const bool plain = !token.empty() && token.find_first_not_of(
                                           "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                           "0123456789_./:=,+-@%") == std::string_view::npos;
  if (plain) return std::string(token);
  std::string text = "'";
  for (const char c : token) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

std::optional<int> read_command_line(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                                     Options& options) {
  std::vector<std::string> faults;
  options = parse_options(args, faults);
  if (!faults.empty()) {
    for (const std::string& line : faults) err << line << '\n';
    err << usage() << '\n';
    return kExitUsage;
  }
  if (options.help || options.version) {
    if (options.help) out << help_text();
    else out << kProgram << ' ' << kBatchVersion << '\n';
    out.flush();
    if (out) return kExitOk;
    err << fault(options.help ? "не удается записать справку" : "не удается записать версию") << '\n';
    return kExitOutput;
  }
  if (options.study_template) {
    out << study_template(static_cast<int>(*options.study_template));
    out.flush();
    if (out) return kExitOk;
    err << fault("не удается записать файл исследования") << '\n';
    return kExitOutput;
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
    if (find_entry(entry_name) && !study_file_gives(text, entry_name)) {
      if (!text.empty() && text.back() != '\n') text += '\n';
      const long long line = std::count(text.begin(), text.end(), '\n') + 1;
      const std::string_view values = vary.substr(vary.find('=') + 1);
      text += entry_name + " = " + std::string(values.substr(0, values.find(':'))) + "\n";
      dropped_prefix = name + ":" + std::to_string(line) + ": " + entry_name + ": ";
    }
  }
  const bool MM_optional =
      options.replications.has_value() || options.precision.has_value() || options.optimize.has_value();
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

  if (!options.periodicities.empty() || !options.periodicities_hours.empty()) {
    const std::string_view option = options.periodicities.empty() ? "--periodicities-hours" : "--periodicities";
    plan.periodicities = listed_periodicities(option, options.periodicities, options.periodicities_hours,
                                              options.mean_life, plan.slices, faults);
    if (!faults.empty()) {
      for (const std::string& line : faults) err << line << '\n';
      return kExitUsage;
    }
  }

  // The seed from the clock is the leader's: every rank must draw the same
  // streams.
  plan.seed = cluster.broadcast(options.seed ? *options.seed : clock_nanoseconds());
  if (options.precision) plan.replications = options.replications ? *options.replications : kPrecisionCap;
  else
    plan.replications = options.replications ? *options.replications : static_cast<std::uint64_t>(plan.file.study.MM);
  // A search grows its rounds up to the same cap.
  if (options.optimize && !options.replications) plan.replications = kPrecisionCap;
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
    if (is_standard_output(path)) {
      err << fault(head + "это стандартный вывод, куда идут результаты") << '\n';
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
  if (plan.options.optimize) return search(plan, runner);
  EngineRequest request;
  request.slices = plan.slices;
  request.points = plan.options.points;
  request.periodicities = plan.periodicities;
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
  for (const std::string& text : plan.options.subject_to) result.constraints.push_back(*parse_constraint(text));
  result.mean_life = plan.options.mean_life;
  result.periodicities = plan.periodicities;
  return result;
}

StudyResult search(const RunPlan& plan, TaskRunner& runner) {
  OptimizeRequest request;
  request.slices = plan.slices;
  request.indicator = *plan.options.optimize;
  request.precision = plan.options.optimize_precision.value_or(kOptimumPrecision);
  request.fixed_range = plan.options.fixed_range;
  request.seed = plan.seed;
  request.replications = plan.replications;
  StudyResult result = run_optimize(request, runner);
  result.study = plan.file.study;
  result.has_MM = plan.file.has_MM;
  result.seed = plan.seed;
  result.vary = plan.vary;
  result.command_line = plan.command_line;
  return result;
}

namespace {

/// The replications of every point of every complete round of the searches.
std::uint64_t searched(const StudyResult& result) {
  std::uint64_t total = 0;
  for (const SliceResult& slice : result.slices) total += slice.optimum ? slice.optimum->simulated : 0;
  return total;
}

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
  const std::string date = local_date_text();
  const WriteContext context{date};
  std::string reason;
  writer_of(plan.options.format).write({out, ""}, result, context, reason);
  out.flush();
  int status = kExitOk;
  if (!out) {
    err << fault("не удается записать результаты") << '\n';
    status = kExitOutput;
  }
  // Each file by the writer its option names ("--plot": "plot"), then
  // renamed onto its name when whole.
  for (const FileOutput& output : kFileOutputs) {
    std::unique_ptr<OutputFile>& file = outputs.*output.file;
    if (!file) continue;
    const std::string shown = std::string(output.option) + ": " + escaped(plan.options.*output.path) + ": ";
    if (!find_writer(output.option.substr(2))->write(file->target(), result, context, reason)) {
      err << fault(shown + reason) << '\n';
      file.reset();  // removes what was begun
      status = kExitOutput;
      continue;
    }
    if (!file->commit(reason)) {
      err << fault(shown + reason) << '\n';
      status = kExitOutput;
    }
  }
  return status;
}

/// The line naming the points of a slice where the stall rule ended some
/// cycles, and what that means for their figures; empty where there are none.
std::string stalled_line(const SliceResult& slice) {
  if (!stalls_distort(slice.study)) return {};
  std::string points, periodicities;
  for (const PointEstimate& p : slice.points) {
    if (p.sums.stalled == 0) continue;
    if (!points.empty()) points += ", ", periodicities += ", ";
    points += std::to_string(p.point);
    periodicities += general_text(p.value.HT);
  }
  if (points.empty()) return {};
  std::string made_of_KO;
  for (const IndicatorInfo& info : kIndicators) {
    if ((info.parts & bit(Part::KO)) == 0) continue;
    if (!made_of_KO.empty()) made_of_KO += ", ";
    made_of_KO += info.name;
  }
  return "в точках " + points + " (периодичность " + periodicities +
         ") часть циклов закончилась лишь потому, что запас до порога стал меньше точности чисел: " + made_of_KO +
         " там не оценены, и по KTI1 и TREL эти точки не сравниваются";
}

void summarise_run(const RunPlan& plan, const StudyResult& result, double seconds, int threads, std::ostream& err) {
  // Figures that rest on the precision of the numbers, not on the model, are
  // said so even in a quiet run.
  for (std::size_t s = 0; s < result.slices.size(); ++s) {
    const std::string line = stalled_line(result.slices[s]);
    if (line.empty()) continue;
    const std::string value = result.vary ? result.vary->name + " = " + vary_value_text(*result.vary, s) + ": " : "";
    err << fault(value + line) << '\n';
  }
  if (plan.options.quiet) return;
  // Every cycle of the first pass, over all slices and points.
  const std::uint64_t points = plan.periodicities.empty() ? static_cast<std::uint64_t>(plan.options.points)
                                                          : static_cast<std::uint64_t>(plan.periodicities.size());
  const std::uint64_t total = result.optimize ? searched(result) : result.replications * points * plan.slices.size();
  err << kProgram << ": зерно " << result.seed << "; " << total << " повторений за " << format_real(seconds, 0, 3)
      << " с, " << static_cast<std::uint64_t>(seconds > 0 ? static_cast<double>(total) / seconds : 0)
      << " повторений/с, потоков " << threads << '\n';
  if (result.precision) {
    err << kProgram << ": точность " << general_text(result.precision->target) << ": "
        << (result.precision->met ? "достигнута" : "не достигнута") << ", повторений в точке "
        << result.precision->replications << '\n';
  }
  if (result.optimize) {
    summarise_search(result, err);
    return;
  }
  if (plan.options.format == Format::table || plan.options.format == Format::summary) return;
  for (std::size_t s = 0; s < result.slices.size(); ++s) {
    const std::string value = result.vary ? result.vary->name + " = " + vary_value_text(*result.vary, s) + ": " : "";
    for (const std::string& line : best_lines(result.slices[s])) err << kProgram << ": " << value << line << '\n';
  }
  for (const std::string& line : study_best_lines(result)) err << kProgram << ": " << line << '\n';
}

void summarise_search(const StudyResult& result, std::ostream& err) {
  for (std::size_t s = 0; s < result.slices.size(); ++s) {
    if (!result.slices[s].optimum) continue;
    const std::string value = result.vary ? result.vary->name + " = " + vary_value_text(*result.vary, s) + ": " : "";
    for (const std::string& line : optimum_lines(*result.slices[s].optimum)) {
      err << kProgram << ": " << value << line << '\n';
    }
  }
}

int finish(const StudyResult& result, int signal, int written, std::ostream& err) {
  if (!result.interrupted && signal == 0) return written;
  if (result.optimize) {
    err << kProgram << ": прервано: "
        << (result.slices.empty() ? "ни один раунд поиска не завершен, не записано ничего"
                                  : "записан последний полный раунд поиска")
        << '\n';
    return 128 + (signal != 0 ? signal : SIGINT);
  }
  // A signal that came after the last block still says so, in the status
  // too: a script that runs studies in a loop must see its Ctrl-C.
  const std::uint64_t planned = result.interrupted ? result.requested : result.replications;
  err << kProgram << ": прервано: " << result.replications << " из " << planned << " повторений\n";
  return 128 + (signal != 0 ? signal : SIGINT);
}

}  // namespace cbmsim
