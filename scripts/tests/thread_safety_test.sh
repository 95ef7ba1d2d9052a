#!/usr/bin/env bash
# The thread-safety analysis and its script on small files: guarded fields used under their locks pass;
# a read without the lock, or under a guard the analysis cannot see, fails with the analysis' finding;
# the script finds the sources that reach the annotations however they are included, refuses a source
# outside its compile database, a database that leaves out annotated
# sources of the tree, a check of nothing and a unity build.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cxx=${CLANGXX:-clang++}
if ! command -v "$cxx" >/dev/null 2>&1; then
  echo "thread-safety fixtures: skipped, no $cxx"
  exit 77
fi
fixtures=$root/scripts/tests/thread_safety
flags=(-std=c++20 -fsyntax-only -Wthread-safety -Werror=thread-safety -I"$root" -I"$root/platform/sys/include")
"$cxx" "${flags[@]}" "$fixtures/Guarded.cpp"

# refused FILE FINDING...: the analysis fails FILE with each of the findings.
refused() {
  local file=$1 out
  shift
  if out=$("$cxx" "${flags[@]}" "$fixtures/$file" 2>&1); then
    echo "$file passed the analysis" >&2
    exit 1
  fi
  for finding in "$@"; do
    grep -qF "$finding" <<<"$out" || { echo "$file: no \"$finding\" in:" >&2; echo "$out" >&2; exit 1; }
  done
}
refused Unguarded.cpp "reading variable 'm_value' requires holding mutex 'm_lock'"
refused PlainLocks.cpp "reading variable 'm_width' requires holding mutex 'm_frameLock'" \
  "reading variable 'm_height' requires holding mutex 'm_frameLock'"
[ "$(grep -c "reading variable 'm_queued' requires holding mutex 'm_queueLock'" \
  <<<"$("$cxx" "${flags[@]}" "$fixtures/PlainLocks.cpp" 2>&1 || true)")" = 3 ] ||
  { echo "PlainLocks.cpp: the unlocked, failed-try and wait reads are not all refused" >&2; exit 1; }

# The script over small builds of its own: a compile database of the fixtures, with and without unity.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
database() { # BUILD FILE...
  local build=$1 sep=""
  shift
  mkdir -p "$build"
  {
    echo "["
    for f in "$@"; do
      printf '%s{"directory": "%s", "file": "%s", "command": "%s -std=c++20 -I%s -I%s/platform/sys/include -c %s -o x.o"}\n' \
        "$sep" "$build" "$f" "$cxx" "$root" "$root" "$f"
      sep=","
    done
    echo "]"
  } >"$build/compile_commands.json"
}
script=$root/scripts/check-thread-safety.py
# expect CODE TEXT COMMAND...: COMMAND exits CODE and says TEXT.
expect() {
  local code=$1 text=$2 out rc=0
  shift 2
  out=$("$@" 2>&1) || rc=$?
  if [ "$rc" != "$code" ] || ! grep -qF "$text" <<<"$out"; then
    echo "expected exit $code and \"$text\" from $*; got $rc:" >&2
    echo "$out" >&2
    exit 1
  fi
}
database "$work/plain" "$fixtures/Guarded.cpp" "$fixtures/Unguarded.cpp"
expect 0 "thread-safety: 1 files, 0 with findings" python3 "$script" "$work/plain" "$fixtures/Guarded.cpp"
expect 1 "thread-safety: 2 files, 1 with findings" \
  python3 "$script" "$work/plain" "$fixtures/Guarded.cpp" "$fixtures/Unguarded.cpp"
expect 1 "PlainLocks.cpp is not in $work/plain/compile_commands.json" \
  python3 "$script" "$work/plain" "$fixtures/Guarded.cpp" "$fixtures/PlainLocks.cpp"
cp "$fixtures/Unguarded.cpp" "$work/Mended.cpp"
sed -i 's/int Read() { return m_value; }/int Read() { qv::ReadLock lock(m_lock); return m_value; }/' "$work/Mended.cpp"
expect 0 "thread-safety: 1 files, 0 with findings" \
  python3 "$script" "$work/plain" --replace "$fixtures/Unguarded.cpp" "$work/Mended.cpp"
# None of the plain build's sources lie in the tree, so a check of the whole tree checks nothing.
database "$work/outside" "$work/Mended.cpp"
expect 1 "thread-safety: nothing to check" python3 "$script" "$work/outside"
expect 1 "thread-safety: no compile database" python3 "$script" "$work/none"
# A database that holds one annotated source of the tree leaves out the others: refused, naming one.
database "$work/partial" "$root/common/ConfigIni.cpp"
expect 1 "the database leaves out" python3 "$script" "$work/partial"
expect 1 "platform/sys/Event.cpp reaches the lock annotations but is not in" python3 "$script" "$work/partial"
# A tree of its own (TSA_ROOT) whose sources reach the annotations only as <common/ThreadSafety.h> or
# through a header included by a relative path: both are found in the whole-tree check and refused.
tree=$work/tree
mkdir -p "$tree/app/sub" "$tree/lib"
sed 's|#include "common/ThreadSafety.h"|#include <common/ThreadSafety.h>|' "$fixtures/Unguarded.cpp" >"$tree/app/Angled.cpp"
sed 's|#include "common/ThreadSafety.h"|#include <common/ThreadSafety.h>|' "$fixtures/Unguarded.cpp" |
  grep -v '^int main\|^    Records r;\|^    return r.Read();\|^}$' >"$tree/lib/Records.h"
printf '#include "../../lib/Records.h"\nint Use() { Records r; return r.Read(); }\n' >"$tree/app/sub/Relative.cpp"
printf 'int Plain() { return 0; }\n' >"$tree/app/Plain.cpp"
database "$work/angled" "$tree/app/Angled.cpp" "$tree/app/sub/Relative.cpp" "$tree/app/Plain.cpp"
expect 1 "thread-safety: 2 files, 2 with findings" env TSA_ROOT="$tree" python3 "$script" "$work/angled"
database "$work/unity" "$fixtures/Guarded.cpp"
echo "QV_UNITY:BOOL=ON" >"$work/unity/CMakeCache.txt"
expect 1 "QV_UNITY is on" python3 "$script" "$work/unity" "$fixtures/Guarded.cpp"
database "$work/batches" "$work/batches/CMakeFiles/x.dir/Unity/unity_0_cxx.cxx"
expect 1 "names 1 unity batches" python3 "$script" "$work/batches"
echo "thread-safety fixtures: ok"
