#!/usr/bin/env bash
# The web page: the core built with emscripten, then the page tested in
# Debian's Chromium through playwright-core, served from 127.0.0.1.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/build-web.sh build-web
(cd tests/web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --silent)
fixture=$(mktemp -d)
trap 'rm -rf "$fixture"' EXIT
printf '10 PRINT "TAPE OK"\r\n' > "$fixture/prog.bas"
build/tools/quibel-tape bas2k7 "$fixture/prog.bas" "$fixture/prog.k7" PROG
status=0
node tests/web/page_test.mjs "$PWD/build-web/site" "$fixture/prog.k7" || status=$?
if [ "$status" -eq 77 ]; then
  echo "web: skipped (no firmware)"
  exit 0
fi
exit "$status"
