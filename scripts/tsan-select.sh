#!/usr/bin/env bash
# The test programs that run what changed: scripts/tsan-select.sh SOURCES FILE...
# SOURCES is a build tree's test-sources.txt (written by CMake): each program with the folders it is
# built from, then after a "|" the folders of everything of the tree it links, however indirectly
# ("=<folder>": the files in that folder; "<folder>": also everything below it). A program is chosen
# when a changed file lies in one of its own folders or below, or in one of the linked folders. Prints
# the programs, one a line, each once; TSAN_SKIP="a b" leaves those out.
set -uo pipefail
sources=$1
shift
root=$(cd "$(dirname "$0")/.." && pwd)
changed=()
for f in "$@"; do
  case "$f" in /*) changed+=("$f") ;; *) changed+=("$root/$f") ;; esac
done
skipped() {
  local p
  for p in ${TSAN_SKIP:-}; do
    [ "$p" = "$1" ] && return 0
  done
  return 1
}
while read -r name dirs; do
  skipped "$name" && continue
  own=${dirs%%|*}
  linked=${dirs#*|}
  for f in "${changed[@]}"; do
    for d in $own; do
      case "$f" in "$d"/*)
        echo "$name"
        continue 3
        ;;
      esac
    done
    for d in $linked; do
      case "$d" in
      =*) [ "${f%/*}" = "${d#=}" ] ;;
      *) case "$f" in "$d"/*) true ;; *) false ;; esac ;;
      esac && {
        echo "$name"
        continue 3
      }
    done
  done
done <"$sources"
exit 0
