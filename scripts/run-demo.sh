#!/usr/bin/env bash
# Starts what exists of the suite from a release build: a simulated camera on loopback
# and Mirelux with a group that holds it.
set -euo pipefail
build=${1:-build/release}
bin="$build/bin"
if [ ! -x "$bin/mirelux" ]; then
  echo "Mirelux is not built yet in $bin." >&2
  ls "$bin" 2>/dev/null || true
  exit 1
fi
exec "$bin/mirelux"
