#!/usr/bin/env bash
# What each translation unit costs to compile: wall time and the compiler's
# peak memory.
#
#   build-cost.sh TYPE [DIR [CMAKE OPTIONS...]]
#                              configures DIR (default build-cost-TYPE) from
#                              scratch for TYPE and the options given, builds
#                              it with every compile timed, and prints the
#                              clean build's wall time, the ten heaviest
#                              units by memory and by time, and those past
#                              the limits (then exits 1)
#   build-cost.sh alone DIR [N]
#                              compiles again, one at a time, the N (default
#                              5) heaviest units of DIR by memory and by
#                              time, as they cost with nothing beside them
#   build-cost.sh report DIR   prints the figures of DIR's log again
#
# TYPE is one of
#   debug     -O0 (Debug)
#   release   the test build (Release, warnings are errors)
#   sanitize  the build of scripts/test.d/20-sanitizers.sh
#   fuzz      the build of scripts/test.d/30-fuzz.sh (clang)
# CC and CXX choose the compiler of the first three (GCC by default).
# QUIBEL_COST_JOBS sets the build's parallel jobs (default 3: on a shared
# machine the figures read high under load; `alone` gives the true ones).
# The limits: no unit above QUIBEL_COST_MAX_MB (1536) of memory or
# QUIBEL_COST_MAX_S (60) seconds.
#
# The log, DIR/build-cost.log, has one line per compile:
#   seconds peak-KB source
set -euo pipefail

# The launcher: build-cost.sh --wrap LOG COMPILER ARGS... runs the compile
# under /usr/bin/time and adds its line to LOG. GNU time reports the largest
# resident size among the compiler driver and the passes it ran.
if [ "${1:-}" = --wrap ]; then
  log=$2
  shift 2
  src=
  prev=
  for a in "$@"; do
    [ "$prev" = -c ] && src=$a
    prev=$a
  done
  out=$(mktemp)
  status=0
  /usr/bin/time -f "%e %M" -o "$out" "$@" || status=$?
  if [ -n "$src" ]; then
    read -r secs kb < <(tail -n 1 "$out")
    printf '%s %s %s\n' "$secs" "$kb" "$(realpath -m "$src")" >> "$log"
  fi
  rm -f "$out"
  exit "$status"
fi

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/build-options.sh
source "$root/scripts/build-options.sh"
self=$root/scripts/build-cost.sh
max_mb=${QUIBEL_COST_MAX_MB:-1536}
max_s=${QUIBEL_COST_MAX_S:-60}

usage() {
  sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
}

# The units of a log, heaviest first by field $2 (1 time, 2 memory).
top() {
  local log=$1 field=$2 n=$3
  sort -k"$field","$field"gr "$log" | head -n "$n" |
    awk -v r="$root/" '{ s = $3; sub(r, "", s); printf "  %7.1f s %6d MB  %s\n", $1, $2 / 1024, s }'
}

report() {
  local log=$1
  echo "by memory:"
  top "$log" 2 10
  echo "by time:"
  top "$log" 1 10
  local over
  over=$(awk -v m="$max_mb" -v s="$max_s" -v r="$root/" \
    '$2 / 1024 > m || $1 > s { f = $3; sub(r, "", f); printf "  %7.1f s %6d MB  %s\n", $1, $2 / 1024, f }' "$log")
  if [ -n "$over" ]; then
    echo "past the limits ($max_mb MB, $max_s s):"
    echo "$over"
    return 1
  fi
  echo "no unit past the limits ($max_mb MB, $max_s s)"
}

# Compiles each of the N heaviest units of DIR again, one at a time, with
# the command CMake recorded for it.
alone() {
  local dir=$1 n=${2:-5}
  local log=$dir/build-cost.log
  if [ ! -f "$log" ] || [ ! -f "$dir/compile_commands.json" ]; then
    echo "build-cost: $dir has no build-cost.log (build it with build-cost.sh TYPE $dir first)" >&2
    exit 2
  fi
  local alone_log=$dir/build-cost-alone.log
  : > "$alone_log"
  local src
  for src in $({ sort -k2,2gr "$log" | head -n "$n"; sort -k1,1gr "$log" | head -n "$n"; } |
    awk '!seen[$3]++ { print $3 }'); do
    python3 - "$dir/compile_commands.json" "$src" > "$dir/build-cost-cmd" <<'EOF'
import json, os, shlex, sys
for e in json.load(open(sys.argv[1])):
    if os.path.realpath(os.path.join(e["directory"], e["file"])) == sys.argv[2]:
        cmd = e.get("command") or shlex.join(e["arguments"])
        print("cd %s && %s" % (shlex.quote(e["directory"]), cmd))
        break
EOF
    [ -s "$dir/build-cost-cmd" ] || { echo "build-cost: no command for $src" >&2; continue; }
    # shellcheck disable=SC2016
    bash -c "$(sed 's|&& |\&\& "$0" --wrap "$1" |' "$dir/build-cost-cmd")" "$self" "$alone_log"
  done
  rm -f "$dir/build-cost-cmd"
  echo "alone, $dir:"
  report "$alone_log"
}

[ $# -ge 1 ] || usage
case $1 in
alone)
  [ $# -ge 2 ] || usage
  alone "$(realpath "$2")" "${3:-}"
  exit
  ;;
report)
  [ $# -eq 2 ] || usage
  report "$(realpath "$2")/build-cost.log"
  exit
  ;;
debug | release | sanitize | fuzz) build_options "$1" ;;
*) usage ;;
esac
type=$1
dir=$(realpath -m "${2:-$root/build-cost-$type}")
shift $(($# < 2 ? $# : 2))
jobs=${QUIBEL_COST_JOBS:-3}
rm -rf "$dir"
cmake -S "$root" -B "$dir" -G Ninja "${build_opts[@]}" "$@" \
  -DCMAKE_C_COMPILER_LAUNCHER="$self;--wrap;$dir/build-cost.log" \
  -DCMAKE_CXX_COMPILER_LAUNCHER="$self;--wrap;$dir/build-cost.log" >/dev/null
: > "$dir/build-cost.log"
start=$(date +%s.%N)
cmake --build "$dir" -j"$jobs" >"$dir/build-cost-build.txt" 2>&1 || {
  tail -n 40 "$dir/build-cost-build.txt"
  exit 1
}
end=$(date +%s.%N)
units=$(wc -l < "$dir/build-cost.log")
awk -v a="$start" -v b="$end" -v t="$type" -v j="$jobs" -v u="$units" \
  'BEGIN { printf "%s: clean build %.0f s at -j%s, %d units\n", t, b - a, j, u }'
report "$dir/build-cost.log"
