# Two commands for a newcomer: `make run` and `make test`.
# PRESET=asan builds and tests under AddressSanitizer and UBSan.
PRESET ?= default
BUILD  := build/$(PRESET)

.PHONY: all build run test bench install clean

all: build

# Build messages go to standard error, so that `make run < answers > out`
# leaves only the program's own output in `out`.
$(BUILD)/build.ninja:
	@cmake --preset $(PRESET) >&2

build: $(BUILD)/build.ninja
	@cmake --build --preset $(PRESET) >&2

run: build
	@$(BUILD)/cbmsim

test: build
	ctest --preset $(PRESET)

bench: build
	$(BUILD)/cbmsim_bench

install: build
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

clean:
	rm -rf build
