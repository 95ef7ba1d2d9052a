#!/usr/bin/env bash
# Installs the Debian packages the suite needs to build, run and test, and the decimal-comma
# locale the number-format tests run in. Idempotent: apt-get and locale-gen run only when something
# is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config lld clang libclang-rt-14-dev clang-format clang-tidy
  qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev
  libsqlite3-dev sqlite3
  libcurl4-openssl-dev libssl-dev openssl
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libswresample-dev ffmpeg
  # Alarm sounds: decoded by the libraries above, played through ALSA; on a desktop the ALSA
  # plugins route them to its sound server (PulseAudio or PipeWire).
  libasound2-dev libasound2 libasound2-data libasound2-plugins
  ocl-icd-opencl-dev opencl-clhpp-headers opencl-c-headers pocl-opencl-icd
  libavahi-compat-libdnssd-dev libavahi-compat-libdnssd1
  python3 python3-pyftpdlib
  python3-openssl
  libgtest-dev libgmock-dev libbenchmark-dev
  libomp-dev
  # Halvey checks that a JPEG's picture decodes with libjpeg itself.
  libjpeg-dev
  poppler-utils locales
  # The few tests that must see what a window system does run the programs on a desktop of their own.
  xvfb openbox xdotool x11-utils imagemagick
  fonts-wqy-microhei
  fonts-liberation
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing missing packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A locale whose decimal separator is a comma, so that the number-format tests run rather than skip.
LOCALE=de_DE.UTF-8
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  echo "Generating the locale $LOCALE"
  if ! grep -qx "$LOCALE UTF-8" /etc/locale.gen 2>/dev/null; then
    $SUDO sed -i "s/^# *$LOCALE UTF-8\$/$LOCALE UTF-8/" /etc/locale.gen
    grep -qx "$LOCALE UTF-8" /etc/locale.gen || echo "$LOCALE UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
  fi
  $SUDO locale-gen >/dev/null
fi
