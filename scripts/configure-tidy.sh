#!/usr/bin/env bash
# Configures the clang build tree that clang-tidy and the thread-safety analysis read (build/tidy, or
# TIDY_BUILD): Debug, tests and benchmarks on, no sanitizers, one compile command per source.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TIDY_BUILD:-build/tidy}
# The database is made with clang, so it holds only flags clang understands (gcc-only ones such as
# -fno-gnu-unique stay out). A tree configured earlier with another compiler is configured afresh.
fresh=()
if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' "$build/CMakeCache.txt"; then
  fresh=(--fresh)
fi
cmake "${fresh[@]}" -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_BUILD_TESTS=ON -DQV_BUILD_BENCH=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DQV_UNITY=OFF >/dev/null
