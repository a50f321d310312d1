# Thin wrapper over CMake. `make demo` and `make test` install what is missing first.
JOBS     ?= $(shell nproc)
BUILD    ?= build
RELEASE  ?= build-release
CMAKE_CC  = -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++

.PHONY: all deps configure build test demo bench clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_CC) -DCMAKE_BUILD_TYPE=Debug \
	    -DMV_SANITIZE=ON -DMV_FUZZ=ON -DMV_TESTS=ON

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	scripts/run-tests $(BUILD) $(JOBS)

demo: build
	scripts/run-demo $(BUILD)

bench: deps
	cmake -S . -B $(RELEASE) -G Ninja $(CMAKE_CC) -DCMAKE_BUILD_TYPE=Release \
	    -DMV_TESTS=OFF -DMV_BENCH=ON
	cmake --build $(RELEASE) -j $(JOBS)
	scripts/run-bench $(RELEASE)

clean:
	rm -rf $(BUILD) $(RELEASE)
