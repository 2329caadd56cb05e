#!/usr/bin/env bash
# Builds the suite with clang's AddressSanitizer and UndefinedBehaviorSanitizer into its
# own folder (build-asan) and runs every test there: the first memory error, undefined
# behaviour or leak ends its test as a failure. Extra arguments go to ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
build=${ORVA_SANITIZER_BUILD_DIR:-$root/build-asan}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVA_BUILD_TESTS=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DORVA_SANITIZE=address,undefined -DORVA_FUZZ=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 600 "$@"
