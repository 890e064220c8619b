# Two commands for a newcomer: `make run` and `make test`.
# PRESET=asan builds and tests under AddressSanitizer and UBSan.
PRESET ?= default
BUILD  := build/$(PRESET)

.PHONY: all build run test bench install clean

all: build

$(BUILD)/build.ninja:
	cmake --preset $(PRESET)

build: $(BUILD)/build.ninja
	cmake --build --preset $(PRESET)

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
