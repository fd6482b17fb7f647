#!/usr/bin/env bash
# The web core's speed beside the native one, in one run: the WebAssembly
# build in node, then bench_machine's same cases natively, then the page's
# CPU use in the browser.
#   QUIBEL_FIRMWARE_DIR=... scripts/bench-web.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-web.sh build-web >/dev/null
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release >/dev/null
NODE_OPTIONS=--no-experimental-fetch node bench/web/bench_wasm.mjs build-web/site
build/bench/bench_machine --benchmark_filter='BM_Machine(IdleLoop|Busy/(print|scroll))/min' \
  2>/dev/null | grep -E "^BM_"
# The page's CPU use at real speed in Debian's Chromium, when it is there.
if [ -x "${QUIBEL_CHROMIUM:-/usr/bin/chromium}" ]; then
  (cd tests/web && npm ci --no-audit --no-fund --silent)
  node bench/web/page_cpu.mjs "$PWD/build-web/site" 30
fi
