#!/usr/bin/env bash
# Installs the Debian packages the suite needs to build, run and test. Idempotent:
# apt-get runs only when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config lld clang libclang-rt-14-dev clang-format clang-tidy
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev libgl-dev
  libsqlite3-dev sqlite3
  libcurl4-openssl-dev libssl-dev openssl
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev ffmpeg
  ocl-icd-opencl-dev opencl-clhpp-headers opencl-c-headers pocl-opencl-icd
  libavahi-compat-libdnssd-dev libavahi-compat-libdnssd1
  python3 python3-pyftpdlib
  python3-openssl
  libgtest-dev libgmock-dev libbenchmark-dev
  libomp-dev
  poppler-utils locales
  fonts-wqy-microhei
  fonts-liberation
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi
echo "Installing missing packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
