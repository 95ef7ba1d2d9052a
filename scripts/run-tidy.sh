#!/usr/bin/env bash
# clang-tidy with the tree's .clang-tidy over our C++ sources (or the files given), on a compile
# database of its own (build/tidy, configured without sanitizers). Fails on any finding.
#   scripts/run-tidy.sh                  every source file of the build
#   scripts/run-tidy.sh a.cpp b.cpp      just these (headers are checked through the sources including them)
#   scripts/run-tidy.sh --changed BASE   the sources changed since BASE, and those including a changed header
#                                        (TIDY_CHANGED=BASE does the same)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TIDY_BUILD:-build/tidy}
jobs=${TIDY_JOBS:-$(nproc)}
changed=${TIDY_CHANGED:-}
if [ "${1:-}" = "--changed" ]; then
  if [ $# -ne 2 ]; then
    echo "usage: scripts/run-tidy.sh [--changed BASE | file.cpp...]" >&2
    exit 2
  fi
  changed=$2
  shift 2
fi
if [ -n "$changed" ] && ! git rev-parse -q --verify "$changed^{commit}" >/dev/null; then
  echo "tidy: '$changed' is not a commit" >&2
  exit 2
fi

TIDY_BUILD=$build bash scripts/configure-tidy.sh

if [ $# -gt 0 ]; then
  files=("$@")
elif [ -n "$changed" ]; then
  # A header is checked through the sources that include it by its module-qualified path or its bare name.
  mapfile -t files < <(
    git diff --name-only --diff-filter=d "$changed" -- '*.cpp'
    git diff --name-only --diff-filter=d "$changed" -- '*.h' | while read -r header; do
      git grep -l -F -e "/${header##*/}\"" -e "\"${header##*/}\"" -- '*.cpp' || true
    done
  )
  mapfile -t files < <(printf '%s\n' "${files[@]}" | sed '/^$/d' | sort -u)
else
  mapfile -t files < <(git ls-files -- '*.cpp')
fi

# Only files the build compiles have flags; the others (clang-only fuzz drivers) are skipped.
mapfile -t files < <(/usr/bin/python3 - "$build/compile_commands.json" "${files[@]}" <<'PY'
import json, os, sys
db = {os.path.realpath(e["file"]) for e in json.load(open(sys.argv[1]))}
for f in sys.argv[2:]:
    if os.path.realpath(f) in db:
        print(f)
PY
)
if [ ${#files[@]} -eq 0 ]; then
  echo "tidy: nothing to check"
  exit 0
fi
echo "tidy: ${#files[@]} files"
if ! printf '%s\0' "${files[@]}" |
  xargs -0 -r -n 4 -P "$jobs" clang-tidy -p "$build" --quiet \
    --extra-arg=-Wno-unknown-warning-option 2> >(grep --line-buffered -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter|^Error while processing' >&2); then
  echo "tidy: findings above" >&2
  exit 1
fi
echo "tidy: clean"
