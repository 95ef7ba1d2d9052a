#!/usr/bin/env bash
# Which test programs ThreadSanitizer runs for a change (scripts/tsan-select.sh over this build's
# test-sources.txt): a change to a library's source selects every program that runs it, through the
# targets it links however indirectly; a test's own source selects its program and not those that only
# link the module; a file outside every program's folders selects nothing.
#   tsan_select_test.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
sources=$1/test-sources.txt
select=$root/scripts/tsan-select.sh
failed=0
# changed file | programs that must be chosen | programs that must not
cases=(
  "libs/qv_link/src/CameraConnection.cpp|qv_link_tests mirelux_live_tests mirelux_camdata_tests dravel_tests|halvey_tests common_tests"
  "libs/qv_link/include/qv_link/QvLink.h|qv_link_tests mirelux_live_tests|common_tests"
  "common/SerialQueue.cpp|common_tests mirelux_live_tests|qv_link_tests halvey_tests"
  "platform/sys/Event.cpp|qv_link_tests common_tests mirelux_live_tests|"
  "apps/mirelux/screens/live/CameraViewDlg.cpp|mirelux_live_tests|qv_link_tests dravel_tests halvey_tests"
  "libs/qv_link/tests/ByteReaderTest.cpp|qv_link_tests|mirelux_live_tests dravel_tests"
  "apps/halvey/HalveyDlg.cpp|halvey_tests|qv_link_tests mirelux_live_tests"
)
for row in "${cases[@]}"; do
  IFS='|' read -r file want unwanted <<<"$row"
  chosen=$(bash "$select" "$sources" "$file")
  for p in $want; do
    grep -qx "$p" <<<"$chosen" || { echo "$file: $p not chosen" >&2; failed=1; }
  done
  for p in $unwanted; do
    if grep -qx "$p" <<<"$chosen"; then echo "$file: $p chosen" >&2; failed=1; fi
  done
done
[ -z "$(bash "$select" "$sources" README.md Makefile)" ] || { echo "README.md and Makefile chose programs" >&2; failed=1; }
skip=$(bash "$select" "$sources" apps/halvey/HalveyDlg.cpp | tr "\n" " ")
[ -n "$skip" ] && [ -z "$(TSAN_SKIP="$skip" bash "$select" "$sources" apps/halvey/HalveyDlg.cpp)" ] ||
  { echo "TSAN_SKIP did not leave out what it names" >&2; failed=1; }
[ "$failed" = 0 ] || exit 1
echo "tsan selection: ${#cases[@]} changes, each chose its programs"
