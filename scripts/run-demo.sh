#!/usr/bin/env bash
# `make run`: writes the camera data files beside the programs, starts one simulated camera on
# a loopback address, puts a group holding it into the group database and starts Mirelux.
# The simulator is stopped when Mirelux ends.
# usage: run-demo.sh [BUILD_DIR]   (CAMSIM_ADDR: the simulator's loopback address; CAMSIM_LOG: its
# packet log)
set -euo pipefail
if [ $# -gt 1 ]; then
  echo "usage: run-demo.sh [BUILD_DIR]" >&2
  exit 2
fi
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

camsim_args=(--addr "$addr" --port 15001 --res 0x21 --fps 30)
if [ -n "${CAMSIM_LOG:-}" ]; then
  camsim_args+=(--log "$CAMSIM_LOG")
fi
"$bin/camsim" "${camsim_args[@]}" &
camsim_pid=$!
trap 'kill "$camsim_pid" 2>/dev/null || true; wait "$camsim_pid" 2>/dev/null || true' EXIT INT TERM

"$bin/demo_setup" "$bin/groupdb.db" "Demo" "$addr" "Simulated camera"

echo "run-demo: simulated camera on $addr:15001; Mirelux opens the group \"Demo\"."
# Mirelux gets no argument of its own but the one the updater passes when it starts it after its
# check: any other would send it through the updater, which restarts it without the group to open.
"$bin/mirelux" updater_pass --qv-open-group=Demo
