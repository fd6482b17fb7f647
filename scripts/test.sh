#!/usr/bin/env bash
# Sets up, builds and runs every test; exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)
source scripts/build-options.sh

echo "== build (warnings are errors)"
build_options release
scripts/build.sh build "${build_opts[@]}"
echo "== tests"
(cd build && ctest -j"$jobs" --output-on-failure --no-tests=error)

for extra in scripts/test.d/*.sh; do
  [ -e "$extra" ] || continue
  echo "== $extra"
  bash "$extra"
done
