// The calendar as one HTML page with the screens' pictures embedded.
#include "dbtool/html_page.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <map>

#include "dbtool/describe.h"
#include "platform/dos_name.h"

namespace dayvex {
namespace {

// Renders a year's calendar plan as one HTML string that holds its style, script, pictures and
// data. CalendarHtml numbers the distinct screens through PageScreens, encodes a thumbnail for
// each, then appends the month tables, legend, collisions, gallery and the days as JSON. The
// screen number links the parts: the gallery gives picture 3 the id "s3", and the JSON names it by
// that 3. Day cells are found likewise, by "d" and the ISO date. The script runs as soon as it is
// parsed, so it has to come after all the elements it looks up.
constexpr const char* kStyle = R"(
body { font-family: sans-serif; background: #f4f4f0; color: #222; margin: 1em; }
h1 { font-size: 1.4em; margin: 0 0 .3em; }
h2 { font-size: 1.2em; }
p.note { margin: .2em 0; }
.year { display: flex; flex-wrap: wrap; align-items: flex-start; gap: 1em 1.5em; }
table.month { border-collapse: collapse; }
table.month caption { font-weight: bold; padding: .2em; }
table.month th { font-size: .75em; font-weight: normal; color: #555; }
td.day { vertical-align: top; width: 80px; min-height: 50px; border: 1px solid #ccc;
  background: #fff; padding: 1px; cursor: pointer; }
td.day:focus { outline: 2px solid #36c; }
.holiday { background: #fff4c0; }
.shared { background: #f4d0f4; }
.collision { background: #ffc8c0; }
.stop { background: #f88; }
td.day.holiday { background: #fff4c0; }
td.day.shared { background: #f4d0f4; }
td.day.collision { background: #ffc8c0; }
td.day.stop { background: #f88; }
.num { font-size: .8em; font-weight: bold; }
.mark { font-size: .7em; color: #666; margin-left: .3em; }
img.thumb { display: block; width: 80px; height: auto; }
.missing { display: block; font-size: .7em; color: #a00; }
ul.legend { list-style: none; padding: 0; }
ul.legend span.key { display: inline-block; width: 2em; border: 1px solid #ccc;
  margin-right: .5em; text-align: center; }
.screens { display: flex; flex-wrap: wrap; gap: 1em; }
figure { margin: 0; background: #fff; padding: .4em; border: 1px solid #ccc; }
figure img { display: block; max-width: 100%; }
figcaption { max-width: 640px; }
figcaption details { display: inline; }
.placeholder { width: 640px; min-height: 80px; background: #333; color: #fdd;
  display: flex; align-items: center; justify-content: center; padding: 1em;
  box-sizing: border-box; text-align: center; }
dialog { max-width: 95vw; max-height: 95vh; overflow: auto; }
dialog h2 { margin-top: 0; font-size: 1.2em; }
)";

// Opens a day's screens, full size, when the day is clicked. The page is
// whole without it: the thumbnails are in the cells already.
constexpr const char* kScript = R"(
(function () {
  var days = JSON.parse(document.getElementById('days').textContent);
  var dialog = document.getElementById('detail');
  var body = document.getElementById('detail-body');
  function picture(index) { return document.getElementById('s' + index); }
  function add(parent, tag, text, cls) {
    var el = document.createElement(tag);
    if (text) el.textContent = text;
    if (cls) el.className = cls;
    parent.appendChild(el);
    return el;
  }
  function show(day) {
    body.textContent = '';
    add(body, 'h2', day.date + ' ' + day.weekday);
    if (day.note) add(body, 'p', day.note);
    day.targets.forEach(function (t) {
      var fig = add(body, 'figure', '', 'target');
      add(fig, 'figcaption', 'Target ' + t.target + ' ' + t.targetName + ': ' +
          (t.file ? t.name + ' (' + t.file + ')' + (t.holiday ? ', holiday' : '') :
           'no display file'));
      if (t.screen >= 0) {
        var art = picture(t.screen);
        if (art && art.tagName === 'IMG') {
          var img = add(fig, 'img');
          img.src = art.src;
          img.alt = t.file;
        } else if (art) {
          add(fig, 'div', art.textContent, 'placeholder');
        }
      }
    });
    if (day.notInstalled.length) {
      add(body, 'p', 'Not installed (more holidays than targets): ' +
          day.notInstalled.join(', '));
    }
    if (day.off.length) {
      add(body, 'p', 'Switched off: ' + day.off.join(', '));
    }
    dialog.showModal();
  }
  days.forEach(function (day) {
    var cell = document.getElementById('d' + day.date);
    if (!cell) return;
    cell.addEventListener('click', function () { show(day); });
    cell.addEventListener('keydown', function (e) {
      if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); show(day); }
    });
  });
  document.getElementById('detail-close').addEventListener('click',
      function () { dialog.close(); });
})();
)";

// A caption names this many holidays of a screen, then "and N more".
constexpr std::size_t kCaptionNames = 4;

// Sunday comes first to match the index that WeekdayFromSunday returns. WeekdayText cannot serve
// here, because its numbers start at Friday.
constexpr std::array<const char*, 7> kWeekdays = {
    "Sunday",   "Monday", "Tuesday", "Wednesday",
    "Thursday", "Friday", "Saturday"};

// Two entries are the same screen when their file names agree without trailing blanks and
// regardless of case. PlanScreens and PageScreens must both use this key, or Of would miss entries
// that PlanScreens had found.
std::string Key(const ScreenEntry& e) {
  return ToUpperAscii(StripTrailingBlanks(e.screenFile));
}

// The text is not escaped yet. DaysJson passes it through JsonString and Collisions through
// HtmlEscape; escaping here too would do it twice.
std::string Named(const ScreenEntry& e) {
  return ShownText(e.name) + " (" + ShownText(e.screenFile) + ")";
}

// An empty list gives "[]" and not an absent value, since the script reads the length of these
// lists without testing that they exist.
std::string JsonList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    out += (i ? "," : "") + JsonString(items[i]);
  }
  return out + "]";
}

}  // namespace

// Both kinds of quote are replaced as well, so the result fits inside an attribute and in body
// text. The single pass does not see its own output, so an ampersand it writes is not escaped
// again. All other bytes, including those of UTF-8 sequences, pass unchanged.
std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Without the unsigned type, UTF-8 bytes would be negative where char is signed and would pass
    // the test for control characters below 0x20.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
      // An escape is six characters and a NUL, which fits the eight bytes.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else if (c == 0xE2 && i + 2 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      // E2 80 A8 and E2 80 A9 are the UTF-8 forms of U+2028 and U+2029. JSON allows them raw in a
      // string, but JavaScript before ES2019 took them as line ends inside a string literal.
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028"
                                                             : "\\u2029";
      // Together with the loop's own step this passes all three bytes of the character.
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string Base64(std::span<const uint8_t> bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Each started group of three bytes takes four characters, so the division has to come before
  // the multiplication: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // The test adds to i because size() - 2 would wrap around for inputs shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    // Three bytes form one 24-bit number, read off as four 6-bit indexes from the top: the bytes
    // of "Man" give "TWFu".
    const uint32_t v = (uint32_t{bytes[i]} << 16) |
                       (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One or two bytes are left over. The missing bits count as zero and "=" fills the group up to
  // four characters: "M" gives "TQ==" and "Ma" gives "TWE=". Input whose length is a multiple of
  // three skips this.
  if (i < bytes.size()) {
    uint32_t v = uint32_t{bytes[i]} << 16;
    if (i + 1 < bytes.size()) v |= uint32_t{bytes[i + 1]} << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Lists the distinct shown screens in order of first use, by day and then by target. The entry
// kept for a file is the first one met; when another holiday uses the same file, its name is not
// in this list, and PageScreens collects it.
std::vector<ScreenEntry> PlanScreens(const CalendarPlan& plan) {
  std::vector<ScreenEntry> screens;
  std::map<std::string, std::size_t> seen;
  for (const CalendarDay& day : plan.days) {
    // A day may hold fewer entries than there are targets, and entries beyond the last target are
    // left out, so both limits are needed.
    for (std::size_t t = 0; t < plan.targets.size() && t < day.installed.size();
         ++t) {
      const ScreenEntry& e = day.installed[t];
      // IsShown is tested first so that an entry that is not shown leaves no key behind. emplace
      // then tests and records the key in one step, and its second member is true only for a new
      // key.
      if (IsShown(e) && seen.emplace(Key(e), screens.size()).second) {
        screens.push_back(e);
      }
    }
  }
  return screens;
}

namespace {

// The screens of the page, each with the holidays (and default screens)
// that install it, in order of first appearance.
struct PageScreens {
  std::vector<ScreenEntry> entries;
  // Runs parallel to entries: names[i] belongs to entries[i]. It has to be declared after entries,
  // because members are initialised in order of declaration and the constructor takes the size
  // from there.
  std::vector<std::vector<std::string>> names;
  std::map<std::string, std::size_t> index;  // screen key -> entries

  explicit PageScreens(const CalendarPlan& plan)
      : entries(PlanScreens(plan)), names(entries.size()) {
    // The index must be complete before the next loop, which finds its lists through Of.
    for (std::size_t i = 0; i < entries.size(); ++i) {
      index.emplace(Key(entries[i]), i);
    }
    // Walks the plan with the same limits and the same IsShown test as PlanScreens, so every entry
    // looked up here has a key.
    for (const CalendarDay& day : plan.days) {
      for (std::size_t t = 0;
           t < plan.targets.size() && t < day.installed.size(); ++t) {
        const ScreenEntry& e = day.installed[t];
        if (!IsShown(e)) continue;
        std::vector<std::string>& list = names[Of(e)];
        std::string name = ShownText(e.name);
        // A holiday that spans several days or targets is named once. The comparison uses the
        // printed form, so names that differ only in trailing blanks count as one.
        if (std::find(list.begin(), list.end(), name) == list.end()) {
          list.push_back(std::move(name));
        }
      }
    }
  }

  // Throws std::out_of_range for a screen that is not in the index, which is why callers test
  // IsShown first.
  std::size_t Of(const ScreenEntry& e) const { return index.at(Key(e)); }
};

// The script leaves out the paragraph when this is empty, as it is for a holiday.
std::string DayNote(const CalendarDay& day) {
  switch (day.kind) {
    case DayKind::kRecord1:
      return "No holiday: SEQUENCE=0 installs the database's first record.";
    case DayKind::kRandom:
      return "No holiday: SEQUENCE=1 picks default screens at random from "
             "the pool.";
    case DayKind::kRotation:
      return "No holiday: the rotation's forecast.";
    case DayKind::kRotationUnknown:
      return "No holiday: the rotation's position on this day is not known.";
    case DayKind::kStop:
      return day.stop + ".";
    case DayKind::kHoliday:
      break;
  }
  return "";
}

// The days as JSON, for the script's view of a day.
std::string DaysJson(const CalendarPlan& plan, const PageScreens& screens) {
  const std::size_t targets = plan.targets.size();
  std::string json = "[";
  for (std::size_t n = 0; n < plan.days.size(); ++n) {
    const CalendarDay& day = plan.days[n];
    std::string slots = "[";
    // Each target gets a slot even when the day has nothing for it, so the script can say that it
    // has no display file.
    for (std::size_t t = 0; t < targets; ++t) {
      const bool has = t < day.installed.size() && IsShown(day.installed[t]);
      std::string slot = "{\"target\":" + std::to_string(t + 1) +
                         ",\"targetName\":" + JsonString(plan.targets[t]);
      if (has) {
        const ScreenEntry& e = day.installed[t];
        // This is the number in the gallery's element ids, and the script uses it to find the
        // picture instead of carrying a second copy of the data.
        slot += ",\"screen\":" + std::to_string(screens.Of(e)) +
                ",\"name\":" + JsonString(ShownText(e.name)) +
                ",\"file\":" + JsonString(ShownText(e.screenFile)) +
                ",\"holiday\":" +
                (day.kind == DayKind::kHoliday ? "true" : "false");
      } else {
        // The script tests for a number of 0 or more, so -1 means no picture. The slot also has no
        // "file", which makes the script print "no display file".
        slot += ",\"screen\":-1";
      }
      slots += (t ? "," : "") + slot + "}";
    }
    slots += "]";
    std::vector<std::string> not_installed, off;
    // The first holidays of a day are the ones that got a target, so those from installed.size()
    // on are left over. With three holidays and two installed entries the list holds the third;
    // with no more holidays than entries the loop does not run.
    for (std::size_t i = day.installed.size(); i < day.holidays.size(); ++i) {
      not_installed.push_back(Named(day.holidays[i]));
    }
    for (const ScreenEntry& e : day.switched_off) off.push_back(Named(e));
    // The separator goes before every day but the first, as JSON allows no trailing comma. The
    // date must be formed as in DayCell, or the script would not find the cell.
    json += std::string(n ? ",\n" : "") +
            "{\"date\":" + JsonString(IsoDate(plan.year, day.month, day.day)) +
            ",\"weekday\":" +
            JsonString(kWeekdays[static_cast<std::size_t>(
                WeekdayFromSunday(plan.year, day.month, day.day))]) +
            ",\"note\":" + JsonString(DayNote(day)) + ",\"targets\":" + slots +
            ",\"notInstalled\":" + JsonList(not_installed) +
            ",\"off\":" + JsonList(off) + "}";
  }
  return json + "]";
}

// The order of the tests decides. A stop wins over everything, and a collision must be tested
// before a shared day because it also has more than one holiday. With two targets, three holidays
// give "collision" and two give "shared"; with one target, two already collide.
std::string DayClass(const CalendarDay& day, std::size_t targets) {
  if (day.kind == DayKind::kStop) return "day stop";
  if (day.holidays.size() > targets) return "day collision";
  if (day.holidays.size() > 1) return "day shared";
  if (day.kind == DayKind::kHoliday) return "day holiday";
  return "day";
}

// A day's cell: its number, its mark, and the thumbnail of the screen the
// shown target gets (or why there is none).
std::string DayCell(const CalendarPlan& plan, const CalendarDay& day,
                    std::size_t target, const PageScreens& screens,
                    const std::vector<std::string>& thumbnails,
                    const PictureFn& picture) {
  // The hover text names all holidays of the day, also those that no target gets.
  std::string title;
  for (const ScreenEntry& e : day.holidays) {
    title += (title.empty() ? "" : ", ") + ShownText(e.name);
  }
  // The id is what the script looks up for its click and key handlers. A table cell takes keyboard
  // focus only with a tabindex, and without focus the Enter and Space handler would not be
  // reached.
  std::string out =
      "<td class=\"" + DayClass(day, plan.targets.size()) + "\" id=\"d" +
      IsoDate(plan.year, day.month, day.day) + "\" tabindex=\"0\"" +
      (title.empty() ? "" : " title=\"" + HtmlEscape(title) + "\"") +
      "><span class=\"num\">" + std::to_string(day.day) + "</span>";
  if (day.kind == DayKind::kRandom) {
    out += "<span class=\"mark\">random</span>";
  } else if (day.kind == DayKind::kRotationUnknown) {
    out += "<span class=\"mark\">?</span>";
  } else if (day.kind == DayKind::kStop) {
    out += "<span class=\"mark\">stops</span>";
  }
  if (target < day.installed.size() && IsShown(day.installed[target])) {
    const ScreenEntry& e = day.installed[target];
    // The thumbnails are in the order of screens.entries, so the number from Of fits both.
    const std::string& thumbnail = thumbnails[screens.Of(e)];
    if (!thumbnail.empty()) {
      out += "<img class=\"thumb\" alt=\"" +
             HtmlEscape(ShownText(e.screenFile)) +
             "\" src=\"data:image/png;base64," + thumbnail + "\">";
    } else {
      // An empty thumbnail means there is no picture, and the reason goes into the hover text.
      out += "<span class=\"missing\" title=\"" + HtmlEscape(picture(e).why) +
             "\">no picture</span>";
    }
  }
  return out + "</td>";
}

// A table per month, a cell per day.
std::string MonthTables(const CalendarPlan& plan,
                        const CalendarOptions& options,
                        const PageScreens& screens,
                        const std::vector<std::string>& thumbnails,
                        const PictureFn& picture) {
  static constexpr std::array<const char*, 7> kHeads = {"Su", "Mo", "Tu", "We",
                                                        "Th", "Fr", "Sa"};
  std::string out = "<div class=\"year\">\n";
  // Counts on through all months without a reset, so plan.days must hold one entry for every real
  // day of the year, in order from 1 January. Index 31 is 1 February; a missing day would shift
  // all later cells and read past the end.
  std::size_t n = 0;
  for (int month = 1; month <= 12; ++month) {
    out += "<table class=\"month\" id=\"m" + std::to_string(month) +
           "\"><caption>" + MonthText(month) + "</caption>\n<tr>";
    for (std::size_t i = 0; i < 7; ++i) {
      // With Monday first the heads move by one, and the modulo brings Sunday round to the last
      // column: i = 6 gives 7 % 7 = 0.
      out += std::string("<th>") +
             kHeads[(i + (options.monday_first ? 1 : 0)) % 7] + "</th>";
    }
    out += "</tr>\n<tr>";
    // The number of empty cells before the 1st. Adding 7 keeps the value from going below zero: a
    // month that starts on Sunday (0) gives (0 + 7 - 1) % 7 = 6 with Monday first and 0 with
    // Sunday first.
    int column = (WeekdayFromSunday(plan.year, month, 1) + 7 -
                  (options.monday_first ? 1 : 0)) %
                 7;
    for (int i = 0; i < column; ++i) out += "<td></td>";
    for (int d = 1; d <= RealDaysInMonth(plan.year, month); ++d, ++n) {
      // The row is closed just before the next day needs a new one. Closing it after the seventh
      // cell would leave an empty row when the month ends on the last column.
      if (column == 7) {
        out += "</tr>\n<tr>";
        column = 0;
      }
      ++column;
      out += DayCell(plan, plan.days[n], options.target, screens, thumbnails,
                     picture);
    }
    for (; column < 7; ++column) out += "<td></td>";
    out += "</tr>\n</table>\n";
  }
  return out + "</div>\n";
}

// What the cells' colours and marks mean, and what days without a holiday
// show.
std::string Legend(const CalendarPlan& plan) {
  // Inside this function the name hides the Key function above.
  struct Key {
    const char* cls;
    const char* key;
    const char* text;
  };
  // The classes repeat those that DayClass returns and the key texts those that DayCell writes, so
  // a change in either has to be made here too. These strings are written without escaping.
  static constexpr Key kKeys[] = {
      {"holiday", "", "a holiday"},
      {"shared", "", "several holidays, each with a target"},
      {"collision", "",
       "more holidays than targets: some are not installed (see the "
       "collisions)"},
      {"stop", "stops", "dayvex would stop with an error"},
      {"", "random", "random from the pool of default screens"},
      {"", "?", "the rotation's position on this day is not known"},
  };
  std::string out = "<h2 id=\"legend\">Legend</h2>\n<ul class=\"legend\">\n";
  for (const Key& k : kKeys) {
    out += std::string("<li><span class=\"key") + (*k.cls ? " " : "") + k.cls +
           "\">" + k.key + "</span>" + k.text + "</li>\n";
  }
  // This line depends on the plan, so it cannot be part of the constant table.
  out += "<li><span class=\"key\"></span>" + HtmlEscape(DefaultDaysText(plan)) +
         "</li>\n</ul>\n";
  return out;
}

// Every day with more than one holiday: what each target gets and what is
// left out.
std::string Collisions(const CalendarPlan& plan) {
  const std::vector<const CalendarDay*> shared = SharedDays(plan);
  std::string out = "<h2 id=\"collisions\">Collisions</h2>\n";
  if (shared.empty()) {
    return out + "<p class=\"note\">No day has more than one holiday.</p>\n";
  }
  out += "<p class=\"note\">" + std::to_string(shared.size()) +
         " day(s) with more than one holiday, for " +
         std::to_string(plan.targets.size()) + " target(s)</p>\n<ul>\n";
  for (const CalendarDay* day : shared) {
    // The line is put together as plain text and escaped once as a whole, which covers the names
    // that Named supplies.
    const std::string line = IsoDate(plan.year, day->month, day->day) + ": " +
                             CollisionScreens(plan, *day, "", Named);
    out += "<li>" + HtmlEscape(line) + "</li>\n";
  }
  return out + "</ul>\n";
}

// The holidays of a caption: the first few, the others behind "and N more".
std::string CaptionNames(const std::vector<std::string>& names) {
  // Each name is escaped here because the result contains markup of its own, so the caller must
  // add it as it is. Six names show four, then "and 2 more" that opens to the other two.
  std::string out;
  for (std::size_t i = 0; i < names.size() && i < kCaptionNames; ++i) {
    out += (i ? ", " : "") + HtmlEscape(names[i]);
  }
  if (names.size() > kCaptionNames) {
    std::string rest;
    for (std::size_t i = kCaptionNames; i < names.size(); ++i) {
      // The comma test compares with kCaptionNames and not 0, since this list starts at that
      // index.
      rest += (i > kCaptionNames ? ", " : "") + HtmlEscape(names[i]);
    }
    out += " <details><summary>and " +
           std::to_string(names.size() - kCaptionNames) + " more</summary>" +
           rest + "</details>";
  }
  return out;
}

// Every screen of the year once, full size, with the holidays that use it.
std::string ScreenGallery(const PageScreens& screens,
                          const PictureFn& picture) {
  std::string out = "<h2>Screens</h2>\n<div class=\"screens\">\n";
  for (std::size_t i = 0; i < screens.entries.size(); ++i) {
    const ScreenEntry& e = screens.entries[i];
    const ScreenPicture& p = picture(e);
    const std::string file = HtmlEscape(ShownText(e.screenFile));
    out += "<figure>";
    // The picture and its placeholder carry the same kind of id. The script finds either one and
    // looks at the element's tag to decide whether to copy the image or the text, so every screen
    // needs one of them.
    if (!p.png.empty()) {
      out += "<img id=\"s" + std::to_string(i) + "\" alt=\"" + file +
             "\" src=\"data:image/png;base64," + Base64(p.png) + "\">";
    } else {
      out += "<div class=\"placeholder\" id=\"s" + std::to_string(i) + "\">" +
             file + " cannot be shown: " + HtmlEscape(p.why) + "</div>";
    }
    out += "<figcaption>" + file;
    if (!p.source.empty()) out += " from " + HtmlEscape(p.source);
    out += ": " + CaptionNames(screens.names[i]) + "</figcaption></figure>\n";
  }
  return out + "</div>\n";
}

}  // namespace

std::string CalendarHtml(const CalendarPlan& plan,
                         const CalendarOptions& options,
                         const PictureFn& picture) {
  const PageScreens screens(plan);
  std::vector<std::string> thumbnails;
  // Encoding once per screen spares repeating it for each day that shows the screen. The order of
  // entries must be kept, as DayCell indexes this list by screen number. ScreenGallery, and
  // DayCell for a missing thumbnail, ask picture again for the same entry, so its answers have to
  // stay the same.
  for (const ScreenEntry& e : screens.entries) {
    thumbnails.push_back(Base64(picture(e).thumbnail));
  }
  const std::size_t targets = plan.targets.size();
  const std::size_t target = options.target;
  const std::string year = std::to_string(plan.year);
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>DAYVEX: the board's screens in " +
      year + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
  out += "<h1>The board's screens in " + year + "</h1>\n";
  // Targets count from 0 here and from 1 for the reader. A number past the plan's targets is
  // printed without a name, which also keeps the lookup in range.
  out += "<p class=\"note\">Target " + std::to_string(target + 1) +
         (target < targets ? " (" + HtmlEscape(plan.targets[target]) + ")"
                           : std::string()) +
         " of " + std::to_string(targets) +
         "; click a day to see its screens full size.</p>\n";
  out += MonthTables(plan, options, screens, thumbnails, picture);
  out += Legend(plan);
  out += Collisions(plan);
  out += ScreenGallery(screens, picture);
  out +=
      "<dialog id=\"detail\"><button id=\"detail-close\" "
      "type=\"button\">Close</button><div id=\"detail-body\"></div></dialog>\n";
  // The JSON type keeps the browser from running this block as code; the script fetches its text
  // by the id "days".
  out += "<script type=\"application/json\" id=\"days\">" +
         DaysJson(plan, screens) + "</script>\n";
  out += std::string("<script>") + kScript + "</script>\n</body>\n</html>\n";
  return out;
}

}  // namespace dayvex
