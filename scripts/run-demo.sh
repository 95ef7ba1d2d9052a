#!/usr/bin/env bash
# `make run`: writes the camera data files beside the programs, starts one simulated camera on
# a loopback address, puts a group holding it into the group database and starts Mirelux.
# The simulator is stopped when Mirelux ends.
set -euo pipefail
build=${1:-build/release}
bin="$(cd "$build/bin" && pwd)"
addr=${CAMSIM_ADDR:-127.0.0.2}

for program in mirelux camsim gen_camera_data demo_setup; do
  if [ ! -x "$bin/$program" ]; then
    echo "run-demo: $bin/$program is missing; build first (make run builds it)." >&2
    exit 1
  fi
done

"$bin/gen_camera_data" "$bin"

"$bin/camsim" --addr "$addr" --port 15001 --res 0x21 --fps 30 &
camsim_pid=$!
trap 'kill "$camsim_pid" 2>/dev/null || true; wait "$camsim_pid" 2>/dev/null || true' EXIT INT TERM

"$bin/demo_setup" "$bin/groupdb.db" "Demo" "$addr" "Simulated camera"

echo "run-demo: simulated camera on $addr:15001; Mirelux opens the group \"Demo\"."
"$bin/mirelux" --qv-open-group=Demo "$@"
