#!/usr/bin/env bash
# The thread-safety analysis on two small files: a guarded field read under its lock passes, one read
# without it fails with the analysis' own finding.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cxx=${CLANGXX:-clang++}
flags=(-std=c++20 -fsyntax-only -Wthread-safety -Werror=thread-safety -I"$root")
"$cxx" "${flags[@]}" "$root/scripts/tests/thread_safety/Guarded.cpp"
if out=$("$cxx" "${flags[@]}" "$root/scripts/tests/thread_safety/Unguarded.cpp" 2>&1); then
  echo "an unguarded read passed the analysis" >&2
  exit 1
fi
grep -q "reading variable 'm_value' requires holding mutex 'm_lock'" <<<"$out" || { echo "$out" >&2; exit 1; }
echo "thread-safety fixtures: ok"
