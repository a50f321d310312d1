# Thin wrapper over CMake. `make demo` and `make test` install what is missing first.
JOBS     ?= $(shell nproc)
BUILD    ?= build
GCC      ?= build-gcc
RELEASE  ?= build-release
CMAKE_CC  = -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
CMAKE_GCC = -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++

.PHONY: all deps configure build build-gcc test demo bench clean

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

demo: build
	scripts/run-demo $(BUILD)

bench: deps
	cmake -S . -B $(RELEASE) -G Ninja $(CMAKE_CC) -DCMAKE_BUILD_TYPE=Release \
	    -DMV_TESTS=OFF -DMV_BENCH=ON
	cmake --build $(RELEASE) -j $(JOBS)
	scripts/run-bench $(RELEASE)

clean:
	rm -rf $(BUILD) $(GCC) $(RELEASE)
