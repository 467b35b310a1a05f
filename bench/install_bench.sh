#!/usr/bin/env bash
# Times an installation run of dayvex against the same work done by the
# shell script a sysop would write (rm, unzip -o, cp, sed on the first line,
# sed on LAST=), against a C++ hello world (the cost of starting a program
# at all) and against install_floor.cc, the least a crash-safe program must
# do for this board (read the files, write each new file once, flush them
# together, rename them), on a board with three targets, a 999-record
# database, an archive of 50 screens and the rotation choosing today's
# three screens.
#
#   bench/install_bench.sh path/to/dayvex [pairs]
#
# Runs are paired: each round runs all four once, in an order that turns
# round by round, each from the same DAYVEX.INI (LAST=1), so a slow moment
# of the machine hits all alike. Before each run the disk is synced (not
# timed), so that every run finds the old files written out as a nightly
# run does, whichever program wrote them last: replacing a file the disk
# holds costs more than replacing one still in memory. After every round
# the files dayvex and the floor left (display files, DAYVEX.INI, the
# source directory) must be byte-identical to what the script left, or the
# benchmark stops with exit status 1. Prints the medians and the ratios
# against the goals: dayvex at most 0.25 times the script and 2.5 times
# hello world (and, for reference, the floor's own ratio to hello world);
# with INSTALL_BENCH_ENFORCE=1 a missed goal is exit status 3.
#
# Needs zip, unzip, python3, a C++ compiler (c++ or g++) and zlib's header.
set -euo pipefail

dayvex=${1:?usage: install_bench.sh path/to/dayvex [pairs]}
pairs=${2:-100}
case $dayvex in /*) ;; *) dayvex=$(pwd)/$dayvex ;; esac
[ -x "$dayvex" ] || { echo "install_bench: $dayvex is not executable" >&2; exit 1; }
for tool in zip unzip python3 sed; do
  command -v "$tool" >/dev/null 2>&1 ||
    { echo "install_bench: $tool is missing (apt-get install -y zip unzip)" >&2; exit 1; }
done
cxx=$(command -v c++ || command -v g++ || true)
[ -n "$cxx" ] || { echo "install_bench: no C++ compiler for the hello world" >&2; exit 1; }
floor_source=$(cd "$(dirname "$0")" && pwd)/install_floor.cc

board=$(mktemp -d "${TMPDIR:-/tmp}/dayvex-bench-XXXXXX")
trap 'rm -rf "$board"' EXIT INT TERM
cd "$board"
mkdir screens bbs

# 50 ANSI screens of 40 lines each, packed and then removed, so that every
# run extracts its screens from the archive.
python3 - <<'EOF'
for k in range(1, 51):
    with open(f"screens/S{k:02d}.ANS", "wb") as f:
        f.write(b"\x1b[0m\x1b[2J\r\n")
        for line in range(40):
            f.write(b"\x1b[1;3%dm" % (line % 8) + (b"%02d " % k) * 24 + b"\r\n")
        f.write(b"\x1a")
EOF
(cd screens && zip -q -9 SCREENS.ZIP S*.ANS && rm S*.ANS)

# 999 records: record 1 and 49 more default screens (the rotation's pool of
# 50), and 949 fixed-date holidays, none of them on today's date.
python3 - <<'EOF'
import struct, datetime
today = datetime.date.today()
def record(name, screen, rule, month=0, day=0):
    return (name.ljust(30).encode() + screen.ljust(12).encode() +
            struct.pack("<7h", 0, 0, rule, month, day, 0, 0))
records = [record("Default", "S01.ANS", 4, 999)]
records += [record(f"Default {k}", f"S{k:02d}.ANS", 4) for k in range(2, 51)]
n = 0
while len(records) < 999:
    month, day = n % 12 + 1, n % 28 + 1
    n += 1
    if (month, day) == (today.month, today.day):
        continue
    records.append(record(f"Holiday {n}", f"S{n % 50 + 1:02d}.ANS", 1, month, day))
open("DAYVEX.DAT", "wb").write(b"".join(records))
EOF

printf '%s\r\n' "; bench board" "SOURCEPATH=SCREENS" "TARGETPATH=BBS" \
  "TARGETFILE1=BULLET" "TARGETFILE2=NEWS" "TARGETFILE3=WELCOME" \
  "ARCHIVE=SCREENS.ZIP" "ANSI=.ANS" "ASCII=.ASC" "SEQUENCE=2" "LAST=1" \
  ";" ";" >DAYVEX.INI

# The same installation by hand: today's three screens of the rotation.
cat >by_hand.sh <<'EOF'
#!/bin/sh
set -e
rm -f bbs/bullet.ans bbs/bullet.asc bbs/news.ans bbs/news.asc \
  bbs/welcome.ans bbs/welcome.asc
unzip -o -q screens/SCREENS.ZIP S02.ANS S03.ANS S04.ANS -d screens
cp screens/S02.ANS bbs/bullet.ans
cp screens/S03.ANS bbs/news.ans
cp screens/S04.ANS bbs/welcome.ans
: >bbs/bullet.asc
: >bbs/news.asc
: >bbs/welcome.asc
# The first line becomes the clear-screen code; the Ctrl-Z that ends the
# screens is not written back.
for f in bbs/bullet.ans bbs/news.ans bbs/welcome.ans; do
  sed -i -e '1s/.*/@CLS@\r/' -e '${/^\x1a$/d}' "$f"
done
rm -f screens/S02.ANS screens/S03.ANS screens/S04.ANS
sed -i 's/^LAST=.*/LAST= 4\r/' DAYVEX.INI
EOF
chmod +x by_hand.sh

# The floor: a program that starts, prints a line and ends.
printf '#include <cstdio>\nint main() { std::puts("Hello, world"); }\n' >hello.cc
"$cxx" -O2 -o hello hello.cc
# The floor, linked as dayvex is (the C++ runtime inside the program).
"$cxx" -O2 -static-libstdc++ -static-libgcc -o floor "$floor_source" -lz

python3 - "$board" "$dayvex" "$pairs" <<'PY'
import hashlib, os, statistics, sys, time

board, dayvex, pairs = sys.argv[1], sys.argv[2], int(sys.argv[3])
os.chdir(board)
ini = open("DAYVEX.INI", "rb").read()
env = {"PATH": "/usr/bin:/bin", "HOME": board, "LANG": "C", "TERM": "dumb"}
commands = {
    "dayvex": [dayvex],
    "shell": ["/bin/sh", "./by_hand.sh"],
    "hello": ["./hello"],
    "floor": ["./floor", "4", "screens/SCREENS.ZIP", "bbs", "S02.ANS:bullet",
              "S03.ANS:news", "S04.ANS:welcome"],
}
# Files that are the benchmark's own, and dayvex's run lock, which the
# script has no need of.
ignored = {"by_hand.sh", "hello", "hello.cc", "floor", "DAYVEX.DAT",
           "dayvex.lck"}

def board_state():
    state = {}
    for root, _, files in os.walk("."):
        for name in files:
            path = os.path.relpath(os.path.join(root, name))
            if path not in ignored:
                state[path] = hashlib.sha256(open(path, "rb").read()).hexdigest()
    return state

def run(name):
    with open("DAYVEX.INI", "wb") as f:
        f.write(ini)
    os.sync()
    argv = commands[name]
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, env, file_actions=[
        (os.POSIX_SPAWN_OPEN, 1, "/dev/null", os.O_WRONLY, 0)])
    _, status, usage = os.wait4(pid, 0)
    elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit("install_bench: %s failed with status %d" % (name, status))
    return elapsed, usage.ru_utime + usage.ru_stime

for name in commands:  # warm the caches; a broken board fails here
    for _ in range(3):
        run(name)
wall = {name: [] for name in commands}
cpu = {name: [] for name in commands}
order = list(commands)
for round_ in range(pairs):
    states = {}
    turn = round_ % len(order)
    for name in order[turn:] + order[:turn]:
        elapsed, used = run(name)
        wall[name].append(elapsed)
        cpu[name].append(used)
        if name != "hello":
            states[name] = board_state()
    for name in ("dayvex", "floor"):
        if states[name] == states["shell"]:
            continue
        for path in sorted(set(states[name]) | set(states["shell"])):
            if states[name].get(path) != states["shell"].get(path):
                print("install_bench: %s differs (%s %s, shell %s)" % (
                    path, name, states[name].get(path, "absent")[:12],
                    states["shell"].get(path, "absent")[:12]), file=sys.stderr)
        sys.exit(1)

median = {name: statistics.median(t) for name, t in wall.items()}
print("board: 3 targets, 999 records, 50 screens in SCREENS.ZIP, rotation; "
      "%d paired rounds, every round leaving the same files" % pairs)
for name in commands:
    print("%-7s %8.3f ms wall, %7.3f ms CPU (medians)" % (
        name, median[name] * 1e3, statistics.median(cpu[name]) * 1e3))
missed = False
for other, goal in (("shell", 0.25), ("hello", 2.5)):
    ratio = median["dayvex"] / median[other]
    paired = statistics.median(d / o for d, o in zip(wall["dayvex"], wall[other]))
    met = ratio <= goal
    missed |= not met
    print("dayvex/%-6s %6.2f (median of paired ratios %.2f; goal <= %.2f: %s)" % (
        other, ratio, paired, goal, "met" if met else "not met"))
print("floor/hello   %6.2f (what the goal against hello world leaves to dayvex)"
      % (median["floor"] / median["hello"]))
print("dayvex/floor  %6.2f" % (median["dayvex"] / median["floor"]))
sys.exit(3 if missed and os.environ.get("INSTALL_BENCH_ENFORCE") == "1" else 0)
PY
