// Rule kind 7 (a weekday before, on or before, after or on or after a month
// and day, plus days added) against a brute-force oracle over 1900..2200
// that shares no code with it: the anchor day and every weekday come from
// ICU's Gregorian calendar, and the wanted weekday is found by walking one
// day at a time until ICU names it.
#include <gtest/gtest.h>
#include <unicode/ucal.h>

#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "calendar/date.h"
#include "calendar/lunar.h"
#include "calendar/rules.h"

namespace dayvex {
namespace {

constexpr double kMillisPerDay = 86400000.0;
constexpr int kFirstYear = 1900;
constexpr int kLastYear = 2200;

struct CalendarCloser {
  void operator()(UCalendar* c) const { ucal_close(c); }
};

// A day as ICU counts it: days since 1 January 1970 UTC, with ICU's own
// year, month and day and its weekday (UCAL_SUNDAY 1 .. UCAL_SATURDAY 7).
struct IcuDay {
  int year, month, day, weekday;
};

class IcuGregorian {
 public:
  IcuGregorian() {
    UErrorCode status = U_ZERO_ERROR;
    calendar_.reset(
        ucal_open(u"UTC", 3, "en@calendar=gregorian", UCAL_GREGORIAN, &status));
    EXPECT_TRUE(U_SUCCESS(status));
  }
  // The day count of a Gregorian date; a day past the month's end runs
  // on into the next month (ICU is lenient), as the rule's anchor does.
  long long DayNumber(int year, int month, int day) {
    UErrorCode status = U_ZERO_ERROR;
    ucal_clear(calendar_.get());
    ucal_setDate(calendar_.get(), year, month - 1, day, &status);
    const UDate millis = ucal_getMillis(calendar_.get(), &status);
    EXPECT_TRUE(U_SUCCESS(status));
    return static_cast<long long>(millis / kMillisPerDay);
  }
  // ICU's fields of a day, each day asked of ICU once.
  IcuDay Fields(long long day_number) {
    auto known = fields_.find(day_number);
    if (known != fields_.end()) return known->second;
    const IcuDay d = Compute(day_number);
    fields_.emplace(day_number, d);
    return d;
  }

 private:
  IcuDay Compute(long long day_number) {
    UErrorCode status = U_ZERO_ERROR;
    ucal_setMillis(calendar_.get(),
                   static_cast<double>(day_number) * kMillisPerDay, &status);
    IcuDay d{ucal_get(calendar_.get(), UCAL_YEAR, &status),
             ucal_get(calendar_.get(), UCAL_MONTH, &status) + 1,
             ucal_get(calendar_.get(), UCAL_DATE, &status),
             ucal_get(calendar_.get(), UCAL_DAY_OF_WEEK, &status)};
    EXPECT_TRUE(U_SUCCESS(status));
    return d;
  }

  std::unique_ptr<UCalendar, CalendarCloser> calendar_;
  std::unordered_map<long long, IcuDay> fields_;
};

// The system's weekday numbers (1 Friday .. 7 Thursday) as ICU's.
int IcuWeekday(int system_weekday) {
  constexpr int kIcu[] = {
      0,           UCAL_FRIDAY,  UCAL_SATURDAY,  UCAL_SUNDAY,
      UCAL_MONDAY, UCAL_TUESDAY, UCAL_WEDNESDAY, UCAL_THURSDAY};
  return kIcu[system_weekday];
}

// The date, as a day count, of the rule in year `year` before the days
// added: from the anchor step one day at a time (first a step off the
// anchor for "before" and "after") until ICU names the weekday.
long long Oracle(IcuGregorian& icu, int year, int month, int day, int weekday,
                 int relation) {
  long long d = icu.DayNumber(year, month, day);
  const int step = relation == kBefore || relation == kOnOrBefore ? -1 : 1;
  if (relation == kBefore || relation == kAfter) d += step;
  while (icu.Fields(d).weekday != IcuWeekday(weekday)) d += step;
  return d;
}

HolidayRecord Rule(int month, int day, int weekday, int relation,
                   int days_added) {
  HolidayRecord r;
  r.name = "Rule";
  r.ruleType = kWeekdayNearDate;
  r.month = static_cast<int16_t>(month);
  r.day = static_cast<int16_t>(day);
  r.param1 = static_cast<int16_t>(weekday);
  r.param2 = static_cast<int16_t>(relation);
  r.reserved = static_cast<int16_t>(days_added);
  return r;
}

// For one rule: the oracle's dates of each Gregorian year 1900..2200 (from
// the rule's years 1898..2202, whose dates may cross into a neighbour)
// against `CalendarRuleDates` of that year. Returns the number of years
// that differ, naming the first few.
int CompareRule(IcuGregorian& icu, LunarCalendars& lunar, int month, int day,
                int weekday, int relation, int days_added) {
  std::map<int, std::vector<MonthDay>> expected;
  for (int k = kFirstYear - 2; k <= kLastYear + 2; ++k) {
    const long long d =
        Oracle(icu, k, month, day, weekday, relation) + days_added;
    const IcuDay f = icu.Fields(d);
    expected[f.year].push_back(
        {static_cast<int16_t>(f.month), static_cast<int16_t>(f.day)});
  }
  const HolidayRecord record = Rule(month, day, weekday, relation, days_added);
  int wrong = 0;
  for (int y = kFirstYear; y <= kLastYear; ++y) {
    const std::vector<MonthDay> got = CalendarRuleDates(record, y, lunar).dates;
    if (got != expected[y]) {
      if (++wrong <= 3) {
        ADD_FAILURE() << "month " << month << " day " << day << " weekday "
                      << weekday << " relation " << relation << " days added "
                      << days_added << ": year " << y << " gives " << got.size()
                      << " dates, the oracle " << expected[y].size();
      }
    }
  }
  return wrong;
}

// Every anchor day of the year (29 February too, which runs into 1 March
// in a common year), every weekday and every relation, no days added.
TEST(WeekdayNearDateTest, EveryAnchorWeekdayAndRelationMatchesOracle) {
  IcuGregorian icu;
  LunarCalendars lunar;
  int rules = 0;
  int wrong = 0;
  for (int month = 1; month <= 12; ++month) {
    for (int day = 1; day <= DaysInMonth(month, 2000); ++day) {
      for (int weekday = 1; weekday <= 7; ++weekday) {
        for (int relation = kBefore; relation <= kOnOrAfter; ++relation) {
          wrong += CompareRule(icu, lunar, month, day, weekday, relation, 0);
          ++rules;
        }
      }
    }
  }
  EXPECT_EQ(rules, 366 * 7 * 4);
  EXPECT_EQ(wrong, 0);
}

// Days added move the date itself, across month and year ends: a table of
// anchors near the ends of months and years with offsets of either sign,
// up to a year and more.
TEST(WeekdayNearDateTest, DaysAddedMatchOracle) {
  IcuGregorian icu;
  LunarCalendars lunar;
  struct Anchor {
    int month, day;
  };
  constexpr Anchor kAnchors[] = {{1, 1},  {2, 28},  {2, 29}, {3, 1},
                                 {6, 30}, {12, 25}, {12, 31}};
  constexpr int kAdded[] = {-400, -366, -32, -7, -1, 1, 6, 40, 300, 366, 400};
  int wrong = 0;
  for (const Anchor& a : kAnchors) {
    for (int added : kAdded) {
      for (int weekday = 1; weekday <= 7; ++weekday) {
        for (int relation = kBefore; relation <= kOnOrAfter; ++relation) {
          wrong +=
              CompareRule(icu, lunar, a.month, a.day, weekday, relation, added);
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

// A few dates worked out by hand, so that the oracle itself is checked:
// Victoria Day (the Monday before 25 May), Midsummer Eve in Sweden (the
// Friday on or after 19 June), and the Sundays after and on or before a
// date that is (25 December 2027 is a Saturday) or is not a Sunday.
TEST(WeekdayNearDateTest, OracleKnownDates) {
  IcuGregorian icu;
  const IcuDay victoria =
      icu.Fields(Oracle(icu, 2027, 5, 25, kMonday, kBefore));
  EXPECT_EQ(victoria.month * 100 + victoria.day, 524);
  const IcuDay midsummer =
      icu.Fields(Oracle(icu, 2027, 6, 19, kFriday, kOnOrAfter));
  EXPECT_EQ(midsummer.month * 100 + midsummer.day, 625);
  const IcuDay after = icu.Fields(Oracle(icu, 2027, 12, 25, kSunday, kAfter));
  EXPECT_EQ(after.year * 10000 + after.month * 100 + after.day, 20271226);
  const IcuDay on = icu.Fields(Oracle(icu, 2027, 12, 26, kSunday, kOnOrBefore));
  EXPECT_EQ(on.year * 10000 + on.month * 100 + on.day, 20271226);
}

}  // namespace
}  // namespace dayvex
