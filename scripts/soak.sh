#!/usr/bin/env bash
# The soak run: one emulated hour (QUIBEL_SOAK_MINUTES) of BASIC 1.1 running
# a program that prints on the screen, prints on the printer and saves
# itself on tape, in a loop, in the headless tool. The tool's resident
# memory is printed at every emulated minute; the run fails when it ever
# exceeds the first minute's figure by more than QUIBEL_SOAK_SLACK_KB
# (default 256 kB). The tape is rewound every half minute, so that the
# recordings themselves (held in memory, as a mounted tape is) stay within
# the room allocated when the tape was mounted.
#
#   scripts/soak.sh                  builds build-soak and runs there
#   QUIBEL_HEADLESS=path/to/quibel-headless scripts/soak.sh
#
# Needs the BASIC 1.1 ROM and the character generator: QUIBEL_FIRMWARE_DIR,
# or the tool's usual search folders. Exits 77 (skipped) when
# QUIBEL_FIRMWARE_DIR is unset and QUIBEL_SOAK_NEED_FIRMWARE is set, as the
# CTest test does, unless QUIBEL_STRICT_DATA=1.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
minutes=${QUIBEL_SOAK_MINUTES:-60}
slack=${QUIBEL_SOAK_SLACK_KB:-256}

if [ -n "${QUIBEL_SOAK_NEED_FIRMWARE:-}" ] && [ -z "${QUIBEL_FIRMWARE_DIR:-}" ]; then
  if [ "${QUIBEL_STRICT_DATA:-0}" = 1 ]; then
    echo "soak: QUIBEL_FIRMWARE_DIR is not set" >&2
    exit 1
  fi
  echo "soak: skipped, QUIBEL_FIRMWARE_DIR is not set (the run needs basic11.rom)"
  exit 77
fi

tool=${QUIBEL_HEADLESS:-}
if [ -z "$tool" ]; then
  cmake -S . -B build-soak -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUIBEL_BUILD_HOST=OFF \
    -DQUIBEL_BUILD_TESTS=OFF -DQUIBEL_BUILD_BENCH=OFF >/dev/null
  cmake --build build-soak --target quibel-headless >/dev/null
  tool=$root/build-soak/tools/quibel-headless
fi

# Under AddressSanitizer freed blocks wait in a quarantine before reuse,
# which looks like growth; without it the figures are the program's own.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0:thread_local_quarantine_size_kb=0"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/printer"
firmware=()
[ -n "${QUIBEL_FIRMWARE_DIR:-}" ] && firmware=(--firmware "$QUIBEL_FIRMWARE_DIR")

program=$'10 I=I+1\r20 PRINT "SOAK";I\r30 LPRINT "LINE";I\r40 CSAVE "SOAK"\r50 GOTO 10\rRUN\r'
args=("${firmware[@]}" --printer-dir "$work/printer" --seconds 3 --tape "$work/soak.k7"
      --tape-write --type "$program" --memory)
# The first --memory line (at the start) only brings the tool's own printing
# code into memory; the minutes follow.
for ((m = 1; m <= minutes; m++)); do
  args+=(--seconds 30 --tape-rewind --seconds 30 --tape-rewind --memory)
done
args+=(--screen-text --stats)

(cd "$work" && "$tool" "${args[@]}") > "$work/out.txt"
grep '^memory:' "$work/out.txt" | tail -n +2
tail -n 1 "$work/out.txt"

# The program must have kept running: printed lines and recordings.
lines=$(grep -c '^LINE' "$work/printer/quibel-printer.txt" || true)
recordings=$(grep -c . < <("$tool" "${firmware[@]}" --tape "$work/soak.k7" --tape-list) || true)
echo "soak: $lines printed lines, $recordings recordings on the tape at the end"
if [ "$lines" -lt $((minutes * 10)) ] || [ "$recordings" -lt 1 ]; then
  echo "soak: FAILED, the program stopped printing or saving" >&2
  exit 1
fi

awk -v slack="$slack" '
  /^memory:/ { if (!started) { started = 1; next }
               kb = $6 + 0; n++; if (n == 1) first = kb; if (kb > max) max = kb; last = kb }
  END {
    printf "soak: resident %d kB at minute 1, %d kB at minute %d, at most %d kB\n", first, last, n, max
    if (n == 0 || max > first + slack) { print "soak: FAILED, resident memory grew after the first minute"; exit 1 }
  }' "$work/out.txt"
