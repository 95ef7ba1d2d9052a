#!/usr/bin/env bash
# The thread-safety analysis over the tree's own sources: for each library and program, one lock taken
# away from a function that reads or writes what it guards must be refused, with the analysis' finding
# naming that lock; the untouched source passes. Reads the clang compile database build/tidy (or
# TSA_BUILD); skipped (77) without it or without clang++.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${TSA_BUILD:-$root/build/tidy}
if ! command -v clang++ >/dev/null 2>&1 || [ ! -f "$build/compile_commands.json" ]; then
  echo "thread-safety of the sources: skipped, no clang++ or no $build/compile_commands.json (scripts/configure-tidy.sh)"
  exit 77
fi
script=$root/scripts/check-thread-safety.py
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# module | source | the function (a text that starts it) | its lock line | the lock the finding names
cases=(
  "qv_link|libs/qv_link/src/CamDataRegistry.cpp|int TakeSlot(|qv::MutexLock lock(g_registryLock);|g_registryLock"
  "qv_link|libs/qv_link/src/CameraConnection.cpp|void Unregister(|qv::MutexLock lock(g_registryLock);|g_registryLock"
  "qv_dbg|libs/qv_dbg/DbgLibrary.cpp|QDBG_HANDLE QDBGSDK_CreateObject(|qv::MutexLock lock(g_library->lock);|g_library->lock"
  "common|common/ftp/FTPMan.cpp|void CFTPMan::SetHost(|qv::MutexLock l(m_settingsLock);|m_settingsLock"
  "common|common/ConfigIni.cpp|std::string CConfigIni::GetLanguage() const {|qv::MutexLock lock(m_lock);|m_lock"
  "platform|platform/sys/Event.cpp|void Event::reset() {|qv::MutexLock lock(m_state->m);|m_state->m"
  "Mirelux model|apps/mirelux/model/camdata/FramePipeline.cpp|CFramePipeline::NewestFrame() const {|qv::MutexLock lock(m_newestLock);|m_newestLock"
  "Mirelux framework|apps/mirelux/framework/update/UpdaterHelper.cpp|void CUpdaterHelper::SetNotifyWindow(|qv::MutexLock lock(m_lock);|m_lock"
  "Mirelux analysis|apps/mirelux/analysis/charts/ChartDlgBase.cpp|std::size_t CChartDlgBase::WriteQueueSize() {|qv::MutexLock lock(m_queueLock);|m_queueLock"
  "Mirelux screens|apps/mirelux/screens/screenbase/LifecycleStrand.cpp|bool CLifecycleStrand::Post(|qv::MutexLock lock(m_lock);|m_lock"
  "Dravel|apps/dravel/DravelDlg.cpp|image->width = m_rx.width;|qv::MutexLock lock(m_imageLock);|m_imageLock"
  "Fennrick|apps/fennrick/FennrickDlg.cpp|UpdateStateSnapshot CFennrickDlg::GetUpdateState() const {|qv::MutexLock lock(m_stateLock);|m_stateLock"
  "camsim|tools/camsim/CamSim.cpp|Options Simulator::Snapshot() const {|qv::MutexLock lock(m_lock);|m_lock"
)

sources=()
for row in "${cases[@]}"; do
  IFS='|' read -r module source _ _ _ <<<"$row"
  sources+=("$root/$source")
done
# The sources as they stand pass (each once).
out=$(python3 "$script" "$build" $(printf '%s\n' "${sources[@]}" | sort -u) 2>&1) ||
  { echo "the untouched sources do not pass:" >&2; echo "$out" >&2; exit 1; }

failed=0
n=0
for row in "${cases[@]}"; do
  IFS='|' read -r module source anchor lockLine lock <<<"$row"
  n=$((n + 1))
  copy="$work/$n-$(basename "$source")"
  # The source without the first lock line after the function's start.
  python3 - "$root/$source" "$copy" "$anchor" "$lockLine" <<'PY' || { echo "$module: $source has no '$lockLine' after '$anchor'" >&2; exit 1; }
import sys
source, copy, anchor, lock_line = sys.argv[1:]
lines = open(source, encoding="utf-8").read().split("\n")
start = next(i for i, l in enumerate(lines) if anchor in l)
at = next(i for i in range(start, len(lines)) if lines[i].strip() == lock_line)
del lines[at]
open(copy, "w", encoding="utf-8").write("\n".join(lines))
PY
  if out=$(python3 "$script" "$build" --replace "$root/$source" "$copy" 2>&1); then
    echo "$module: $source without '$lockLine' passed the analysis" >&2
    failed=1
  elif ! grep -qF "requires holding mutex '$lock'" <<<"$out"; then
    echo "$module: $source without '$lockLine' failed, but not on the lock $lock:" >&2
    echo "$out" >&2
    failed=1
  fi
done
[ "$failed" = 0 ] || exit 1
echo "thread-safety of the sources: $n locks taken away, each refused"
