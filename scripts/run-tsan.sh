#!/usr/bin/env bash
# `make tsan`: builds the given test programs with ThreadSanitizer into BUILD_DIR and runs each.
#   scripts/run-tsan.sh BUILD_DIR TEST_PROGRAM...
# tests/tsan.supp silences third-party code only; a report in our code fails the run.
set -uo pipefail
cd "$(dirname "$0")/.."
build=$1
shift
jobs=${JOBS:-$(nproc)}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_TSAN=ON -DQV_BUILD_TESTS=ON >/dev/null || exit 1
cmake --build "$build" -j "$jobs" --target gen_camera_data mirelux_resource_dll mirelux_language_eng "$@" || exit 1

export TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp second_deadlock_stack=1 history_size=4 ${TSAN_OPTIONS:-}"
# ThreadSanitizer needs its fixed shadow layout; with a wide mmap randomisation (vm.mmap_rnd_bits
# above 28 on newer kernels) the first mapping can land inside it and the program dies at start.
# The same program runs with randomisation off.
run() {
  local out
  out=$(mktemp)
  (cd "$build/bin" && "./$1") >"$out" 2>&1
  local rc=$?
  if grep -q -E 'unexpected memory mapping|FATAL: ThreadSanitizer' "$out"; then
    echo "tsan: $1 could not start with address randomisation; running it under setarch -R"
    (cd "$build/bin" && setarch "$(uname -m)" -R "./$1") >"$out" 2>&1
    rc=$?
  fi
  grep -E '^(WARNING: ThreadSanitizer|SUMMARY: ThreadSanitizer|\[  (PASSED|FAILED) )' "$out" | sort | uniq -c
  cp "$out" "$build/tsan-$1.log"
  rm -f "$out"
  return $rc
}

failed=()
for t in "$@"; do
  echo "tsan: $t"
  run "$t" || failed+=("$t")
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "tsan: reports or failures in: ${failed[*]} (full output in $build/tsan-<program>.log)"
  exit 1
fi
echo "tsan: clean"
