#!/bin/bash
# The folders of src/ stand on levels, and a folder's code includes only
# folders on lower levels (the unit tests, which use src/testing, and the
# test programs under probe/ may also reach up). A new folder must be given
# its level here first.
#
#   layering_test.sh SRC_DIR
set -u
src=${1:?usage: layering_test.sh SRC_DIR}

declare -A level=(
  [base]=0        # error numbers and their messages, byte streams
  [version]=0     # the version header that CMake makes
  [formats]=1     # zip, CP437, screen pictures: no operating system
  [platform]=2    # the operating system's seams
  [holidaydb]=3
  [config]=3
  [calendar]=4
  [testing]=4     # test support, and the fault injection of the test builds
  [swap]=5
  [listing]=5
  [driver]=6      # dayvex
  [dbtool]=6      # dayvex-db
)

status=0
for dir in "$src"/*/; do
  folder=$(basename "$dir")
  if [[ -z ${level[$folder]+set} ]]; then
    echo "src/$folder has no level in $0"
    status=1
    continue
  fi
  while IFS= read -r hit; do
    file=${hit%%:*}
    target=${hit#*#include \"}
    target=${target%%/*}
    [[ $target == "$folder" ]] && continue
    if [[ -z ${level[$target]+set} ]] ||
       ((level[$target] >= level[$folder])); then
      echo "${file#"$src"/} includes $target/, which is not below $folder"
      status=1
    fi
  done < <(find "$dir" \( -name '*.cc' -o -name '*.h' \) \
             ! -name '*_test.cc' ! -path '*/probe/*' -print0 |
           xargs -0 -r grep -H '^#include "[a-z_]*/')
done
exit $status
