#!/usr/bin/env bash
# The Debian packages a job needs, and whether they are here.
#
#   tools/deps.sh GROUP...   groups: build test bench ci
#
# Prints nothing and succeeds when everything is present. Otherwise, as root,
# runs one `apt-get update` and one `apt-get install` of what is missing; as
# anyone else, says exactly what to install and fails.
set -euo pipefail

# What each group needs, as Debian package names.
packages_of() {
  case "$1" in
    build) echo make cmake ninja-build g++ ;;
    # Everything the suite uses, so that nothing is skipped: the workbook
    # (libxlsxwriter), the runs under a launcher (Open MPI), the SIMD lanes
    # (Highway), the files read back (python3 with openpyxl, Chromium,
    # poppler's pdftotext for the printed report), and the Python module
    # (pybind11 and python3's headers) with its tests (pytest, pandas, and
    # matplotlib for the example that plots).
    test) echo make cmake ninja-build g++ libgtest-dev tmux pkg-config libxlsxwriter-dev libopenmpi-dev openmpi-bin \
      libhwy-dev python3 python3-openpyxl chromium poppler-utils \
      python3-dev pybind11-dev python3-pybind11 python3-pandas python3-pytest python3-matplotlib ;;
    bench) echo make cmake ninja-build g++ libbenchmark-dev ;;
    # CI: the suite with nothing skipped (python3, Chromium, openpyxl and
    # libxlsxwriter for the plot, report and workbook read back; Open MPI for
    # the runs under the launcher; Highway for the lane kernel), the benchmarks built, the sanitizer
    # builds, fuzzing with clang (libFuzzer and clang's sanitizer runtimes
    # are in libclang-rt-dev, which apt may leave out as a mere
    # recommendation), the format check, and the Python module with its
    # tests (as for test).
    ci) echo make cmake ninja-build g++ libgtest-dev tmux libbenchmark-dev python3 chromium python3-openpyxl \
      pkg-config libxlsxwriter-dev libopenmpi-dev openmpi-bin libhwy-dev poppler-utils clang libclang-rt-dev clang-format \
      python3-dev pybind11-dev python3-pybind11 python3-pandas python3-pytest python3-matplotlib ;;
    *) echo "deps: unknown group $1 (build, test, bench, ci)" >&2; exit 2 ;;
  esac
}

# Whether a package's part that this project uses is present, whichever way
# it was installed.
have_header() {
  local dir
  for dir in /usr/include /usr/local/include; do [ -e "$dir/$1" ] && return 0; done
  return 1
}
python3_imports() { [ -x /usr/bin/python3 ] && /usr/bin/python3 -c "import $1" >/dev/null 2>&1; }
present() {
  case "$1" in
    ninja-build) command -v ninja >/dev/null ;;
    clang) command -v clang++ >/dev/null ;;
    libclang-rt-dev) command -v clang++ >/dev/null && compgen -G "$(clang++ -print-runtime-dir)/libclang_rt.fuzzer*.a" >/dev/null ;;
    libgtest-dev) have_header gtest/gtest.h ;;
    libhwy-dev) have_header hwy/highway.h ;;
    poppler-utils) command -v pdftotext >/dev/null ;;
    pkg-config) command -v pkg-config >/dev/null ;;
    libbenchmark-dev) have_header benchmark/benchmark.h ;;
    libhwy-dev) have_header hwy/highway.h ;;
    libxlsxwriter-dev) have_header xlsxwriter.h ;;
    libopenmpi-dev) command -v mpicxx >/dev/null ;;
    openmpi-bin) command -v mpirun >/dev/null ;;
    # The tests use Debian's python3, which may not be the first on the path.
    python3) [ -x /usr/bin/python3 ] ;;
    python3-openpyxl) python3_imports openpyxl ;;
    python3-pybind11) python3_imports pybind11 ;;
    python3-pandas) python3_imports pandas ;;
    python3-pytest) python3_imports pytest ;;
    python3-matplotlib) python3_imports matplotlib ;;
    python3-dev) [ -x /usr/bin/python3 ] &&
      [ -e "$(/usr/bin/python3 -c 'import sysconfig; print(sysconfig.get_path("include"))')/Python.h" ] ;;
    pybind11-dev) have_header pybind11/pybind11.h ;;
    chromium) command -v chromium >/dev/null || command -v chromium-browser >/dev/null ;;
    *) command -v "$1" >/dev/null ;;
  esac
}

wanted=()
for group in "$@"; do
  for package in $(packages_of "$group"); do
    case " ${wanted[*]-} " in *" $package "*) ;; *) wanted+=("$package") ;; esac
  done
done

missing=()
for package in ${wanted[@]+"${wanted[@]}"}; do present "$package" || missing+=("$package"); done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
  echo "deps: installing ${missing[*]}" >&2
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >&2
  exit 0
fi
echo "deps: missing Debian packages: ${missing[*]}" >&2
echo "deps: install them as root (apt-get install ${missing[*]}), or run this as root to have them installed" >&2
exit 1
