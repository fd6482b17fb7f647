#!/usr/bin/env bash
# Sets up, builds and runs every test; exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)

echo "== build (warnings are errors)"
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DQUIBEL_WERROR=ON
echo "== tests"
(cd build && ctest -j"$jobs" --output-on-failure --no-tests=error)

for extra in scripts/test.d/*.sh; do
  [ -e "$extra" ] || continue
  echo "== $extra"
  bash "$extra"
done
