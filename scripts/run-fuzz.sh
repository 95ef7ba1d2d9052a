#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for the given time, each on a working copy of its seeds.
#   scripts/run-fuzz.sh [BUILD_DIR] [SECONDS] [PARALLEL]
# PARALLEL > 1 runs that many targets at once (one process each). New inputs collect in
# BUILD_DIR/fuzz/work/<target>; failing inputs land in BUILD_DIR/fuzz/findings/<target>-*. Worth keeping
# (small, new coverage or a fixed fault): copy them into the target's corpus folder in the tree.
# Leak checks after every input are off: the libraries keep caches that grow on first use, and checking
# for each of them costs a hundred times the parse; memory faults are still caught by AddressSanitizer.
# The check at exit is off as well: it would only report what a shared library (built without the
# sanitizer runtime in a clang build) keeps until it is unloaded.
set -uo pipefail
build=${1:-build/fuzz}
seconds=${2:-600}
parallel=${3:-1}
shopt -s nullglob
targets=("$build"/fuzz/*.target)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets in $build (configure with -DQV_BUILD_FUZZ=ON and build qv_fuzz_targets)" >&2
  exit 2
fi
mkdir -p "$build/fuzz/findings" "$build/fuzz/logs"

run_one() {
  local t=$1 name bin corpus work
  name=$(basename "$t" .target)
  bin=$(sed -n 1p "$t")
  corpus=$(sed -n 2p "$t")
  work="$build/fuzz/work/$name"
  mkdir -p "$work"
  cp -n "$corpus"/* "$work"/ 2>/dev/null || true
  echo "fuzzing $name for $seconds s"
  if ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" nice "$bin" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -detect_leaks=0 -max_len=65536 -close_fd_mask=3 \
    -print_final_stats=1 -artifact_prefix="$build/fuzz/findings/$name-" "$work" \
    >"$build/fuzz/logs/$name.log" 2>&1; then
    echo "$name: nothing found ($(grep -h 'average_exec_per_sec' "$build/fuzz/logs/$name.log" | tail -1))"
  else
    echo "$name: FAILED, see $build/fuzz/logs/$name.log and $build/fuzz/findings/"
    return 1
  fi
}

failed=0
running=0
for t in "${targets[@]}"; do
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit $failed
