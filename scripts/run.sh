#!/usr/bin/env bash
# Sets up, builds and starts QUIBEL.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release
if [ -x build/src/host/quibel ]; then
  exec build/src/host/quibel "$@"
fi
echo "The desktop program is not built yet; starting the headless tool instead." >&2
exec build/tools/quibel-headless "$@"
