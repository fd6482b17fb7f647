# The Debian package: `cpack -G DEB` in a build folder (scripts/package.sh
# does it and names the result). Dependencies come from the binaries
# (dpkg-shlibdeps); what only improves the program is recommended.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quibel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "QUIBEL's authors")
set(CPACK_PACKAGE_CONTACT "QUIBEL maintainers <maintainers@quibel.invalid>" CACHE STRING
    "Maintainer of the Debian package")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "emulator of the VG5000 home computer")
# CPack takes the summary as the synopsis and indents these lines itself; an
# empty line separates paragraphs.
set(CPACK_PACKAGE_DESCRIPTION
    "QUIBEL emulates the Philips, Radiola and Schneider VG5000, a Z80 home
computer of 1984: its BASIC, the EF9345 video processor, the keyboard and
joysticks, the tape unit (K7 images and WAV recordings), the VY5040 SD card
controller and the printer, with snapshots, screenshots and a debugger, in
English and French.

The package holds the desktop program quibel, the headless emulator
quibel-headless for scripts and tests, and the tape converter quibel-tape.
The machine's ROM images are not included: the program asks for them.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, hicolor-icon-theme")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Tests, benchmarks and build helpers are not installed; only what
# install() rules name goes in.
include(CPack)
