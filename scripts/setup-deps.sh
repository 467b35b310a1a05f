#!/usr/bin/env bash
# Installs the Debian packages of the named groups with apt-get; does
# nothing when all of them are present. Run as root (or with sudo) on
# Debian 12.
#
#   scripts/setup-deps.sh [GROUP...]    default: build test
#
#   build  building and running dayvex (cmake -DBUILD_TESTING=OFF)
#   test   the tests and benchmarks: what the README's two commands need,
#          and the holiday oracle's node packages (npm ci in tests/oracle)
#   fuzz   the libFuzzer targets (scripts/fuzz.sh, scripts/ci-reliability.sh)
set -euo pipefail

build_packages=(
  cmake g++ make # the build
  zlib1g-dev     # Deflate entries of screen archives
  libansilove-dev # pictures of screens (dayvex-db calendar --html)
  libpng-dev      # the thumbnails of the calendar page
  libicu-dev      # Islamic (Umm al-Qura), Chinese, Persian, Korean dates
)
test_packages=(
  libgtest-dev libgmock-dev # unit and end-to-end tests
  faketime                  # tests set the program's date
  libvterm-dev pkgconf      # terminal-emulator screen tests (found by pkg-config)
  libbenchmark-dev          # benchmarks
  groff-base                # manual page checks
  python3-icalendar         # checks dayvex-db ics with a real parser
  dpkg-dev                  # cpack -G DEB (dpkg-shlibdeps)
  zip unzip                 # test archives and the benchmark's script
  chromium                  # the calendar page, with JavaScript on and off
)
fuzz_packages=(
  clang libclang-rt-14-dev # libFuzzer and the sanitizers under clang
)

groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(build test)
packages=()
for group in "${groups[@]}"; do
  case $group in
    build) packages+=("${build_packages[@]}") ;;
    test) packages+=("${build_packages[@]}" "${test_packages[@]}") ;;
    fuzz) packages+=("${build_packages[@]}" "${fuzz_packages[@]}") ;;
    *)
      echo "setup-deps: unknown group '$group' (build, test, fuzz)" >&2
      exit 64
      ;;
  esac
done

want_oracle=false
for group in "${groups[@]}"; do
  [ "$group" = test ] && want_oracle=true
done
# The holiday oracle runs on node. A node already there (for instance from
# NodeSource, whose nodejs brings its own npm) is used as it is: Debian's
# npm package conflicts with it. Without any node, Debian's nodejs and npm.
if $want_oracle && ! command -v node >/dev/null 2>&1; then
  packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$p")
done

# The oracle's packages, pinned by tests/oracle/package-lock.json; again
# only when the installed ones are not those of the lock file.
install_oracle() {
  $want_oracle || return 0
  local dir
  dir="$(cd "$(dirname "$0")/.." && pwd)/tests/oracle"
  if [ -f "$dir/node_modules/.package-lock.json" ] &&
    [ "$dir/node_modules/.package-lock.json" -nt "$dir/package-lock.json" ]; then
    return 0
  fi
  if ! command -v npm >/dev/null 2>&1; then
    echo "setup-deps: node is installed without npm; the holiday oracle test will skip" >&2
    return 0
  fi
  echo "Installing the holiday oracle's node packages (npm ci in $dir)"
  (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
}

if [ ${#missing[@]} -eq 0 ]; then
  install_oracle
  exit 0
fi
# A package named by two groups is installed once.
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
install_oracle
