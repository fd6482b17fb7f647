#!/usr/bin/env bash
# The web core's speed beside the native one, in one run: the WebAssembly
# build in node, then bench_machine's same cases natively.
#   QUIBEL_FIRMWARE_DIR=... scripts/bench-web.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-web.sh build-web >/dev/null
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release >/dev/null
NODE_OPTIONS=--no-experimental-fetch node bench/web/bench_wasm.mjs build-web/site
build/bench/bench_machine --benchmark_filter='BM_Machine(IdleLoop|Busy/(print|scroll))/min' \
  2>/dev/null | grep -E "^BM_"
