#!/bin/sh
# Times `dayvex-db calendar` on a board with a full 999-record database of
# mixed rules (fixed dates with offsets, n-th and last weekdays, movable
# feasts, default screens for the rotation) and three targets: once for
# next year, and once for the farthest year the rotation's forecast reaches,
# where a hundred years of daily runs are worked out first. The target is
# well under a second for each.
#
# Then times `dayvex-db calendar --html` on a second board: 341 holidays on
# days of their own and a default screen, 342 screens of 150 lines each,
# every one drawn for the page. The target is 1650 ms a page: a quarter of
# the 6.6 s that drawing them one after another took on the 15-core machine
# the figure was set on (4.3 s when nothing else ran there); the pictures
# are now drawn on every core the run may use. The page must come out byte
# for byte the same when the run is held to one core (taskset -c 0).
#
#   bench/calendar_year.sh path/to/dayvex-db [runs]
#
# Needs python3 (for the database's text table and the screens) and taskset.
set -eu

tool=${1:?usage: calendar_year.sh path/to/dayvex-db [runs]}
runs=${2:-20}
case $tool in /*) ;; *) tool=$(pwd)/$tool ;; esac
[ -x "$tool" ] || { echo "calendar_year: $tool is not executable" >&2; exit 1; }

board=$(mktemp -d "${TMPDIR:-/tmp}/dayvex-calendar-bench-XXXXXX")
trap 'rm -rf "$board"' EXIT INT TERM
cd "$board"

python3 - <<'PY'
lines = []
for i in range(999):
    n = i + 1
    name = f'"Holiday {n}"'
    screen = f"H{n}.ANS"
    off = 1 if i % 7 == 0 else 0
    kind = i % 5
    if kind == 0:
        words = [1, i % 12 + 1, i % 28 + 1, i % 61 - 30]
    elif kind in (1, 2):
        words = [2, i % 12 + 1, i % 7 + 1, i % 5 + 1, i % 3 - 1]
    elif kind == 3 or n in (74, 225):
        words = [3]
    else:
        words = [4]
    month = "*" if n == 1 else None
    fields = [name, screen, str(off)] + [str(w) for w in words]
    if month:
        # Record 1 holds the count in its month word: a default screen.
        fields = [name, screen, "0", "4", "*"]
    lines.append("\t".join(fields))
open("DAYVEX.TXT", "w").write("\n".join(lines) + "\n")
open("DAYVEX.INI", "w").write("\r\n".join([
    "SOURCEPATH=SCREENS", "TARGETPATH=DISPLAY", "TARGETFILE1=ONE",
    "TARGETFILE2=TWO", "TARGETFILE3=THREE", "ARCHIVE=", "ANSI=.ANS",
    "ASCII=.ASC", "", "", "", "SEQUENCE=2", "LAST=17"]) + "\r\n")
PY
"$tool" import DAYVEX.TXT DAYVEX.DAT >/dev/null

this_year=$(date +%Y)
status=0
for year in $((this_year + 1)) $((this_year + 100)); do
  start=$(date +%s%N)
  i=0
  while [ "$i" -lt "$runs" ]; do
    "$tool" calendar "$year" >/dev/null 2>&1
    i=$((i + 1))
  done
  end=$(date +%s%N)
  ms=$(( (end - start) / runs / 1000000 ))
  echo "calendar $year, 999 records, 3 targets: $ms ms a run ($runs runs)"
  if [ "$ms" -ge 500 ]; then
    echo "calendar_year: over the 500 ms budget" >&2
    status=1
  fi
done
mkdir "$board/page"
cd "$board/page"
python3 - <<'PY'
import os
lines = ['"Plain days"\tDEFAULT.ANS\t0\t4\t*']
days = [(m, d) for m in range(1, 13) for d in range(1, 29)] + \
       [(m, d) for m in range(1, 13) if m != 2 for d in (29, 30)]
for n, (month, day) in enumerate(days[:341], 1):
    lines.append(f'"Holiday {n}"\tH{n}.ANS\t0\t1\t{month}\t{day}\t0')
open("DAYVEX.TXT", "w").write("\n".join(lines) + "\n")
open("DAYVEX.INI", "w").write("\r\n".join([
    "SOURCEPATH=SCREENS", "TARGETPATH=DISPLAY", "TARGETFILE1=ONE",
    "TARGETFILE2=", "TARGETFILE3=", "ARCHIVE=", "ANSI=.ANS",
    "ASCII=.ASC", "", "", "", "SEQUENCE=2", "LAST=0"]) + "\r\n")
os.mkdir("SCREENS")
os.mkdir("DISPLAY")
for n, name in enumerate(["DEFAULT"] + [f"H{i}" for i in range(1, 342)]):
    rows = []
    for row in range(150):
        colour = 31 + (n + row) % 7
        back = 40 + (n * 3 + row) % 8
        text = f"{name} row {row:03d} " + "#" * ((n + row) % 50)
        rows.append(f"\x1b[1;{colour};{back}m{text.ljust(79)}\x1b[0m")
    with open(f"SCREENS/{name}.ANS", "wb") as f:
        f.write(("\r\n".join(["line one is replaced"] + rows) + "\r\n")
                .encode("ascii"))
PY
"$tool" import DAYVEX.TXT DAYVEX.DAT >/dev/null

year=$((this_year + 1))
page_runs=3
start=$(date +%s%N)
i=0
while [ "$i" -lt "$page_runs" ]; do
  rm -f page.html
  "$tool" calendar "$year" --html page.html >/dev/null 2>&1
  i=$((i + 1))
done
end=$(date +%s%N)
ms=$(( (end - start) / page_runs / 1000000 ))
echo "calendar $year --html, 342 screens of 150 lines, $(nproc) core(s):" \
  "$ms ms a page ($page_runs runs)"
if [ "$ms" -gt 1650 ]; then
  echo "calendar_year: the page is over the 1650 ms budget" >&2
  status=1
fi
mv page.html all-cores.html
start=$(date +%s%N)
taskset -c 0 "$tool" calendar "$year" --html page.html >/dev/null 2>&1
end=$(date +%s%N)
echo "the same page on one core: $(( (end - start) / 1000000 )) ms"
if ! cmp -s all-cores.html page.html; then
  echo "calendar_year: the page on one core is not the page on all cores" >&2
  status=1
fi
exit "$status"
