#!/usr/bin/env bash
# The web page: the core built with emscripten, then the page tested in
# Debian's Chromium and Firefox ESR through puppeteer-core, served from
# 127.0.0.1.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/build-web.sh build-web
(cd tests/web && npm ci --no-audit --no-fund --silent)
fixture=$(mktemp -d)
trap 'rm -rf "$fixture"' EXIT
printf '10 PRINT "TAPE OK"\r\n' > "$fixture/prog.bas"
build/tools/quibel-tape bas2k7 "$fixture/prog.bas" "$fixture/prog.k7" PROG
failed=0
for browser in chromium firefox; do
  status=0
  node tests/web/page_test.mjs "$PWD/build-web/site" "$fixture/prog.k7" "$browser" || status=$?
  if [ "$status" -eq 77 ]; then
    echo "web: $browser skipped"
  elif [ "$status" -ne 0 ]; then
    failed=1
  fi
done
exit "$failed"
