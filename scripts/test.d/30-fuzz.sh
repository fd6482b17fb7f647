#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# (QUIBEL_FUZZ_SECONDS, default 30), from its seed corpus. A crash fails the
# run; its input is left in build-fuzz/artifacts/ to be kept in
# fuzz/regressions/<target>/ once fixed.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${QUIBEL_FUZZ_SECONDS:-30}
CC=clang CXX=clang++ scripts/build.sh build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUIBEL_BUILD_FUZZ=ON
mapfile -t targets < <(find build-fuzz/fuzz -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x | sort)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets"
  exit 0
fi
mkdir -p build-fuzz/artifacts build-fuzz/logs
export ASAN_OPTIONS=detect_leaks=1
pids=()
for t in "${targets[@]}"; do
  name=$(basename "$t"); name=${name#fuzz_}
  corpus=build-fuzz/corpus/$name
  mkdir -p "$corpus"
  for d in fuzz/seeds/$name fuzz/regressions/$name; do
    [ -d "$d" ] && cp -n "$d"/* "$corpus"/ 2>/dev/null || true
  done
  "$t" "$corpus" -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=2048 \
    -artifact_prefix=build-fuzz/artifacts/"$name"- > build-fuzz/logs/"$name".log 2>&1 &
  pids+=("$!:$name")
done
failed=0
for entry in "${pids[@]}"; do
  pid=${entry%%:*}; name=${entry#*:}
  if wait "$pid"; then
    runs=$(grep -E '^stat::number_of_executed_units' build-fuzz/logs/"$name".log | awk '{print $2}')
    rate=$(grep -E '^stat::average_exec_per_sec' build-fuzz/logs/"$name".log | awk '{print $2}')
    echo "fuzz $name: ${runs:-?} runs, ${rate:-?} exec/s, no crash"
  else
    echo "fuzz $name: FAILED (log below; input in build-fuzz/artifacts/)"
    tail -40 build-fuzz/logs/"$name".log
    failed=1
  fi
done
exit $failed
