#!/usr/bin/env bash
# Regenerates the fuzz targets' seed corpora in fuzz/seeds/ with the
# project's own generator (fuzz/make_seeds.cpp). Regression inputs in
# fuzz/regressions/ are kept by hand and never touched here.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
cmake -S . -B build-seeds -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUIBEL_BUILD_HOST=OFF \
  -DQUIBEL_BUILD_BENCH=OFF >/dev/null
cmake --build build-seeds --target quibel-make-fuzz-seeds >/dev/null
rm -rf fuzz/seeds
# Run from an empty folder: a hard reset reads files of the current folder.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && "$root/build-seeds/fuzz/quibel-make-fuzz-seeds" "$root/fuzz/seeds")
