#!/usr/bin/env bash
# Builds the Debian package of QUIBEL: scripts/package.sh [OUTDIR]
# (default: dist/). The package installs under /usr; dependencies are
# computed from the binaries.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-dist}")
scripts/setup.sh
scripts/build.sh build-package -DCMAKE_BUILD_TYPE=Release -DQUIBEL_BUILD_TESTS=OFF \
  -DQUIBEL_BUILD_BENCH=OFF
mkdir -p "$out"
(cd build-package && cpack -G DEB -B "$out" >/dev/null)
rm -rf "$out/_CPack_Packages"
ls "$out"/quibel_*.deb
