# Thin wrapper over CMake. `make demo` and `make test` install what is missing first.
JOBS     ?= $(shell nproc)
BUILD    ?= build
GCC      ?= build-gcc
RELEASE  ?= build-release
DEMO     ?= build-demo
CMAKE_CC  = -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
CMAKE_GCC = -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++

.PHONY: all deps configure build build-gcc build-demo test fuzz demo bench clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_CC) -DCMAKE_BUILD_TYPE=Debug \
	    -DMV_SANITIZE=ON -DMV_FUZZ=ON -DMV_TESTS=ON

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The same tests built by GCC in Release (no sanitizers, no fuzzers): results must not depend on
# the compiler or the optimiser.
$(GCC)/build.ninja:
	cmake -S . -B $(GCC) -G Ninja $(CMAKE_GCC) -DCMAKE_BUILD_TYPE=Release \
	    -DMV_SANITIZE=OFF -DMV_FUZZ=OFF -DMV_TESTS=ON

build-gcc: deps $(GCC)/build.ninja
	cmake --build $(GCC) -j $(JOBS)

test: build build-gcc
	scripts/run-tests $(BUILD) $(JOBS)
	scripts/run-tests $(GCC) $(JOBS)

# Every fuzz target for FUZZ_SECONDS each (`make fuzz FUZZ_SECONDS=600`), seeded from
# tests/fuzz/corpus/<name>/ (and a dictionary where the build writes one, as for `script`); new
# inputs go to $(BUILD)/tests/fuzz-corpus/<name>/. Paths are absolute: targets that read files
# run in a private working directory.
FUZZ_SECONDS ?= 60
fuzz: build
	@set -e; for target in $(abspath $(BUILD))/tests/fuzz_*; do \
	    name=$${target##*/fuzz_}; \
	    mkdir -p $(abspath $(BUILD))/tests/fuzz-corpus/$$name; \
	    echo "fuzz $$name: $(FUZZ_SECONDS) s"; \
	    dictionary=$(abspath $(BUILD))/tests/fuzz-dict/$$name.dict; \
	    [ -f $$dictionary ] && dictionary=-dict=$$dictionary || dictionary=; \
	    MV_SOURCE_DIR=$(CURDIR) $$target -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 \
	        -malloc_limit_mb=1100 -timeout=10 -print_final_stats=1 $$dictionary \
	        $(abspath $(BUILD))/tests/fuzz-corpus/$$name $(CURDIR)/tests/fuzz/corpus/$$name; \
	done

# The demo needs only the engine: a Release build of it and of the model tool (which the guide's
# and the examples' commands use), in its own folder.
$(DEMO)/build.ninja:
	cmake -S . -B $(DEMO) -G Ninja $(CMAKE_CC) -DCMAKE_BUILD_TYPE=Release \
	    -DMV_SANITIZE=OFF -DMV_FUZZ=OFF -DMV_TESTS=OFF -DMV_BENCH=OFF

build-demo: deps $(DEMO)/build.ninja
	cmake --build $(DEMO) -j $(JOBS) --target mvengine mvmakemodel

demo: build-demo
	scripts/run-demo $(DEMO)
	scripts/run-demo $(DEMO) -i player.script $(if $(DISPLAY),,--input player.input --frames 420 --step 0.02)

bench: deps
	cmake -S . -B $(RELEASE) -G Ninja $(CMAKE_CC) -DCMAKE_BUILD_TYPE=Release \
	    -DMV_TESTS=OFF -DMV_BENCH=ON
	cmake --build $(RELEASE) -j $(JOBS)
	scripts/run-bench $(RELEASE)

clean:
	rm -rf $(BUILD) $(GCC) $(RELEASE) $(DEMO)
