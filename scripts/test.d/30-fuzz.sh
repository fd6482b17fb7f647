#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# (QUIBEL_FUZZ_SECONDS, default 30) from its seed corpus and regression
# inputs, as many at once as there are processors (QUIBEL_FUZZ_JOBS). A
# crash, a hang, a leak or any sanitizer report fails the run; the input is
# left in build-fuzz/artifacts/ to be kept in fuzz/regressions/<target>/
# once fixed. The corpus grows in build-fuzz/corpus/ from run to run.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
seconds=${QUIBEL_FUZZ_SECONDS:-30}
jobs=${QUIBEL_FUZZ_JOBS:-$(nproc)}
source scripts/build-options.sh
build_options fuzz
scripts/build.sh build-fuzz "${build_opts[@]}"
mapfile -t targets < <(find build-fuzz/fuzz -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x | sort)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets"
  exit 1
fi
mkdir -p build-fuzz/artifacts build-fuzz/logs
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp

run_one() {
  local t=$1 name corpus
  name=$(basename "$t"); name=${name#fuzz_}
  corpus=$root/build-fuzz/corpus/$name
  mkdir -p "$corpus"
  for d in fuzz/seeds/$name fuzz/regressions/$name; do
    [ -d "$d" ] && cp -n "$d"/* "$corpus"/ 2>/dev/null || true
  done
  # -timeout: one input running this long is a hang; -error_exitcode makes
  # any report (leaks included) a failure.
  "$root/$t" "$corpus" -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=2048 \
    -timeout=20 -error_exitcode=77 -artifact_prefix="$root/build-fuzz/artifacts/$name-" \
    > "$root/build-fuzz/logs/$name.log" 2>&1
}

declare -A status=()
running=()
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n || true
  done
  name=$(basename "$t"); name=${name#fuzz_}
  rm -f "build-fuzz/logs/$name.rc"
  ( if run_one "$t"; then echo 0; else echo $?; fi > "build-fuzz/logs/$name.rc" ) &
  running+=("$name")
done
wait

failed=0
total=0
for name in "${running[@]}"; do
  log=build-fuzz/logs/$name.log
  rc=$(cat "build-fuzz/logs/$name.rc" 2>/dev/null || echo 1)
  runs=$(awk '/^stat::number_of_executed_units/ {print $2}' "$log" | tail -n 1)
  rate=$(awk '/^stat::average_exec_per_sec/ {print $2}' "$log" | tail -n 1)
  # A report that let the process end normally still fails the run.
  if [ "$rc" = 0 ] && grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:' "$log"; then
    rc=1
  fi
  if [ "$rc" = 0 ]; then
    echo "fuzz $name: ${runs:-?} runs, ${rate:-?} exec/s, no crash"
    total=$((total + ${runs:-0}))
  else
    echo "fuzz $name: FAILED (status $rc; log below; input in build-fuzz/artifacts/)"
    tail -n 40 "$log"
    failed=1
  fi
done
echo "fuzz: $total runs in all, ${seconds} s per target"
exit $failed
