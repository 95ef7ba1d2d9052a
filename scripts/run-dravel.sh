#!/usr/bin/env bash
# `make run-dravel`: writes the camera data files beside the programs, starts one simulated camera
# on a loopback address (model DRAVEL_MODEL, 0x11 a WZ camera by default, 0x21 for an RV camera),
# and starts Dravel with its settings in the build tree, pointed at that camera, connecting at once.
# CAMSIM_ARGS adds simulator options (such as "--byte 57=2" for chosen information-block bytes).
# The simulator is stopped when Dravel ends.
set -euo pipefail
build=${1:-build/release}
shift || true
bin="$(cd "$build/bin" && pwd)"
addr=${CAMSIM_ADDR:-127.0.0.2}
model=${DRAVEL_MODEL:-0x11}
read -r -a extra <<< "${CAMSIM_ARGS:-}"

for program in dravel camsim gen_camera_data; do
  if [ ! -x "$bin/$program" ]; then
    echo "run-dravel: $bin/$program is missing; build first (make run-dravel builds it)." >&2
    exit 1
  fi
done

"$bin/gen_camera_data" "$bin"
if [ ! -e "$bin/company.txt" ]; then
  echo "0 Demo http://127.0.0.1/" > "$bin/company.txt"
fi

config="$(cd "$build" && pwd)/dravel-config"
mkdir -p "$config/dravel"
printf '[VQV SDK]\nCAM IP=%s\n' "$addr" > "$config/dravel/Dravel.ini"

"$bin/camsim" --addr "$addr" --port 15001 --model "$model" --res 0x21 --fps 30 \
  --state "$(cd "$build" && pwd)/camsim-dravel-$model.state" "${extra[@]}" &
camsim_pid=$!
trap 'kill "$camsim_pid" 2>/dev/null || true; wait "$camsim_pid" 2>/dev/null || true' EXIT INT TERM

echo "run-dravel: simulated camera (model $model) on $addr:15001; Dravel connects to it."
XDG_CONFIG_HOME="$config" "$bin/dravel" --qv-connect "$@"
