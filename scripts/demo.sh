#!/usr/bin/env bash
# Runs dayvex on a fresh copy of the demo board in a temporary directory
# (never in the checkout), then lists the display files it installed and
# shows the first lines of one.
#   scripts/demo.sh BUILD_DIR [YYYY-MM-DD]
# With a date (and faketime installed) dayvex runs as if it were that day,
# e.g. scripts/demo.sh build 2026-12-25 for Christmas.
set -euo pipefail

build=${1:-build}
date=${2:-}
board="$build/examples/demo"
for needed in "$board/DAYVEX.DAT" "$build/src/driver/dayvex" \
              "$build/src/driver/dayvex-db"; do
  if [ ! -e "$needed" ]; then
    echo "demo.sh: $needed is missing; build first: cmake --build $build" >&2
    exit 2
  fi
done
bin=$(cd "$build/src/driver" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/dayvex-demo.XXXXXX")
cp -R "$board/." "$work/"
mkdir -p "$work/DISPLAY"

run=("$bin/dayvex")
if [ -n "$date" ]; then
  if ! command -v faketime >/dev/null; then
    echo "demo.sh: a date needs faketime (apt-get install faketime)" >&2
    exit 2
  fi
  run=(faketime "$date 00:01:00" "$bin/dayvex")
fi

status=0
(cd "$work" && "${run[@]}") || status=$?
echo
if [ "$status" -ne 0 ]; then
  echo "dayvex ended with error $status (see dayvex(1))."
fi

echo "Display files installed in $work/DISPLAY:"
ls -l "$work/DISPLAY"

# The first display file that is not empty (an ANSI screen leaves its ASCII
# twin empty), shown as the terminal can: CP437 as UTF-8, and the colour
# escapes only when the output is a terminal.
shown=""
for file in "$work"/DISPLAY/*.[aA][nN][sS] "$work"/DISPLAY/*; do
  if [ -s "$file" ]; then shown=$file; break; fi
done
if [ -n "$shown" ]; then
  echo
  echo "First lines of DISPLAY/$(basename "$shown"):"
  text=$(head -n 8 "$shown" | iconv -f CP437 -t UTF-8 | tr -d '\r')
  if [ ! -t 1 ]; then
    text=$(printf '%s\n' "$text" | sed 's/\x1b\[[0-9;]*[A-Za-z]//g')
  fi
  printf '%s\n' "$text"
  if [ -t 1 ]; then printf '\033[0m'; fi
fi

echo
echo "The board stays in $work; try there:"
echo "  $bin/dayvex -LIST"
echo "  $bin/dayvex-db preview 2026-12-25"
echo "  $bin/dayvex-db check"
echo "Remove it with: rm -r $work"
exit "$status"
