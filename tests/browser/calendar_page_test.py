#!/usr/bin/env python3
"""The calendar page in headless Chromium, with JavaScript on and off.

    calendar_page_test.py DAYVEX_DB DEMO_SOURCE_DIR

Makes the demo board's 2027 page (one screen removed, so that a placeholder
shows) and loads it in Chromium twice.

With JavaScript on, a copy with a checking script added reads the DOM back:
every day of the year is a cell; every picture is decoded, the full ones at
their natural size (80 columns of 8 pixels); every day's thumbnail is shown
whole at the cell's width, 80 pixels, and its top rows are the top row of
its screen (the mean of each 8 x 8 square of the full picture); the legend
and the collisions are on the page; the placeholder names its reason; and
clicking Christmas opens its screens.

With JavaScript off (the checking script then leaves no trace, which shows
that it is off), the DOM as Chromium parsed it holds every thumbnail, the
legend and the collisions, and a screenshot shows each thumbnail in its
cell: its pixels are the thumbnail's own.

Chromium comes from scripts/setup-deps.sh (the test group); the test does
not install it.
"""
import base64
import datetime
import html
import html.parser
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from board_fixture import (faketime_environment,  # noqa: E402
                           make_demo_board, require_program)

WINDOW = (1400, 2400)

CHECK = r"""
<script>
function report(out) {
  var pre = document.createElement('pre');
  pre.id = 'dayvex-check';
  pre.textContent = JSON.stringify(out);
  document.body.appendChild(pre);
}
window.addEventListener('error', function (e) {
  report({error: String(e.message) + ' at line ' + e.lineno});
});
function pixels(img, width, height) {
  var canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  var context = canvas.getContext('2d');
  context.drawImage(img, 0, 0);
  return context.getImageData(0, 0, width, height).data;
}
// The largest difference of a channel between the thumbnail's first two
// rows and the means of the 8 x 8 squares of the full picture's first row.
function topRowDifference(thumb, full) {
  var small = pixels(thumb, 80, 2);
  var big = pixels(full, 640, 16);
  var worst = 0;
  for (var y = 0; y < 2; y++) {
    for (var x = 0; x < 80; x++) {
      for (var c = 0; c < 3; c++) {
        var sum = 0;
        for (var dy = 0; dy < 8; dy++) {
          for (var dx = 0; dx < 8; dx++) {
            sum += big[((y * 8 + dy) * 640 + x * 8 + dx) * 4 + c];
          }
        }
        var diff = Math.abs(Math.round(sum / 64) - small[(y * 80 + x) * 4 + c]);
        if (diff > worst) worst = diff;
      }
    }
  }
  return worst;
}
window.addEventListener('load', function () {
  var out = {};
  out.days = Array.from(document.querySelectorAll('td.day'), function (td) {
    return td.id;
  });
  out.placeholders = Array.from(document.querySelectorAll('.placeholder'),
      function (p) { return p.textContent; });
  out.missing = Array.from(document.querySelectorAll('td.day .missing'),
      function (m) { return m.parentNode.id; });
  var legend = document.getElementById('legend');
  out.legend = legend ? legend.nextElementSibling.textContent : '';
  var collisions = document.getElementById('collisions');
  out.collisions = collisions ?
      Array.from(collisions.parentNode.querySelectorAll('#collisions ~ ul li'),
                 function (li) { return li.textContent; }) : [];
  var full = {};
  document.querySelectorAll('img[id^="s"]').forEach(function (img) {
    full[img.alt] = img;
  });
  out.thumbs = Array.from(document.querySelectorAll('td.day img.thumb'),
      function (img) {
    var box = img.getBoundingClientRect();
    var picture = full[img.alt];
    return {cell: img.parentNode.id, src: img.src.length, file: img.alt,
            complete: img.complete, width: img.naturalWidth,
            height: img.naturalHeight, shownWidth: box.width,
            shownHeight: box.height, left: box.left + window.scrollX,
            top: box.top + window.scrollY,
            fullHeight: picture ? picture.naturalHeight : 0,
            top_difference: picture ? topRowDifference(img, picture) : 999};
  });
  document.getElementById('d2027-12-25').click();
  var dialog = document.getElementById('detail');
  out.dialogOpen = dialog.open;
  out.dialogText = dialog.textContent;
  var images = Array.from(document.querySelectorAll('img'));
  // The view's pictures were made on the click: wait until they are decoded.
  var tries = 0;
  (function wait() {
    if (images.some(function (img) { return !img.complete; }) && ++tries < 500) {
      setTimeout(wait, 10);
      return;
    }
    out.images = images.filter(function (img) {
      return img.className !== 'thumb';
    }).map(function (img) {
      return {id: img.id, inDialog: dialog.contains(img),
              complete: img.complete, width: img.naturalWidth,
              height: img.naturalHeight};
    });
    report(out);
  })();
});
</script>
"""


def profile(work, javascript):
    """A profile of its own; without JavaScript, one whose settings block it
    for every page (as a user's "Don't allow sites to use JavaScript")."""
    path = os.path.join(work, "profile-js" if javascript else "profile-nojs")
    if not os.path.isdir(path):
        os.makedirs(os.path.join(path, "Default"))
        if not javascript:
            with open(os.path.join(path, "Default", "Preferences"), "w") as f:
                json.dump({"profile": {"default_content_setting_values":
                                       {"javascript": 2}}}, f)
    return path


def chromium(work, *args, javascript=True):
    return ["chromium", "--headless", "--no-sandbox", "--disable-gpu",
            "--no-first-run", "--disable-dev-shm-usage", "--hide-scrollbars",
            "--force-device-scale-factor=1",
            f"--window-size={WINDOW[0]},{WINDOW[1]}",
            f"--user-data-dir={profile(work, javascript)}", *args]


def dump_dom(work, page, javascript):
    return subprocess.run(
        chromium(work, "--virtual-time-budget=15000", "--dump-dom",
                 "file://" + page, javascript=javascript),
        check=True, capture_output=True, text=True, timeout=180).stdout


def decode_png(data):
    """Width, height and rows of RGB tuples of an 8-bit RGB or RGBA PNG."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, color, _, _, interlace = \
                struct.unpack(">IIBBBBB", body)
            assert depth == 8 and color in (2, 6) and interlace == 0, \
                f"PNG of depth {depth}, colour type {color}"
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    channels = 3 if color == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else \
                    (up if pb <= pc else corner)
                line[i] = (line[i] + predictor) & 255
        rows.append([tuple(line[x * channels:x * channels + 3])
                     for x in range(width)])
        previous = line
    return width, height, rows


class Cells(html.parser.HTMLParser):
    """The page's day cells with their thumbnails, and the ids it holds."""

    def __init__(self):
        super().__init__()
        self.cell, self.thumbs, self.ids, self.missing = None, {}, set(), []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if "id" in attrs:
            self.ids.add(attrs["id"])
        if tag == "td" and "day" in attrs.get("class", "").split():
            self.cell = attrs["id"]
        elif tag == "img" and attrs.get("class") == "thumb" and self.cell:
            self.thumbs[self.cell] = attrs.get("src", "")
        elif tag == "span" and attrs.get("class") == "missing" and self.cell:
            self.missing.append(self.cell)

    def handle_endtag(self, tag):
        if tag == "td":
            self.cell = None


def main():
    dayvex_db, demo = (os.path.abspath(a) for a in sys.argv[1:3])
    require_program("chromium")
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)

    with tempfile.TemporaryDirectory(prefix="dayvex-page-") as work:
        board = os.path.join(work, "board")
        os.mkdir(board)
        make_demo_board(dayvex_db, demo, board)
        os.remove(os.path.join(board, "SCREENS", "PUMPKIN.ANS"))
        page = os.path.join(work, "calendar.html")
        subprocess.run([dayvex_db, "calendar", "2027", "--html", page],
                       cwd=board, check=True, stdout=subprocess.DEVNULL,
                       env=faketime_environment("2026-12-30"))
        with open(page, encoding="utf-8") as f:
            text = f.read()
        checked = os.path.join(work, "checked.html")
        with open(checked, "w", encoding="utf-8") as f:
            f.write(text.replace("</body>", CHECK + "</body>"))

        # JavaScript on.
        dom = dump_dom(work, checked, javascript=True)
        found = re.search(r'<pre id="dayvex-check">(.*?)</pre>', dom, re.S)
        if not found:
            raise SystemExit("the checking script left no result:\n" +
                             dom[-2000:])
        result = json.loads(html.unescape(found.group(1)))
        if "error" in result:
            raise SystemExit("the page failed in Chromium: " + result["error"])

        first = datetime.date(2027, 1, 1)
        year = ["d" + (first + datetime.timedelta(days=n)).isoformat()
                for n in range(365)]
        check(result["days"] == year, "every day of 2027 is a cell, in order")

        images = result["images"]
        gallery = [i for i in images if i["id"].startswith("s")]
        check(len(gallery) == 11, f"11 screens drawn, got {len(gallery)}")
        for img in images:
            check(img["complete"] and img["width"] == 640 and
                  img["height"] > 0 and img["height"] % 16 == 0,
                  f"picture decoded at 640 x 16n: {img}")
        # Every day has a thumbnail for target 1 except Halloween (its screen
        # is gone, so a "no picture" mark stands there).
        thumbs = result["thumbs"]
        check(len(thumbs) == 364, f"364 thumbnails, got {len(thumbs)}")
        check(result["missing"] == ["d2027-10-31"],
              f"Halloween marked without picture: {result['missing']}")
        for t in thumbs:
            whole = min(50, t["fullHeight"] // 8)
            check(t["complete"] and t["width"] == 80 and
                  t["height"] == whole and t["shownWidth"] == 80 and
                  t["shownHeight"] == t["height"],
                  f"thumbnail shown whole at 80 pixels: {t}")
            check(t["top_difference"] <= 1,
                  f"thumbnail starts with its screen's top row: {t}")
        check(any("PUMPKIN.ANS cannot be shown: not in the source directory"
                  in p for p in result["placeholders"]),
              f"placeholder with its reason: {result['placeholders']}")
        check("Days without a holiday: SEQUENCE=2" in result["legend"] and
              "more holidays than targets" in result["legend"],
              f"the legend: {result['legend']!r}")
        check(any(c.startswith("2027-12-25: WELCOME: Christmas Day (XMAS.ANS)")
                  for c in result["collisions"]),
              f"Christmas among the collisions: {result['collisions']}")

        check(result["dialogOpen"], "clicking a day opens its screens")
        for words in ("2027-12-25 Saturday", "Target 1 WELCOME",
                      "Christmas Day (XMAS.ANS), holiday", "Target 2 NEWS",
                      "Hanukkah (HOLIDAY.ANS)"):
            check(words in result["dialogText"],
                  f"the day's view names {words!r}: {result['dialogText']!r}")
        check(sum(1 for i in images if i["inDialog"]) == 2,
              "both of Christmas's screens full size in the view")

        # JavaScript off: the checking script does not run, the page is whole.
        check('<pre id="dayvex-check">' not in dump_dom(
            work, checked, javascript=False), "JavaScript is off")
        cells = Cells()
        cells.feed(dump_dom(work, page, javascript=False))
        check(len(cells.thumbs) == 364 and
              all(src.startswith("data:image/png;base64,")
                  for src in cells.thumbs.values()),
              f"364 thumbnails without JavaScript, got {len(cells.thumbs)}")
        check(cells.missing == ["d2027-10-31"],
              f"Halloween without picture, without JavaScript: {cells.missing}")
        check({"legend", "collisions"} <= cells.ids,
              "legend and collisions without JavaScript")

        shot = os.path.join(work, "calendar.png")
        subprocess.run(
            chromium(work, f"--screenshot={shot}", "file://" + page,
                     javascript=False),
            check=True, capture_output=True, timeout=180)
        with open(shot, "rb") as f:
            width, height, screen = decode_png(f.read())
        shown = 0
        for t in thumbs:
            left, top = round(t["left"]), round(t["top"])
            if left + 80 > width or top + t["height"] > height:
                continue
            _, _, own = decode_png(base64.b64decode(
                cells.thumbs[t["cell"]].split(",", 1)[1]))
            worst = max(abs(a - b)
                        for y in range(t["height"]) for x in range(80)
                        for a, b in zip(own[y][x], screen[top + y][left + x]))
            check(worst <= 2, f"the screenshot shows {t['cell']}'s "
                  f"thumbnail at ({left}, {top}): off by {worst}")
            shown += 1
        check(shown >= 100, f"thumbnails checked in the screenshot: {shown}")

    for failure in failures[:40]:
        print("FAILED:", failure)
    print(f"calendar page in Chromium: {len(failures)} failure(s); "
          f"{shown} thumbnail(s) matched in the screenshot")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
