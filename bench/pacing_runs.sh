#!/bin/bash
# Underruns of the desktop program over a long BASIC run that prints and
# sounds, in real time with SDL's dummy audio driver (a thread that takes a
# period at a time at the device's pace): on the host as it is, then with
# every core kept busy by another process; and the share of a core the
# idle desktop takes. Takes about 2 x SECONDS + 30 s.
#   bench/pacing_runs.sh [build folder] [seconds, 600 by default] [latency]
set -euo pipefail
build=${1:-build}
seconds=${2:-600}
latency=${3:-normal}
bench="$build/bench/bench_pacing"
[ -x "$bench" ] || { echo "pacing_runs: $bench not built" >&2; exit 1; }
: "${QUIBEL_FIRMWARE_DIR:?set QUIBEL_FIRMWARE_DIR to the folder of basic11.rom}"
export QUIBEL_FIRMWARE_DIR

echo "== idle desktop, 30 s"
"$bench" idle 30 "$latency" 2>/dev/null
echo "== BASIC printing and sounding, $seconds s, host as it is"
"$bench" basic "$seconds" "$latency" 2>/dev/null

busy=()
stop_busy() {
    for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
    busy=()
}
trap stop_busy EXIT
for _ in $(seq "$(nproc)"); do
    sh -c 'while :; do :; done' &
    busy+=("$!")
done
echo "== BASIC printing and sounding, $seconds s, $(nproc) busy loops beside it"
"$bench" basic "$seconds" "$latency" 2>/dev/null
stop_busy
