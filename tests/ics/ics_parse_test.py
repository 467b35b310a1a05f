#!/usr/bin/env python3
"""dayvex-db ics read back by a real iCalendar parser (python3-icalendar).

    ics_parse_test.py DAYVEX_DB DEMO_SOURCE_DIR

The demo board's 2027 file, plus a record whose name needs escaping and
folding: every holiday of `dates` that is on is one all-day event on its
date, with its screen in the description, a unique UID that a second export
repeats, no recurrence rule, and every line CR LF-ended within 75 octets.
Needs python3-icalendar (scripts/setup-deps.sh installs it).
"""
import datetime
import importlib
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from board_fixture import make_demo_board, require_debian_package  # noqa: E402


def have_icalendar():
    try:
        importlib.import_module("icalendar")
        return True
    except ImportError:
        importlib.invalidate_caches()
        return False


# CP437 \x82 is é; the name also holds every character TEXT escapes.
ODD_RECORD = r'"Caf\x82; a, b \\ c of the year"	ODD.ANS	0	1	8	15'


def main():
    dayvex_db, demo = (os.path.abspath(a) for a in sys.argv[1:3])
    require_debian_package("python3-icalendar", have_icalendar)
    import icalendar

    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)

    with tempfile.TemporaryDirectory(prefix="dayvex-ics-") as board:
        with open(os.path.join(demo, "DAYVEX.TXT"), encoding="latin-1") as f:
            table = f.read()
        text = os.path.join(board, "BOARD.TXT")
        with open(text, "w", encoding="latin-1") as f:
            f.write(table.rstrip("\n") + "\n" + ODD_RECORD + "\n")
        make_demo_board(dayvex_db, demo, board)
        subprocess.run([dayvex_db, "import", text, "DAYVEX.DAT"], cwd=board,
                       check=True, stdout=subprocess.DEVNULL)

        def run(*args):
            return subprocess.run([dayvex_db, *args], cwd=board, check=True,
                                  capture_output=True).stdout

        raw = run("ics", "2027")
        again = run("ics", "2027")
        dates = run("dates", "DAYVEX.DAT", "2027").decode("utf-8")

    expected = []
    for line in dates.splitlines():
        if line.startswith("2027-") and "(off)" not in line:
            expected.append((datetime.date.fromisoformat(line[:10]),
                             line[23:55].strip(), line[55:].strip()))

    lines = raw.split(b"\r\n")
    check(lines[-1] == b"", "the file ends with CR LF")
    for line in lines[:-1]:
        check(b"\n" not in line and b"\r" not in line, f"bare line end: {line!r}")
        check(len(line) <= 75, f"longer than 75 octets: {line!r}")
    check(any(line.startswith(b" ") for line in lines), "a long line is folded")

    calendar = icalendar.Calendar.from_ical(raw)
    check(str(calendar["VERSION"]) == "2.0", "VERSION:2.0")
    check("PRODID" in calendar, "PRODID")
    check(str(calendar["X-WR-CALDESC"]) ==
          "The holidays of the board's DAYVEX.DAT that are on in 2027, each "
          "with the screen file that dayvex installs for it",
          f"the folded description unfolds: {calendar['X-WR-CALDESC']!r}")
    events = list(calendar.walk("VEVENT"))
    got = []
    uids = []
    for event in events:
        start = event.decoded("DTSTART")
        end = event.decoded("DTEND")
        check(type(start) is datetime.date, f"an all-day date: {start!r}")
        check(end == start + datetime.timedelta(days=1), "one day long")
        check("RRULE" not in event and "RDATE" not in event, "no recurrence")
        check("DTSTAMP" in event, "DTSTAMP")
        description = str(event["DESCRIPTION"])
        check(description.startswith("Screen "), description)
        got.append((start, str(event["SUMMARY"]), description[len("Screen "):]))
        uids.append(str(event["UID"]))
    check(got == expected,
          "one event per holiday that is on, in date order:\n"
          f"  got      {got}\n  expected {expected}")
    check(len(set(uids)) == len(uids), "UIDs are unique")
    again_uids = [str(e["UID"]) for e in
                  icalendar.Calendar.from_ical(again).walk("VEVENT")]
    check(uids == again_uids, "a second export repeats the UIDs")
    odd = [e for e in got if e[2] == "ODD.ANS"]
    check(odd == [(datetime.date(2027, 8, 15), "Café; a, b \\ c of the year",
                   "ODD.ANS")], f"escaped text read back: {odd}")

    for failure in failures:
        print("FAILED:", failure)
    print(f"iCalendar file read by icalendar: {len(events)} events, "
          f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
