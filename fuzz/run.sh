#!/usr/bin/env bash
# Builds the libFuzzer targets and runs them all at once, each for SECONDS
# seconds (default 60) over a copy of its committed corpus, so that a run
# never writes into the checkout. Fails on any finding; the inputs that found
# something are kept under the build directory's fuzz-findings/.
#
#   fuzz/run.sh [SECONDS]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
build=${BROVALE_FUZZ_BUILD:-$top/build-fuzz}

# Each target and its committed seeds: the door's under fuzz/, the legacy
# decoders' under tools/legacy/fuzz/, the DOS archives' under tools/dos/fuzz/.
targets=()
declare -A seeds
for source in "$top"/fuzz/*_fuzzer.cpp; do
  name=$(basename "$source" .cpp)
  targets+=("${name%_fuzzer}")
  seeds[${name%_fuzzer}]="$top/fuzz/${name%_fuzzer}.corpus"
done
for source in "$top"/tools/legacy/fuzz/*_fuzzer.cpp; do
  name=$(basename "$source" _fuzzer.cpp)
  targets+=("legacy_$name")
  seeds[legacy_$name]="$top/tools/legacy/fuzz/corpus/$name"
done
for source in "$top"/tools/dos/fuzz/*_fuzzer.cpp; do
  name=$(basename "$source" _fuzzer.cpp)
  targets+=("dos_$name")
  seeds[dos_$name]="$top/tools/dos/fuzz/corpus/$name"
done

CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DBROVALE_FUZZ=ON -DBROVALE_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/%/_fuzzer}"

# The targets write their files into TMPDIR; memory is much faster than disk.
scratch=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && scratch=/dev/shm
work=$(mktemp -d "$scratch/brovale-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

pids=()
for t in "${targets[@]}"; do
  mkdir -p "$work/$t.corpus" "$work/$t.findings"
  [ -d "${seeds[$t]}" ] && cp -r "${seeds[$t]}/." "$work/$t.corpus/"
  dict=()
  [ -f "$top/fuzz/$t.dict" ] && dict=(-dict="$top/fuzz/$t.dict")
  # -timeout makes an input that runs for seconds a finding; the memory limit
  # leaves room for the largest dictionary an LZMA member may ask for.
  "$build/fuzz/${t}_fuzzer" "${dict[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=3072 \
    -print_final_stats=1 -artifact_prefix="$work/$t.findings/" "$work/$t.corpus" >"$work/$t.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  status=ok
  wait "${pids[$i]}" || status=FAILED
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t.log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$work/$t.log" | tail -1)
  printf '%-17s %-6s %12s runs  %s\n' "$t" "$status" "${runs:-?}" "$cov"
  if [ "$status" != ok ] || [ -n "$(ls -A "$work/$t.findings")" ]; then
    failed=1
    mkdir -p "$build/fuzz-findings/$t"
    cp -r "$work/$t.findings/." "$build/fuzz-findings/$t/"
    cp "$work/$t.log" "$build/fuzz-findings/$t.log"
    tail -40 "$work/$t.log"
  fi
done
exit $failed
