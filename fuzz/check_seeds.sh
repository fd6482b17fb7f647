#!/usr/bin/env bash
# Fails when the seed corpora of fuzz/seeds/ differ from what the generator
# makes now: a format changed and its seeds were not made again
# (scripts/make-fuzz-seeds.sh makes them).
set -euo pipefail
generator=$1
seeds=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/run"
# From an empty folder: a hard reset reads files of the current folder.
(cd "$work/run" && "$generator" "$work/seeds" >/dev/null)
if ! diff -r "$work/seeds" "$seeds" >"$work/diff"; then
  echo "fuzz/seeds is out of date; run scripts/make-fuzz-seeds.sh:"
  head -20 "$work/diff"
  exit 1
fi
