#!/usr/bin/env bash
# Checks (or with --fix applies) the tree's code format (.clang-format) on every C++ file git knows.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=(--dry-run -Werror)
if [ "${1:-}" = "--fix" ]; then
  mode=(-i)
fi
git ls-files -z -- '*.cpp' '*.h' '*.hpp' '*.c' '*.cc' | xargs -0 -r -n 64 -P "$(nproc)" clang-format "${mode[@]}"
