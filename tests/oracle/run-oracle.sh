#!/bin/sh
# The oracle test: the packs' dates against date-holidays (compare-packs.js).
# Skips (status 77) when node or the test set-up's node_modules is missing,
# so that a build without scripts/setup-deps.sh still passes its tests.
#
#   run-oracle.sh DAYVEX_DB PACK_DIR [FIRST LAST]
here=$(dirname "$0")
if ! command -v node >/dev/null 2>&1; then
  echo "SKIP: node is not installed (scripts/setup-deps.sh test installs it)"
  exit 77
fi
if [ ! -d "$here/node_modules/date-holidays" ]; then
  echo "SKIP: $here/node_modules is missing (scripts/setup-deps.sh test runs npm ci there)"
  exit 77
fi
exec node "$here/compare-packs.js" "$@"
