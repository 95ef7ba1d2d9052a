#!/usr/bin/env bash
# `make tsan`: builds test programs with ThreadSanitizer into BUILD_DIR and runs each.
#   scripts/run-tsan.sh BUILD_DIR [TEST_PROGRAM...]
#   scripts/run-tsan.sh BUILD_DIR --changed BASE
# Without programs: every test program of the tree (BUILD_DIR/test-programs.txt, written by CMake) but
# those in TSAN_SKIP. --changed BASE: the programs that run a file changed since the commit BASE, built
# into them or into anything of the tree they link, however indirectly (scripts/tsan-select.sh).
# TSAN_JOBS programs run at a time (default: JOBS); TSAN_LIST=1 only prints the programs chosen. tests/tsan.supp silences third-party code only; a
# report in our code fails the run.
set -uo pipefail
cd "$(dirname "$0")/.."
build=$1
shift
jobs=${JOBS:-$(nproc)}
run_jobs=${TSAN_JOBS:-$jobs}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_TSAN=ON -DQV_BUILD_TESTS=ON >/dev/null || exit 1

programs=()
if [ $# -ge 2 ] && [ "$1" = "--changed" ]; then
  # Build scripts and data files outside every program's folders select nothing.
  mapfile -t changed < <(git diff --name-only "$2" -- '*.cpp' '*.h' '*.ui' '*.qrc')
  mapfile -t programs < <(bash scripts/tsan-select.sh "$build/test-sources.txt" "${changed[@]}")
  if [ ${#programs[@]} -eq 0 ]; then
    echo "tsan: no test program is built from what changed since $2"
    exit 0
  fi
elif [ $# -gt 0 ]; then
  programs=("$@")
else
  mapfile -t programs < <(printf '%s\n' ${TSAN_SKIP:-} | grep -vxF -f - "$build/test-programs.txt")
fi

if [ -n "${TSAN_LIST:-}" ]; then
  printf '%s\n' "${programs[@]}"
  exit 0
fi

# The simulator too, which the camera tests start (the programs a test starts are its dependencies).
cmake --build "$build" -j "$jobs" --target gen_camera_data mirelux_resource_dll mirelux_language_eng camsim \
  "${programs[@]}" || exit 1

export TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp second_deadlock_stack=1 history_size=4 ${TSAN_OPTIONS:-}"
# ThreadSanitizer needs its fixed shadow layout; with a wide mmap randomisation (vm.mmap_rnd_bits
# above 28 on newer kernels) the first mapping can land inside it and the program dies at start.
# The same program runs with randomisation off.
# Options a program needs of its own. halvey_tests starts localedef through QProcess once threads run:
# after a fork in a program with threads ThreadSanitizer by default refuses to start another thread
# (die_after_fork), though the child only runs exec.
declare -A own_options=([halvey_tests]="die_after_fork=0")
run() {
  local log="$build/tsan-$1.log" start=$SECONDS rc
  local options="$TSAN_OPTIONS ${own_options[$1]:-}"
  (cd "$build/bin" && TSAN_OPTIONS="$options" "./$1") >"$log" 2>&1
  rc=$?
  if grep -q -E 'unexpected memory mapping|FATAL: ThreadSanitizer' "$log"; then
    echo "tsan: $1 could not start with address randomisation; running it under setarch -R"
    (cd "$build/bin" && TSAN_OPTIONS="$options" setarch "$(uname -m)" -R "./$1") >"$log" 2>&1
    rc=$?
  fi
  local reports
  reports=$(grep -c '^WARNING: ThreadSanitizer' "$log")
  echo "tsan: $1: exit $rc, $reports reports, $((SECONDS - start)) s"
  grep -E '^(SUMMARY: ThreadSanitizer|\[  FAILED  \] [^ ]+\.)' "$log" | sort | uniq -c
  [ "$rc" -eq 0 ] && [ "$reports" -eq 0 ]
}

# The OpenCL runtime builds a kernel that is not in its cache yet with its compiler (LLVM and clang,
# built without instrumentation) on its device threads, whose copies of the compiler's strings
# ThreadSanitizer then sees with no frame of the runtime to tell them from ours. The OpenCL test programs
# run once first with reports off, only to fill their kernel cache (BUILD_DIR/pocl-cache); the run
# that counts then checks them, their transfers included, with every kernel already built.
for t in "${programs[@]}"; do
  case "$t" in qv_isp_object_cl_*)
    (cd "$build/bin" && TSAN_OPTIONS="$TSAN_OPTIONS report_bugs=0 exitcode=0" setarch "$(uname -m)" -R "./$t") \
      >/dev/null 2>&1
    ;;
  esac
done

start=$SECONDS
failed=()
declare -A running=()
finish_one() {
  local pid
  wait -n -p pid
  local rc=$?
  [ "$rc" -ne 0 ] && failed+=("${running[$pid]}")
  unset "running[$pid]"
}
for t in "${programs[@]}"; do
  [ ${#running[@]} -ge "$run_jobs" ] && finish_one
  run "$t" &
  running[$!]=$t
done
while [ ${#running[@]} -gt 0 ]; do
  finish_one
done
echo "tsan: ${#programs[@]} programs in $((SECONDS - start)) s"
if [ ${#failed[@]} -gt 0 ]; then
  echo "tsan: reports or failures in: ${failed[*]} (full output in $build/tsan-<program>.log)"
  exit 1
fi
echo "tsan: clean"
