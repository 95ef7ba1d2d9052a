# The two commands of the README, plus benchmarks, checks and sanitizers. Everything goes through CMake and Ninja.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
# Test programs spend much of their time waiting on sockets, timers and child processes: CTest runs two
# per core (on two cores the suite takes 451 s instead of 631 s).
TEST_JOBS ?= $(shell echo $$(( 2 * $(JOBS) )))
TEST_DIR := build/test
RELEASE_DIR := build/release
PREFIX ?= /usr/local
BENCH_DIR := build/bench
FUZZ_DIR := build/fuzz
FUZZ_SECONDS ?= 600
FUZZ_PARALLEL ?= 1
TSAN_DIR := build/tsan
# `make tsan` runs every test program of the tree under ThreadSanitizer (CMake lists them in
# build/tsan/test-programs.txt), TSAN_JOBS at a time (default JOBS); TSAN_TESTS="a b" runs only those.
TSAN_TESTS ?=
# TSAN_SKIP="a b" leaves those out.
TSAN_SKIP ?=
# `make tsan-changed`: the programs that run a source changed since TSAN_BASE (what CI runs).
TSAN_BASE ?= HEAD~1

.PHONY: all deps build-test build-release test run run-dravel run-halvey bench fuzz format format-check tidy tsan tsan-changed install clean

all: build-release

deps:
	@bash scripts/install-deps.sh

# QV_PCH=ON turns on the precompiled Qt headers (off by default).
PCH_FLAG := $(if $(QV_PCH),-DQV_PCH=$(QV_PCH),)

build-test: deps
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE=ON -DQV_BUILD_TESTS=ON -DQV_WERROR=ON $(PCH_FLAG)
	cmake --build $(TEST_DIR) -j $(JOBS)

build-release: deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=ON -DQV_TESTS_EXCLUDE_FROM_ALL=ON -DQV_WERROR=ON
	cmake --build $(RELEASE_DIR) -j $(JOBS)

test: build-test
	cd $(TEST_DIR) && ctest --output-on-failure -j $(TEST_JOBS) --timeout 600

run: build-release
	bash scripts/run-demo.sh $(RELEASE_DIR)

run-dravel: build-release
	bash scripts/run-dravel.sh $(RELEASE_DIR)

# Halvey needs no camera: it reads radiometric JPEG files the user opens.
run-halvey: build-release
	$(RELEASE_DIR)/bin/halvey

bench: deps
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=ON -DQV_TESTS_EXCLUDE_FROM_ALL=ON -DQV_BUILD_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS)
	@echo "Benchmarks are in $(BENCH_DIR)/bin (bench_*)."

# Every fuzz target (clang, libFuzzer) for FUZZ_SECONDS each; FUZZ_PARALLEL targets at a time.
fuzz: deps
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DQV_BUILD_FUZZ=ON -DQV_BUILD_TESTS=OFF
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target qv_fuzz_targets
	bash scripts/run-fuzz.sh $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ_PARALLEL)

# Formats every C++ file of the tree in place; format-check only reports (CI runs it).
format:
	bash scripts/check-format.sh --fix

format-check:
	bash scripts/check-format.sh

# clang-tidy over the tree with the checks in .clang-tidy; fails on any finding. TIDY_FILES=... for a few
# files, TIDY_BASE=<commit> for the sources changed since that commit (and those including a changed header).
tidy: deps
	bash scripts/run-tidy.sh $(if $(TIDY_BASE),--changed $(TIDY_BASE),$(TIDY_FILES))

# ThreadSanitizer build and run of every test program (or TSAN_TESTS).
tsan: deps
	JOBS=$(JOBS) TSAN_SKIP="$(TSAN_SKIP)" bash scripts/run-tsan.sh $(TSAN_DIR) $(TSAN_TESTS)

tsan-changed: deps
	JOBS=$(JOBS) TSAN_SKIP="$(TSAN_SKIP)" bash scripts/run-tsan.sh $(TSAN_DIR) --changed $(TSAN_BASE)

# Installs the Release build into PREFIX (a folder of programs, libraries and data files).
install: build-release
	cmake --install $(RELEASE_DIR) --prefix $(PREFIX)

clean:
	rm -rf build
