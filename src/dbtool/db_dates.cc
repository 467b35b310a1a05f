// Listing a year's holiday dates.
#include "dbtool/db_dates.h"

#include <algorithm>

#include "calendar/date.h"
#include "calendar/rules.h"
#include "dbtool/describe.h"

namespace dayvex {
namespace {

bool IsRealDate(const HolidayOccurrence& o, int year) {
  return o.month >= 1 && o.month <= 12 && o.day >= 1 &&
         o.day <= DaysInMonth(o.month, year);
}

std::string PadRight(std::string text, std::size_t width) {
  // Width in characters: UTF-8 continuation bytes take no column.
  std::size_t columns = 0;
  for (char c : text) columns += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
  if (columns < width) text.append(width - columns, ' ');
  return text;
}

}  // namespace

std::vector<HolidayOccurrence> DatedHolidays(
    const std::vector<HolidayRecord>& table, int year, bool* calendar_missing) {
  YearTables tables = BuildOccurrences(table, year);
  if (calendar_missing != nullptr) *calendar_missing = tables.calendar_missing;
  std::vector<HolidayOccurrence> all = std::move(tables.occurrences);
  std::stable_sort(
      all.begin(), all.end(),
      [year](const HolidayOccurrence& a, const HolidayOccurrence& b) {
        bool ra = IsRealDate(a, year);
        bool rb = IsRealDate(b, year);
        if (ra != rb) return ra;
        if (!ra) return false;
        if (a.month != b.month) return a.month < b.month;
        return a.day < b.day;
      });
  return all;
}

std::string FormatDates(const std::vector<HolidayOccurrence>& dated, int year) {
  std::string out;
  for (const HolidayOccurrence& o : dated) {
    std::string when;
    if (IsRealDate(o, year)) {
      when = PadRight(IsoDate(year, o.month, o.day), 12) +
             PadRight(WeekdayName(WeekdayOf(year, o.month, o.day)), 11);
    } else {
      when = PadRight("no date", 23);
    }
    std::string line =
        when + PadRight(ShownText(o.name), 32) + ShownText(o.screenFile);
    if (o.off != 0) line += "  (off)";
    if (!IsRealDate(o, year) && (o.month != 0 || o.day != 0)) {
      line += "  (month " + std::to_string(o.month) + ", day " +
              std::to_string(o.day) + ")";
    }
    out += line + "\n";
  }
  return out;
}

}  // namespace dayvex
