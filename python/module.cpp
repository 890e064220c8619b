// The Python module cbmsim: a study run as one call on the engine of
// cbmsim-batch (batch/cli/api.hpp), its result the command line's csv as a
// pandas DataFrame. The options are turned into the command line's tokens
// and read by its option table, so a fault says what the command line says.
//
// The engine runs on a thread of its own with the GIL released; the calling
// thread waits in short slices, taking the GIL back only to look for Ctrl-C
// and to call the progress callback.
#include <pybind11/pybind11.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "batch/cli/api.hpp"
#include "batch/cli/messages.hpp"
#include "batch_version.hpp"
#include "simulation/runcycle.hpp"

namespace py = pybind11;

namespace cbmsim {
namespace {

/// How often the waiting thread looks for Ctrl-C, and the shortest time
/// between two calls of the progress callback.
constexpr std::chrono::milliseconds kWaitSlice{20};
constexpr std::chrono::milliseconds kProgressSpacing{100};

// ---- Python values as the command line's tokens --------------------------

bool is_text(py::handle value) { return PyUnicode_Check(value.ptr()) || PyBytes_Check(value.ptr()); }

/// An integer (a bool is not one): its decimal digits, the sign included,
/// so that the option table judges the range.
std::optional<std::string> as_integer_token(py::handle value) {
  if (PyBool_Check(value.ptr()) || is_text(value)) return std::nullopt;
  PyObject* const index = PyNumber_Index(value.ptr());
  if (index == nullptr) {
    PyErr_Clear();
    return std::nullopt;
  }
  return py::str(py::reinterpret_steal<py::object>(index)).cast<std::string>();
}

std::string integer_token(py::handle value, const std::string& name) {
  if (std::optional<std::string> token = as_integer_token(value)) return *token;
  throw py::type_error(name + ": ожидается целое число, получено " + py::repr(value).cast<std::string>());
}

/// A real: an integer as its digits, anything else with __float__ as the
/// shortest text that reads back as the same double (Python's repr).
std::string real_token(py::handle value, const std::string& name) {
  if (std::optional<std::string> token = as_integer_token(value)) return *token;
  if (!PyBool_Check(value.ptr()) && !is_text(value)) {
    PyObject* const real = PyNumber_Float(value.ptr());
    if (real != nullptr) return py::repr(py::reinterpret_steal<py::object>(real)).cast<std::string>();
    PyErr_Clear();
  }
  throw py::type_error(name + ": ожидается число, получено " + py::repr(value).cast<std::string>());
}

std::optional<std::string> option_token(py::handle value, const std::string& name, bool real) {
  if (value.is_none()) return std::nullopt;
  return real ? real_token(value, name) : integer_token(value, name);
}

/// vary=("AP", 0.6, 0.9, 4), or the command line's "AP=0.6:0.9:4".
std::optional<std::string> vary_token(py::handle vary) {
  if (vary.is_none()) return std::nullopt;
  if (PyUnicode_Check(vary.ptr())) return vary.cast<std::string>();
  if ((PyTuple_Check(vary.ptr()) || PyList_Check(vary.ptr())) && py::len(vary) == 4) {
    const py::sequence items = py::reinterpret_borrow<py::sequence>(vary);
    if (PyUnicode_Check(items[0].ptr())) {
      return items[0].cast<std::string>() + "=" + real_token(items[1], "vary") + ":" + real_token(items[2], "vary") +
             ":" + integer_token(items[3], "vary");
    }
  }
  throw py::type_error("vary: ожидается (ИМЯ, ОТ, ДО, ЧИСЛО) или \"ИМЯ=ОТ:ДО:ЧИСЛО\", получено " +
                       py::repr(vary).cast<std::string>());
}

/// A path as the file system takes it (os.fsencode: any str or PathLike).
std::string path_of(py::handle path) {
  return py::module_::import("os").attr("fsencode")(path).cast<py::bytes>().cast<std::string>();
}

/// A study given as entries: the study file of its items, one a line, in
/// their order. Each value is written as typed (a str) or as its number.
std::string study_text(py::handle entries) {
  std::string text;
  for (const py::handle item : entries.attr("items")()) {
    const py::tuple pair = py::reinterpret_borrow<py::tuple>(item);
    if (!PyUnicode_Check(pair[0].ptr())) {
      throw py::type_error("имя записи должно быть строкой, получено " + py::repr(pair[0]).cast<std::string>());
    }
    const std::string name = pair[0].cast<std::string>();
    // Such a name or value would be read as more than one line, or cut.
    if (name.find_first_of("=#\r\n") != std::string::npos) {
      throw py::value_error(py::repr(pair[0]).cast<std::string>() +
                            ": в имени записи недопустимы \"=\", \"#\" и перевод строки");
    }
    std::string value;
    if (PyUnicode_Check(pair[1].ptr())) {
      value = pair[1].cast<std::string>();
      if (value.find_first_of("#\r\n") != std::string::npos) {
        throw py::value_error(name + ": " + py::repr(pair[1]).cast<std::string>() +
                              " — в значении недопустимы \"#\" и перевод строки");
      }
    } else {
      value = real_token(pair[1], name);
    }
    text += name + " = " + value + "\n";
  }
  return text;
}

/// The study argument: a dict of entries, the text of a study file (a str
/// with a line break or "="), or the path of one (a str or a PathLike).
void set_study(StudyRequest& request, py::handle study) {
  if (py::isinstance(study, py::module_::import("collections.abc").attr("Mapping"))) {
    request.study = study_text(study);
    request.study_is_text = true;
    return;
  }
  if (PyUnicode_Check(study.ptr())) {
    const std::string text = study.cast<std::string>();
    if (text.find_first_of("\n=") != std::string::npos) {
      request.study = text;
      request.study_is_text = true;
      return;
    }
  } else if (!py::hasattr(study, "__fspath__")) {
    throw py::type_error("study: ожидается путь к файлу исследования, его текст или словарь записей, получено " +
                         py::repr(study).cast<std::string>());
  }
  request.study = path_of(study);
  request.study_is_text = false;
}

// ---- The run ---------------------------------------------------------------

/// A computed study, with the plan its outputs are written from.
struct Run {
  RunPlan plan;
  StudyResult result;
};

/// The engine on a thread of its own. The calling thread waits for it in
/// wait(); leaving before the end (an exception, Ctrl-C) abandons the run
/// and joins the thread, so that no thread outlives the call.
class EngineThread {
 public:
  EngineThread(Run& run, const RunControl& hooks) {
    watch_.stop = &stop_;
    watch_.abandon = &abandon_;
    watch_.messages = &messages_;
    watch_.hooks = hooks;
    watch_.progress = [this](std::uint64_t done, std::uint64_t planned) {
      const std::lock_guard<std::mutex> lock(mutex_);
      progress_ = {done, planned};
    };
    thread_ = std::thread([this, &run] {
      bool done = false;
      try {
        run.result = run_study(run.plan, watch_);
        done = true;
      } catch (...) {
        error_ = std::current_exception();
      }
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        // The engine reports between the calling thread's tasks; at the end
        // every cycle planned is done.
        if (done) progress_.first = progress_.second;
        finished_ = true;
      }
      changed_.notify_all();
    });
  }
  EngineThread(const EngineThread&) = delete;
  EngineThread& operator=(const EngineThread&) = delete;
  ~EngineThread() {
    abandon_ = true;
    join();
  }

  /// Until the run ends: the progress callback (if not None) at most every
  /// kProgressSpacing, and once more with the final counts; Ctrl-C (or
  /// whatever a signal handler raises) stops the run and is raised once its
  /// threads have stopped. The engine's own exception is rethrown.
  void wait(py::handle progress) {
    for (;;) {
      bool finished = false;
      {
        const py::gil_scoped_release unlocked;
        std::unique_lock<std::mutex> lock(mutex_);
        finished = changed_.wait_for(lock, kWaitSlice, [this] { return finished_; });
      }
      if (finished) break;
      if (PyErr_CheckSignals() != 0) {
        py::error_already_set raised;
        stop_ = SIGINT;
        abandon_ = true;
        join();
        throw raised;
      }
      if (!progress.is_none() && std::chrono::steady_clock::now() - last_call_ >= kProgressSpacing) {
        report(progress);
      }
    }
    join();
    if (error_) std::rethrow_exception(error_);
    if (!progress.is_none() && (!called_ || reported_ != current())) {
      const auto due = last_call_ + kProgressSpacing;
      if (std::chrono::steady_clock::now() < due) {
        const py::gil_scoped_release unlocked;
        std::this_thread::sleep_until(due);
      }
      report(progress);
    }
    for (const std::string& line : message_lines(messages_.str())) {
      if (PyErr_WarnEx(PyExc_RuntimeWarning, line.c_str(), 1) != 0) throw py::error_already_set();
    }
  }

 private:
  using Counts = std::pair<std::uint64_t, std::uint64_t>;

  Counts current() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return progress_;
  }

  /// Calls progress(done, total) if the counts moved since the last call.
  void report(py::handle progress) {
    const Counts now = current();
    if (called_ && now == reported_) return;
    if (!called_ && now.second == 0) return;  // nothing planned yet
    called_ = true;
    reported_ = now;
    last_call_ = std::chrono::steady_clock::now();
    progress(now.first, now.second);
  }

  void join() {
    if (!thread_.joinable()) return;
    const py::gil_scoped_release unlocked;
    thread_.join();
  }

  std::atomic<int> stop_{0};
  std::atomic<bool> abandon_{false};
  std::ostringstream messages_;  ///< written by the engine's thread only, read after it ended
  StudyWatch watch_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool finished_ = false;
  Counts progress_{0, 0};
  std::exception_ptr error_;
  bool called_ = false;
  Counts reported_{0, 0};
  std::chrono::steady_clock::time_point last_call_{};
  std::thread thread_;
};

/// What run() returns.
class Result {
 public:
  explicit Result(std::shared_ptr<const Run> run) : run_(std::move(run)) {}

  std::uint64_t seed() const { return run_->result.seed; }
  std::uint64_t replications() const { return run_->result.replications; }
  bool interrupted() const { return run_->result.interrupted; }
  const std::string& csv() const {
    if (!csv_) csv_ = csv_text(run_->plan, run_->result);
    return *csv_;
  }
  const std::string& json() const {
    if (!json_) json_ = json_text(run_->plan, run_->result);
    return *json_;
  }

  py::object to_pandas() const {
    const py::object text = py::module_::import("io").attr("StringIO")(csv());
    return py::module_::import("pandas").attr("read_csv")(text, py::arg("float_precision") = "round_trip");
  }

  /// KTI1 and TREL: the best point of the grid (json "best"), or over a
  /// second entry the best pair (json "overall"); None where no point has
  /// a figure.
  py::dict best() const {
    const py::dict document = parsed();
    py::dict best;
    if (run_->result.vary) {
      const py::dict overall = document["overall"].cast<py::dict>();
      for (const char* name : {"KTI1", "TREL"}) best[name] = overall[name];
      return best;
    }
    const py::dict grid = document["best"].cast<py::dict>();
    for (const char* name : {"KTI1", "TREL"}) {
      best[name] = py::none();
      if (!grid.contains(name) || grid[name].is_none()) continue;
      py::dict point;
      for (const auto [key, value] : py::reinterpret_borrow<py::dict>(grid[name])) {
        if (key.cast<std::string>() != "maybe_best") point[key] = value;
      }
      best[name] = point;
    }
    return best;
  }

  /// KTI1 and TREL: the points that may be best; over a second entry, for
  /// each of its values.
  py::dict maybe_best() const {
    const py::dict document = parsed();
    auto points_of = [](py::handle best, const char* name) -> py::object {
      const py::dict grid = py::reinterpret_borrow<py::dict>(best);
      if (!grid.contains(name) || grid[name].is_none()) return py::list();
      return grid[name]["maybe_best"];
    };
    py::dict maybe;
    for (const char* name : {"KTI1", "TREL"}) {
      if (!run_->result.vary) {
        maybe[name] = points_of(document["best"], name);
        continue;
      }
      py::dict by_value;
      for (const py::handle slice : document["slices"]) {
        by_value[slice[py::str(run_->result.vary->name)]] = points_of(slice["best"], name);
      }
      maybe[name] = by_value;
    }
    return maybe;
  }

  void write_plot(const py::object& path) const { write(path, write_plot_file); }
  void write_report(const py::object& path) const { write(path, write_report_file); }
  void write_xlsx(const py::object& path) const { write(path, write_xlsx_file); }

  std::string repr() const {
    const StudyResult& r = run_->result;
    std::string text = "<cbmsim.Result seed=" + std::to_string(r.seed) +
                       " replications=" + std::to_string(r.replications) +
                       " points=" + std::to_string(r.slices.empty() ? 0 : r.slices.front().points.size());
    if (r.vary) text += " vary=" + r.vary->name + "×" + std::to_string(r.vary->values.size());
    return text + (r.interrupted ? " interrupted>" : ">");
  }

 private:
  py::dict parsed() const { return py::module_::import("json").attr("loads")(json()); }

  template <class Writer>
  void write(py::handle path, Writer writer) const {
    const std::string file = path_of(path);
    const py::gil_scoped_release unlocked;
    writer(run_->plan, run_->result, file);
  }

  std::shared_ptr<const Run> run_;
  mutable std::optional<std::string> csv_, json_;
};

StudyRequest request_of(py::handle study) {
  StudyRequest request;
  set_study(request, study);
  return request;
}

py::dict read_study(const py::object& study) {
  const StudyRequest request = request_of(study);
  py::dict entries;
  for (const StudyEntry& entry : read_study_entries(request)) {
    const py::str name(std::string(entry.name));
    if (entry.integer) entries[name] = py::int_(static_cast<long long>(entry.value));
    else entries[name] = py::float_(entry.value);
  }
  return entries;
}

Result run_with_hooks(const py::object& study, const py::object& seed, const py::object& replications,
                      const py::object& points, const py::object& threads, const py::object& vary,
                      const py::object& precision, const py::object& progress, const RunControl& hooks) {
  StudyRequest request = request_of(study);
  request.seed = option_token(seed, "seed", false);
  request.replications = option_token(replications, "replications", false);
  request.points = option_token(points, "points", false);
  request.threads = option_token(threads, "threads", false);
  request.vary = vary_token(vary);
  request.precision = option_token(precision, "precision", true);
  if (!progress.is_none() && !PyCallable_Check(progress.ptr())) {
    throw py::type_error("progress: ожидается функция (done, total), получено " +
                         py::repr(progress).cast<std::string>());
  }
  auto run = std::make_shared<Run>();
  run->plan = plan_study(request);
  {
    EngineThread engine(*run, hooks);
    engine.wait(progress);
  }
  return Result(std::move(run));
}

Result run(const py::object& study, const py::object& seed, const py::object& replications, const py::object& points,
           const py::object& threads, const py::object& vary, const py::object& precision, const py::object& progress) {
  return run_with_hooks(study, seed, replications, points, threads, vary, precision, progress, {});
}

/// For the tests: the same run, in which task `task` of either pass meets a
/// cycle without end, as a study past the entry checks would.
Result run_meeting_endless_cycle(std::uint64_t task, const py::object& study, const py::object& replications) {
  RunControl hooks;
  hooks.task_starting = [task](std::uint64_t started) {
    if (started == task) throw EndlessCycle(0.05, EndlessCycle::Cause::interval_bound);
  };
  return run_with_hooks(study, py::none(), replications, py::none(), py::none(), py::none(), py::none(), py::none(),
                        hooks);
}

// ---- Docstrings --------------------------------------------------------

constexpr const char* kModuleDoc = R"(Condition-based maintenance studies on the engine of cbmsim-batch.

A study is one call, and its result holds what the command line writes:

    >>> import cbmsim
    >>> result = cbmsim.run("examples/variant1-normal.study", seed=42)
    >>> frame = result.to_pandas()          # the csv, as a DataFrame
    >>> result.best["KTI1"]["HT"]           # the periodicity of the highest KTI1

The same study, seed and options give the same numbers as
`cbmsim-batch --format csv`, bit for bit, for any number of threads.

A study is the path of a study file, its text (a str with a line break or
"="), or a dict of its entries by name ({"VV": 1, "MM": 1000, ...}). Text and
dicts are read as the command line reads a study from standard input, so
their messages name it <stdin>; a dict is the file of its items, one a line.

Faults raise what the command line would say, without its name in front:
ValueError for a study or an option it refuses, OSError for a file it
cannot write, RuntimeError for a run whose cycle cannot end. Ctrl-C stops a
run and raises KeyboardInterrupt once its threads have stopped.
)";

constexpr const char* kReadStudyDoc = R"(read_study(study) -> dict

The entries of a study by name, in the dialog's order: int for the integer
entries (VV, MM, ZZZZ, UM), float for the others. Only the entries the study
uses are kept (LOMA only under law 3, AP1 and UM only in variants 3 and 4);
MM may be left out, as when run() is given `replications`.

`study` is a path (str or os.PathLike), the text of a study file (a str
with a line break or "="), or a dict of entries, read by the study file's
own rules. Raises ValueError with the study file's messages, one a line.
)";

constexpr const char* kRunDoc =
    R"(run(study, *, seed=None, replications=None, points=None, threads=None, vary=None, precision=None, progress=None) -> Result

Runs a study as `cbmsim-batch` does with the same options, and returns its
Result.

study         a path, the text of a study file, or a dict of entries
              (see read_study)
seed          0 to 2**64 - 1; None: from the clock (Result.seed says which)
replications  per periodicity point, instead of the study's MM
points        periodicity points from NN to DS (default 6)
threads       threads that compute (default: all hardware threads); the
              numbers do not depend on it
vary          a second entry run with the periodicity: ("AP", 0.6, 0.9, 4)
              gives AP = 0.6, 0.7, 0.8, 0.9; or "AP=0.6:0.9:4"
precision     replicate until the 95% half-width of KTI1 and TREL at every
              point is at most this share of its value (0 < precision < 1),
              or until `replications` (default 10**8)
progress      a callable progress(done, total), given the replication
              cycles done and planned; called on the calling thread at most
              10 times a second, and once with the final counts. An
              exception it raises stops the run and is raised.

The engine runs with the GIL released. Ctrl-C (or a signal handler that
raises) stops it at the next block and the exception is raised once its
threads have stopped; no thread is left running. Raises ValueError for an
option or a study the command line refuses (its message), RuntimeError
for a run whose cycle cannot end, TypeError for an argument of the wrong
type.
)";

constexpr const char* kResultDoc = R"(The result of run(): every periodicity point, with its 95% intervals
and its comparison with the best point, as the command line writes it.)";

constexpr const char* kToPandasDoc = R"(to_pandas() -> pandas.DataFrame

The csv of `cbmsim-batch --format csv` as a DataFrame: the same columns in
the same order (with a second entry, its values first), a row per point,
NaN where the csv is empty (a figure not estimated). Read with
float_precision="round_trip", so every number is the run's double.
)";

constexpr const char* kToJsonDoc = R"(to_json() -> str

The text of `cbmsim-batch --format json`.
)";

constexpr const char* kBestDoc = R"(The best points, {"KTI1": ..., "TREL": ...}: the highest KTI1 and the
lowest TREL, each a dict of point, HT, value, lo, hi and grid_end (the
point is an end of the grid: the optimum may lie outside NN..DS), or None
where no point has a figure. With a second entry, the best pair of the
whole study, also with the entry's value and value_end. As in the json.
)";

constexpr const char* kMaybeBestDoc = R"(The points that may be best, {"KTI1": [...], "TREL": [...]}: not
significantly different from the best one (95%, Bonferroni over the grid),
numbered from 1. With a second entry, a dict for each: {value: [points]}.
)";

constexpr const char* kWritePlotDoc = R"(write_plot(path)

Writes the plot, as `cbmsim-batch --plot path` does (an .svg file, written
whole or not at all). Raises ValueError for a path the command line
refuses, OSError when the file cannot be written.
)";

constexpr const char* kWriteReportDoc = R"(write_report(path)

Writes the HTML report, as `cbmsim-batch --report path` does (an .html
file). Raises ValueError for a path the command line refuses, OSError when
the file cannot be written.
)";

constexpr const char* kWriteXlsxDoc = R"(write_xlsx(path)

Writes the workbook, as `cbmsim-batch --xlsx path` does (an .xlsx file).
Raises ValueError for a path the command line refuses, OSError when the
file cannot be written or the module was built without libxlsxwriter.
)";

}  // namespace
}  // namespace cbmsim

PYBIND11_MODULE(cbmsim, m) {
  using namespace cbmsim;
  py::options options;
  options.disable_function_signatures();  // each docstring begins with its own

  m.doc() = kModuleDoc;
  m.attr("__version__") = std::string(kBatchVersion);

  py::register_exception_translator([](std::exception_ptr error) {
    try {
      if (error) std::rethrow_exception(error);
    } catch (const OutputFault& fault) {
      PyErr_SetString(PyExc_OSError, fault.what());
    } catch (const RequestFault& fault) {
      PyErr_SetString(PyExc_ValueError, fault.what());
    } catch (const EndlessCycle& endless) {
      PyErr_SetString(PyExc_RuntimeError, endless_cycle_text(endless.what()).c_str());
    }
  });

  py::class_<Result>(m, "Result", kResultDoc)
      .def_property_readonly("seed", &Result::seed, "The seed of the run (from the clock when run() was given none).")
      .def_property_readonly("replications", &Result::replications, "Replications per point, as run.")
      .def_property_readonly("interrupted", &Result::interrupted,
                             "Whether the run stopped short of its count, as the json says. A run stopped by Ctrl-C "
                             "or by its progress callback raises instead of returning, so a Result of run() is "
                             "always whole (False).")
      .def("to_pandas", &Result::to_pandas, kToPandasDoc)
      .def(
          "to_json", [](const Result& r) { return r.json(); }, kToJsonDoc)
      .def_property_readonly("best", &Result::best, kBestDoc)
      .def_property_readonly("maybe_best", &Result::maybe_best, kMaybeBestDoc)
      .def("write_plot", &Result::write_plot, py::arg("path"), kWritePlotDoc)
      .def("write_report", &Result::write_report, py::arg("path"), kWriteReportDoc)
      .def("write_xlsx", &Result::write_xlsx, py::arg("path"), kWriteXlsxDoc)
      .def("__repr__", &Result::repr);

  m.def("read_study", &read_study, py::arg("study"), kReadStudyDoc);
  m.def("run", &run, py::arg("study"), py::kw_only(), py::arg("seed") = py::none(),
        py::arg("replications") = py::none(), py::arg("points") = py::none(), py::arg("threads") = py::none(),
        py::arg("vary") = py::none(), py::arg("precision") = py::none(), py::arg("progress") = py::none(), kRunDoc);
  m.def("_run_meeting_endless_cycle", &run_meeting_endless_cycle, py::arg("task"), py::arg("study"),
        py::arg("replications"), "For the tests: a run whose task `task` meets a cycle without end.");
}
