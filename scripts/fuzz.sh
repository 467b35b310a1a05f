#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan+UBSan) and runs each for SECONDS.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]      default: 60 seconds, all targets
#
# Environment: FUZZ_BUILD (build directory, default build-fuzz), FUZZ_JOBS
# (targets run at once, default the number of cores), FUZZ_NO_BUILD=1 (use
# the binaries as built).
#
# Each target starts from its seeds in fuzz/corpus/<target>/ (the ZIP
# targets also from the ZIP fixtures in tests/data/zip) and its past crashers in
# fuzz/regressions/<target>/, and grows a working corpus in
# $FUZZ_BUILD/corpus/<target>/. A crash is written to fuzz/crashes/<target>/
# and makes the script exit non-zero. Logs: $FUZZ_BUILD/fuzz-logs/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-60}
shift || true
build=${FUZZ_BUILD:-build-fuzz}
jobs=${FUZZ_JOBS:-$(nproc)}
[[ $build = /* ]] || build="$root/$build"

# Longest input per target: a little above the largest real file it sees.
declare -A max_len=(
  [config_fuzz]=4096 [answer_fuzz]=256 [display_fuzz]=8192
  [database_fuzz]=4096 [zip_fuzz]=80000
  [zip_decoders_fuzz]=32768 [install_fuzz]=4096 [art_as_is_fuzz]=8192
)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in fuzz/*_fuzz.cc; do targets+=("$(basename "$src" .cc)"); done
fi

if [ "${FUZZ_NO_BUILD:-0}" != 1 ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DDAYVEX_FUZZ=ON -DDAYVEX_SANITIZE=ON \
    -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"
fi

shared_zip="$root/tests/data/zip"
mkdir -p "$build/fuzz-logs"
run_one() {
  local t=$1 name=${1%_fuzz}
  local corpus="$build/corpus/$name" crashes="$root/fuzz/crashes/$name"
  mkdir -p "$corpus" "$crashes"
  local seeds=()
  for dir in "$root/fuzz/corpus/$name" "$root/fuzz/regressions/$name"; do
    [ -d "$dir" ] && seeds+=("$dir")
  done
  if [ "$name" = zip ] && [ -d "$shared_zip" ]; then
    seeds+=("$shared_zip")
  fi
  # Leaks are not looked for: libFuzzer stops at the first one, and the
  # program's run is short-lived; every other ASan and UBSan report counts.
  ASAN_OPTIONS=detect_leaks=0:${ASAN_OPTIONS:-} \
  UBSAN_OPTIONS=print_stacktrace=1:${UBSAN_OPTIONS:-} \
    "$build/fuzz/$t" -max_total_time="$seconds" -max_len="${max_len[$t]:-4096}" \
      -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$crashes/" "$corpus" "${seeds[@]}" \
      >"$build/fuzz-logs/$t.log" 2>&1
}

declare -A pids=()
status=0
running=0
for t in "${targets[@]}"; do
  if [ ! -x "$build/fuzz/$t" ]; then
    echo "fuzz: no binary $build/fuzz/$t" >&2
    status=1
    continue
  fi
  run_one "$t" &
  pids[$t]=$!
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done

printf '%-20s %8s %14s %10s  %s\n' target seconds executions exec/s result
for t in "${targets[@]}"; do
  [ -n "${pids[$t]:-}" ] || continue
  rc=0
  wait "${pids[$t]}" || rc=$?
  log="$build/fuzz-logs/$t.log"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  result=ok
  if [ "$rc" -ne 0 ]; then
    result="FAILED (exit $rc; see $log and fuzz/crashes/${t%_fuzz}/)"
    status=1
  fi
  printf '%-20s %8s %14s %10s  %s\n' "$t" "$seconds" "${execs:-?}" "${rate:-?}" "$result"
done
# Crash directories that stayed empty are not kept.
find "$root/fuzz/crashes" -mindepth 1 -type d -empty -delete 2>/dev/null || true
rmdir "$root/fuzz/crashes" 2>/dev/null || true
exit "$status"
