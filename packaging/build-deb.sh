#!/usr/bin/env bash
# Builds the Debian package as a distribution would: installation prefix
# /usr, Debian's compiler and linker flags from dpkg-buildflags (with every
# hardening feature: fortified functions, stack protector, full RELRO and
# immediate binding, PIE), stripped programs. Needs dpkg-dev.
#
#   packaging/build-deb.sh [BUILD_DIR [OUT_DIR]]   default build-deb, BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-deb}
out=${2:-$build}
export DEB_BUILD_MAINT_OPTIONS=${DEB_BUILD_MAINT_OPTIONS:-hardening=+all}
# CMake has no CPPFLAGS: the preprocessor flags (_FORTIFY_SOURCE) go with
# the compiler's.
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
  -DBUILD_TESTING=OFF -DDAYVEX_WERROR=OFF \
  "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" >/dev/null
cmake --build "$build" -j "$(nproc)" --target dayvex dayvex-db demo_board \
  compressed_docs >/dev/null
mkdir -p "$out"
# cpack runs inside the build directory: the output directory is made
# absolute here, from where the script was asked to put it.
out=$(realpath "$out")
(cd "$build" && cpack -G DEB --config CPackConfig.cmake -B "$out" >/dev/null)
ls "$out"/dayvex_*.deb
