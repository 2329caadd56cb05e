#!/usr/bin/env bash
# Runs every fuzz target of the sanitizer build (scripts/test-sanitizers.sh builds them)
# for the given seconds each (default 20), several at once. Each starts from its seeds in
# fuzz/corpus/<target> and keeps what it finds in <build>/fuzz-corpus/<target>, so a
# later run goes on from there; the tree's seeds are never changed. A crash, a sanitizer
# report, a leak or a hang of more than 10 s fails the run and leaves its input in
# <build>/fuzz-findings/. ORVA_FUZZ_JOBS: targets run at once (default: the cores).
# Usage: scripts/fuzz.sh [seconds] [target ...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVA_SANITIZER_BUILD_DIR:-$root/build-asan}
seconds=${1:-20}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$build"/fuzz/fuzz_*; do [ -x "$f" ] && targets+=("$(basename "$f" | sed 's/^fuzz_//')"); done
fi
[ ${#targets[@]} -gt 0 ] || { echo "fuzz: no fuzz targets in $build/fuzz (run scripts/test-sanitizers.sh first)"; exit 1; }
mkdir -p "$build/fuzz-findings" "$build/fuzz-logs"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1" UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
run_one() {
  local t=$1 work="$build/fuzz-corpus/$1"
  mkdir -p "$work"
  if "$build/fuzz/fuzz_$t" "$work" "$root/fuzz/corpus/$t" -max_total_time="$seconds" -max_len=16384 \
      -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/fuzz-findings/$t-" \
      > "$build/fuzz-logs/$t.log" 2>&1; then
    echo "fuzz: $t: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz-logs/$t.log" | grep -o '[0-9]*$') runs, nothing found"
  else
    echo "fuzz: $t FAILED, see $build/fuzz-logs/$t.log"; tail -40 "$build/fuzz-logs/$t.log"; return 1
  fi
}
export -f run_one
export build root seconds
printf '%s\n' "${targets[@]}" | xargs -P "${ORVA_FUZZ_JOBS:-$(nproc)}" -I{} bash -c 'run_one {}'
