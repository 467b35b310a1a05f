#!/bin/sh
# The calendar oracle test: the Islamic, Chinese and equinox-and-solstice
# rule kinds against moment-hijri, lunar-javascript and date-chinese
# (compare-calendars.js). Skips (status 77) when node or the test set-up's
# node_modules is missing, so that a build without scripts/setup-deps.sh
# still passes its tests.
#
#   run-calendars.sh DAYVEX_DB
here=$(dirname "$0")
if ! command -v node >/dev/null 2>&1; then
  echo "SKIP: node is not installed (scripts/setup-deps.sh test installs it)"
  exit 77
fi
for package in lunar-javascript date-chinese moment-hijri; do
  if [ ! -d "$here/node_modules/$package" ]; then
    echo "SKIP: $here/node_modules/$package is missing (scripts/setup-deps.sh test runs npm ci there)"
    exit 77
  fi
done
exec node "$here/compare-calendars.js" "$@"
