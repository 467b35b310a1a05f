// The occurrence rules that place every database holiday on a date of the
// current year, and the default-screen pool gathered on the way.
#ifndef DAYVEX_CALENDAR_RULES_H_
#define DAYVEX_CALENDAR_RULES_H_

#include <optional>
#include <string>
#include <vector>

#include "calendar/movable.h"
#include "calendar/occurrence.h"
#include "holidaydb/record.h"

namespace dayvex {

/// What `BuildOccurrences` makes of the database for one year.
struct YearTables {
  /// `OccurrenceTable`: in record order, the Friday 13ths of record 74 in
  /// month order, and the movable holidays last in record order.
  std::vector<HolidayOccurrence> occurrences;
  /// `DefaultScreenPool`: the default-screen records in record order.
  std::vector<ScreenEntry> pool;
  /// `MovableHolidays`: the first kMovableFeastCount movable records, in
  /// record order, with month and day 0; further movable records take no
  /// feast column and get no occurrence.
  std::vector<HolidayOccurrence> movable;
  /// True when a record of a kind whose calendar comes from ICU (Islamic,
  /// Chinese, Persian, Korean) got no date because ICU could not be loaded.
  bool calendar_missing = false;
};

class LunarCalendars;

/// What is wrong with the words of a record of rule kinds 5 and up (see
/// `RuleType`), in words for a message ("month is 14; it must be 1 to
/// 12"); nothing when they are sound or the record is of another kind.
/// Words a kind does not use must be 0. Such a record gets no date.
std::optional<std::string> CalendarRuleFault(const HolidayRecord& record);

/// The most dates a record of kinds 5 and up has in one year: its
/// instances lie at least 330 days apart (Easter moves by 35 days at most,
/// a lunar year has 353 days at least), so two fit in a year, three never.
inline constexpr int kMaxCalendarRuleDates = 2;

/// The dates of one record of rule kinds 5 and up in Gregorian `year`.
struct CalendarDates {
  std::vector<MonthDay> dates;    // in date order; none, one or two
  bool calendar_missing = false;  // ICU could not be loaded
};

/// Every date in `year` (1583..9999) of a record of kinds 5..14: the date
/// of each instance of its rule (Easter of a year, 1 Shawwal of a Hegira
/// year ...) plus the days added, that falls in `year`. A day 30 (31) past
/// the end of its month is the day after the month's last day, as the
/// fixed-date rule carries 29 February into March. The days added never
/// carry within the year: they move the date itself, so Easter + 300 days
/// of the year before can fall in this one. A record with a
/// `CalendarRuleFault`, or of another kind, has no dates.
CalendarDates CalendarRuleDates(const HolidayRecord& record, int year,
                                LunarCalendars& lunar);
/// The same with calendars of its own, for a single question.
CalendarDates CalendarRuleDates(const HolidayRecord& record, int year);

/// Places the holidays of `records` in `today_year`. records[0] is record 1
/// (HolidayTable slot 1); record count N = records[0].month. `records` holds
/// max(1, N) entries (the loader pads missing ones with zero records); a
/// shorter vector is read only as far as it goes, and N below 1 visits no
/// record. Record values outside their ranges never fail: a weekday rule
/// with month outside 1..12, weekday outside 1..7 or ordinal outside 1..5
/// gives no occurrence, and fixed dates follow the carry arithmetic
/// whatever their values (stored dates clamped to int16). Ends with
/// `FillMovableDates`. Records of kinds 5..14 take `CalendarRuleDates`, one
/// occurrence per date in date order, in their record's place. Throws
/// nothing.
///
/// With `only`, the occurrences table holds only those that fall on that
/// day (in the same order): all an installation run looks at, without
/// copying every holiday's texts.
YearTables BuildOccurrences(const std::vector<HolidayRecord>& records,
                            int today_year,
                            std::optional<MonthDay> only = std::nullopt);
/// The same with the calendars given (a test's, looking for ICU where it
/// is not).
YearTables BuildOccurrences(const std::vector<HolidayRecord>& records,
                            int today_year, std::optional<MonthDay> only,
                            LunarCalendars& lunar);

/// Appends one occurrence per entry of `tables.movable`, entry k taking
/// feast column k of `MovableFeastDates(today_year)` (with `only`, those on
/// that day).
void FillMovableDates(YearTables& tables, int today_year,
                      std::optional<MonthDay> only = std::nullopt);

}  // namespace dayvex

#endif  // DAYVEX_CALENDAR_RULES_H_
