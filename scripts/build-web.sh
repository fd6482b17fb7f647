#!/usr/bin/env bash
# Builds the web page into build-web/site (static files: index.html, the
# .js and .wasm, CSS): scripts/build-web.sh [BUILD_DIR]. Serve the folder
# with any static server, e.g. `python3 -m http.server -d build-web/site`.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-web}
scripts/setup.sh
# Debian's emscripten runs its JavaScript tools with Debian's node modules.
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUIBEL_WERROR=ON >/dev/null
cmake --build "$dir" -j"$(nproc)"
echo "web: $dir/site"
