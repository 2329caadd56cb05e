#!/usr/bin/env bash
# Installs what is missing, builds the suite and starts the radio player. The program
# folder holds the installation data; the programs' first run fills an empty data folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
build=${ORVA_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target Orvalinta Catalyra Fenvika Freshlane orva_install_data
exec "$build/bin/Orvalinta" "$@"
