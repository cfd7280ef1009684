#!/usr/bin/env bash
# A short fuzz run of every fuzz target (not part of CI). Builds them with
# clang as libFuzzer programs under AddressSanitizer and
# UndefinedBehaviorSanitizer, every library instrumented for coverage, and
# runs each one from its corpus for SECONDS (default 60). A crash input is
# added to the target's corpus folder, which the ordinary build replays as a
# test, so it stays a regression test once fixed; inputs that only add
# coverage are kept in the work folder and never join the tree.
#
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]
#
# Environment: BREVANT_FUZZ_BUILD (build folder, default build-fuzz),
# BREVANT_FUZZ_WORK (work folder, default a new one under /tmp),
# BREVANT_FUZZ_JOBS (build jobs, default 8).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
build=${BREVANT_FUZZ_BUILD:-build-fuzz}
work=${BREVANT_FUZZ_WORK:-$(mktemp -d /tmp/brevant-fuzz-XXXXXX)}
jobs=${BREVANT_FUZZ_JOBS:-8}

bash scripts/deps.sh
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DBREVANT_FUZZ=ON -DBREVANT_SANITIZE=ON -DBREVANT_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$build"/fuzz/*.corpus; do targets+=("$(basename "$f" .corpus)"); done
fi
cmake --build "$build" --parallel "$jobs" --target "${targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=0
summary=()
for t in "${targets[@]}"; do
  corpus=$(head -n 1 "$build/fuzz/$t.corpus")
  mkdir -p "$work/$t/found" "$work/$t/artifacts"
  seeds=()
  [ -n "$corpus" ] && [ -d "$corpus" ] && seeds=("$corpus")
  echo "== $t (${seconds}s)"
  status=0
  "$build/fuzz/$t" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/$t/artifacts/" \
    "$work/$t/found" "${seeds[@]}" >"$work/$t/log.txt" 2>&1 || status=$?
  inited=$(grep -m1 -o 'INITED cov: [0-9]*' "$work/$t/log.txt" | grep -o '[0-9]*$' || echo "?")
  last=$(grep -o 'cov: [0-9]*' "$work/$t/log.txt" | tail -n 1 | grep -o '[0-9]*$' || echo "?")
  runs=$(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$work/$t/log.txt" | grep -o '[0-9]*$' || echo "?")
  crashes=()
  for a in "$work/$t/artifacts"/crash-* "$work/$t/artifacts"/leak-*; do
    [ -e "$a" ] || continue
    crashes+=("$a")
    if [ -n "$corpus" ]; then cp "$a" "$corpus/"; fi
  done
  result="ok"
  if [ ${#crashes[@]} -gt 0 ]; then
    result="CRASH (${#crashes[@]} input(s) added to ${corpus:-no corpus folder}; log $work/$t/log.txt)"
    failed=1
  elif [ "$status" -ne 0 ]; then
    result="stopped with status $status (see $work/$t/log.txt)"
    failed=1
  fi
  summary+=("$(printf '%-32s edges %6s at start, %6s at end, %10s runs: %s' "$t" "$inited" "$last" "$runs" "$result")")
done

echo
printf '%s\n' "${summary[@]}"
echo "work folder: $work"
exit $failed
