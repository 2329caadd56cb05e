#!/usr/bin/env bash
# Installs what building, running and testing the suite needs, from Debian's packages.
# Safe to run again: packages already present are left as they are.
set -euo pipefail
pkgs=(cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev qt6-base-dev
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
  libsdl2-dev libssl-dev libcurl4-openssl-dev libmpv-dev libsodium-dev
  qt6-translations-l10n
  ffmpeg lame xvfb xauth fonts-dejavu-core icecast2 mpv python3 openssl ca-certificates
  openbox tint2 xdotool x11-utils pulseaudio pulseaudio-utils libxcb1-dev libfontconfig-dev
  clang libclang-rt-14-dev llvm-14)  # sanitizer and libFuzzer runtimes, llvm-symbolizer
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
