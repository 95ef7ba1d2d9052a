#!/usr/bin/env bash
# Builds the parser fuzzer with clang's libFuzzer and, given a time in seconds, runs it on the seed corpus.
#   libs/qv_link/fuzz/build.sh [SECONDS]
# New findings land in build/fuzz/findings; crashing inputs worth keeping are copied into corpus/ by hand.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
out="$root/build/fuzz"
CXX=${CXX:-clang++}
mkdir -p "$out/findings" "$out/work"
"$CXX" -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/libs/qv_link/include" -I"$root/libs/qv_link/src" -I"$root/platform/sys/include" \
  "$root"/libs/qv_link/src/*.cpp "$root"/platform/sys/*.cpp "$here/ParserFuzz.cpp" "$here/FuzzMain.cpp" \
  -lpthread -o "$out/qv_link_parser_fuzz"
echo "built $out/qv_link_parser_fuzz"
if [ "${1:-}" != "" ]; then
  cp -n "$here"/corpus/* "$out/work/" 2>/dev/null || true
  "$out/qv_link_parser_fuzz" -max_total_time="$1" -max_len=8192 -timeout=20 -rss_limit_mb=4096 \
    -close_fd_mask=2 -artifact_prefix="$out/findings/" "$out/work"
fi
