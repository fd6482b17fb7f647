#!/usr/bin/env bash
# Installs what QUIBEL needs to build and test on Debian 12.
# As root, missing packages are installed with apt-get; otherwise the one
# apt-get command to run is printed and the script fails.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-translations-l10n libxkbcommon-dev libx11-dev libsdl2-dev zlib1g-dev
  clang libclang-rt-14-dev clang-format
  xvfb xauth
  libz80ex-dev pasmo
  lintian desktop-file-utils appstream dpkg-dev shared-mime-info groff-base file
  retroarch retroarch-dev dbus-daemon libgl1-mesa-dri
  emscripten nodejs chromium firefox-esr
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# npm comes with some builds of nodejs and as a package of its own in
# Debian's.
command -v npm >/dev/null 2>&1 || missing+=(npm)

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "setup: missing packages. Run:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
