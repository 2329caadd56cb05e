#!/usr/bin/env bash
# Builds the audio engine and its tests alone with clang's ThreadSanitizer into build-tsan
# and runs them: the first data race or lock-order inversion fails its test. Qt is not
# instrumented, so nothing of the GUI is built here. Extra arguments go to ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
build=${ORVA_TSAN_BUILD_DIR:-$root/build-tsan}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVA_BUILD_TESTS=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DORVA_SANITIZE=thread >/dev/null
cmake --build "$build" -j "$(nproc)" --target audio_engine_tests
cd "$build"
TSAN_OPTIONS=${TSAN_OPTIONS:-second_deadlock_stack=1} \
  ctest --output-on-failure -j "$(nproc)" --timeout 600 -R '^(Engine|EngineStart)\.' "$@"
