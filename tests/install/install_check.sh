#!/usr/bin/env bash
# Checks QUIBEL as installed, not as built:
#   install_check.sh tree BUILD VERSION     cmake --install into a DESTDIR
#   install_check.sh package BUILD VERSION  the Debian package, unpacked
# The installed programs run from the temporary root, with the firmware (when
# QUIBEL_FIRMWARE_DIR is set) copied into its share/quibel/roms, so that they
# must find their data beside themselves. Exit 77 skips, with the reason.
set -euo pipefail
mode=$1 build=$2 version=$3
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
need() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/setup.sh installs it)"
  done
}

need desktop-file-validate appstreamcli update-mime-database groff
prefix=usr
case $mode in
  tree)
    DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
    ;;
  package)
    need dpkg dpkg-deb lintian
    (cd "$build" && cpack -G DEB -B "$root/cpack" >/dev/null)
    deb=$(ls "$root"/cpack/quibel_"$version"_*.deb)
    info=$(dpkg-deb -f "$deb")
    for field in "Package: quibel" "Version: $version" "Section: otherosfs" "Maintainer: " \
                 "Depends: .*libqt6widgets6" "Depends: .*libsdl2" "Recommends: " "Description: "; do
      grep -q "^$field" <<<"$info" || fail "the package has no '$field' field: $info"
    done
    # Installed with dpkg into the temporary root (its own database; the
    # libraries are the host's), as a user's system would install it.
    mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
    touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
    dpkg --root="$root" --force-depends --force-script-chrootless -i "$deb" >/dev/null 2>&1 ||
      fail "dpkg cannot install the package"
    # lintian's errors fail the check; its warnings are printed.
    lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"
    ;;
  *) fail "unknown mode $mode" ;;
esac

share=$root/$prefix/share
files=(
  "$prefix/bin/quibel" "$prefix/bin/quibel-headless" "$prefix/bin/quibel-tape"
  "$prefix/share/applications/org.quibel.quibel.desktop"
  "$prefix/share/metainfo/org.quibel.quibel.metainfo.xml"
  "$prefix/share/mime/packages/quibel.xml"
  "$prefix/share/icons/hicolor/scalable/apps/org.quibel.quibel.svg"
  "$prefix/share/quibel/help/help_en.txt" "$prefix/share/quibel/help/help_fr.txt"
  "$prefix/share/quibel/basic11.sym"
  "$prefix/share/doc/quibel/copyright" "$prefix/share/doc/quibel/changelog.gz"
)
for size in 16 24 32 48 64 128 256; do
  files+=("$prefix/share/icons/hicolor/${size}x${size}/apps/org.quibel.quibel.png")
done
for p in quibel quibel-headless quibel-tape; do
  files+=("$prefix/share/man/man1/$p.1.gz" "$prefix/share/bash-completion/completions/$p")
done
# The libretro core and its info file, when the build has them.
if [ -e "$build/src/libretro/quibel_libretro.so" ]; then
  core=$(cd "$root" && find "$prefix/lib" -name quibel_libretro.so 2>/dev/null | head -1)
  [ -n "$core" ] || fail "the libretro core is not installed"
  case $core in
    "$prefix"/lib/*/libretro/quibel_libretro.so | "$prefix"/lib/libretro/quibel_libretro.so) ;;
    *) fail "the libretro core is at $core" ;;
  esac
  files+=("$prefix/share/libretro/info/quibel_libretro.info")
  grep -q "display_version = \"$version\"" "$root/$prefix/share/libretro/info/quibel_libretro.info" ||
    fail "the core info's version is not $version"
fi
for f in "${files[@]}"; do
  [ -s "$root/$f" ] || fail "$f is not installed"
done
[ -d "$share/quibel/roms" ] || fail "share/quibel/roms is not installed"
for size in 16 24 32 48 64 128 256; do
  file "$share/icons/hicolor/${size}x${size}/apps/org.quibel.quibel.png" |
    grep -q "PNG image data, $size x $size" || fail "the ${size}px icon is not a $size x $size PNG"
done

desktop-file-validate "$share/applications/org.quibel.quibel.desktop" || fail "desktop entry"
appstreamcli validate --no-net --pedantic "$share/metainfo/org.quibel.quibel.metainfo.xml" >/dev/null ||
  fail "metainfo: $(appstreamcli validate --no-net --pedantic "$share/metainfo/org.quibel.quibel.metainfo.xml")"
grep -q "<release version=\"$version\"" "$share/metainfo/org.quibel.quibel.metainfo.xml" ||
  fail "the metainfo's release is not $version"
# The file types: the MIME database built from the installed XML knows the
# three types by name and the tape by its magic.
mime=$root/mime
mkdir -p "$mime/packages"
cp "$share/mime/packages/quibel.xml" "$mime/packages/"
XDG_DATA_HOME=$root XDG_DATA_DIRS=$root update-mime-database "$mime" 2>&1 | { ! grep . ; } || fail "update-mime-database complains"
for entry in "application/x-vg5000-tape:\*.k7" "application/x-quibel-snapshot:\*.mrx" \
             "application/x-vg5000-sd:\*.sd"; do
  grep -q "$entry" "$mime/globs2" || fail "no glob $entry"
done
grep -q "application/x-vg5000-tape" "$mime/magic" || fail "no magic for tapes"
grep -q "MimeType=.*application/x-vg5000-tape" "$share/applications/org.quibel.quibel.desktop" ||
  fail "the desktop entry does not open tapes"

# Each program: its version, its help, and every option of its help in its
# manual page.
bin=$root/$prefix/bin
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
for p in quibel quibel-headless quibel-tape; do
  out=$("$bin/$p" --version) || fail "$p --version"
  [ "$out" = "$p $version" ] || fail "$p --version says '$out', not '$p $version'"
  help=$("$bin/$p" --help) || fail "$p --help"
  page=$(gzip -dc "$share/man/man1/$p.1.gz")
  groff -man -Tutf8 -ww -z <<<"$page" 2>&1 | { ! grep . ; } || fail "groff warns on $p.1"
  for option in $(sed -n 's/^ *\(--[a-z0-9-]*\).*/\1/p' <<<"$help" | sort -u); do
    grep -qF -- "${option//-/\\-}" <<<"$page" || fail "$p.1 does not describe $option"
  done
  bash -c "source '$share/bash-completion/completions/$p' && complete -p $p" >/dev/null ||
    fail "the bash completion of $p"
done

# The installed headless tool finds the firmware in its own share/quibel/roms.
if [ -n "${QUIBEL_FIRMWARE_DIR:-}" ]; then
  cp "$QUIBEL_FIRMWARE_DIR"/basic11.rom "$QUIBEL_FIRMWARE_DIR"/ef9345-charset.rom "$share/quibel/roms/"
  work=$root/work
  mkdir -p "$work/home"
  screen=$(cd "$work" && env -u XDG_DATA_HOME HOME="$work/home" "$bin/quibel-headless" \
    --seconds 3 --keys 'PRINT 6*7\r' --seconds 1 --screen-text) || fail "the installed headless tool"
  grep -q " 42" <<<"$screen" || fail "BASIC did not print 42: $screen"
elif [ "${QUIBEL_STRICT_DATA:-0}" = 1 ]; then
  fail "QUIBEL_FIRMWARE_DIR is not set"
else
  echo "note: QUIBEL_FIRMWARE_DIR is not set; the BASIC run was left out"
fi
# The package goes away again, leaving nothing behind but the firmware the
# user added.
if [ "$mode" = package ]; then
  rm -f "$share/quibel/roms/"*.rom
  dpkg --root="$root" --force-script-chrootless -r quibel >/dev/null 2>&1 || fail "dpkg -r quibel"
  left=$(find "$root/$prefix" -type f 2>/dev/null || true)
  [ -z "$left" ] || fail "removing the package left $left"
fi
echo "install check ($mode) passed"
