# Two commands for a newcomer: `make run` and `make test`.
#
#   make run                  builds (a compiler, CMake and Ninja suffice) and starts cbmsim
#   make test                 builds and runs every test; as root, installs GoogleTest and
#                             tmux first when they are missing, otherwise says what to install
#   make test PRESET=asan     the same under AddressSanitizer and UBSan
#   make test PRESET=tsan     the batch tests under ThreadSanitizer
#   make bench                both benchmark programs (Google Benchmark, installed likewise);
#                             BENCH_ARGS=... is passed to each
#   make fuzz                 every libFuzzer target for FUZZ_SECONDS each (clang)
#   make format-check         the layout of every .cpp and .hpp against .clang-format
#   make format               rewrites every .cpp and .hpp to that layout
#   WERROR=ON                 warnings are errors (CI builds this way)
#
# CMAKE_BUILD_PARALLEL_LEVEL=N in the environment limits the build to N jobs.
PRESET ?= default
WERROR ?= OFF
FUZZ_SECONDS ?= 30
BENCH_ARGS ?=
BUILD  := build/$(PRESET)

# Build messages go to standard error, so that `make run < answers > out`
# leaves only the program's own output in `out`.
CONFIGURE = cmake --preset $(PRESET) -DCMAKE_COMPILE_WARNING_AS_ERROR=$(WERROR) >&2

# ThreadSanitizer of GCC 12 cannot place its shadow memory when the kernel
# randomises addresses with more than 28 bits (some newer kernels do); its
# tests then run with address randomisation off.
TEST_PREFIX := $(if $(and $(filter tsan,$(PRESET)),$(shell [ "$$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 0)" -gt 28 ] && echo yes)),setarch $(shell uname -m) -R)

.PHONY: all build run test bench fuzz format format-check install clean

all: build

$(BUILD)/build.ninja:
	@tools/deps.sh build
	@$(CONFIGURE)

build: $(BUILD)/build.ninja
	@cmake --build --preset $(PRESET) >&2

run: build
	@$(BUILD)/cbmsim

# Configured again every time, so that a library installed since the last
# configure is found and WERROR takes effect; only warnings are shown.
test:
	@tools/deps.sh test
	@$(CONFIGURE) >/dev/null
	@cmake --build --preset $(PRESET) >&2
	$(TEST_PREFIX) ctest --preset $(PRESET)

bench:
	@tools/deps.sh bench
	@$(CONFIGURE) >/dev/null
	@cmake --build --preset $(PRESET) >&2
	$(BUILD)/cbmsim_bench $(BENCH_ARGS)
	$(BUILD)/cbmsim_batch_bench $(BENCH_ARGS)

fuzz:
	fuzz/run.sh $(FUZZ_SECONDS)

format-check:
	@tools/format.sh --check

format:
	@tools/format.sh

install: build
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

clean:
	rm -rf build
