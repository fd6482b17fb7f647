#!/usr/bin/env bash
# Pictures of every tool window, in French and in English, taken on a
# virtual X server with ImageMagick's `import`:
#   scripts/window_screenshots.sh [OUTPUT_FOLDER]   (default: $QUIBEL_BUILD_DIR/shots,
#   the build folder QUIBEL_BUILD_DIR defaulting to build-shots)
# With QUIBEL_FIRMWARE_DIR set, the machine runs BASIC first so that the
# debugger shows a live machine.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${QUIBEL_BUILD_DIR:-build-shots}
out=${1:-$build/shots}
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target window_gallery >/dev/null
mkdir -p "$out"
out=$(cd "$out" && pwd)
QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy \
  xvfb-run -a -s "-screen 0 1600x1000x24" \
  "$build/tests/host/window_gallery" "$out" ${QUIBEL_FIRMWARE_DIR:+"$QUIBEL_FIRMWARE_DIR"}
ls -1 "$out"/*.png
