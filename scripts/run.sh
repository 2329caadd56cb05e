#!/usr/bin/env bash
# Installs what is missing, builds the suite and starts the radio player, doing what an
# installer would: the program folder holds the installation data, and an empty data
# folder receives the shipped country and genre lists.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
build=${ORVA_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target Orvalinta Catalyra Fenvika Freshlane orva_install_data
data="${APPDATA:-${XDG_DATA_HOME:-$HOME/.local/share}}/Orvalinta"
mkdir -p "$data"
for f in country.dat genre.dat; do
  [ -e "$data/$f" ] || cp "$build/bin/defaults/$f" "$data/$f"
done
exec "$build/bin/Orvalinta" "$@"
