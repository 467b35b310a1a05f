// Tests of the occurrence rules: single records, rule oracles against the
// Gregorian calendar, the order of the table and odd databases.
#include "calendar/rules.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "calendar/date.h"
#include "calendar/lunar.h"
#include "calendar/movable.h"

namespace dayvex {
namespace {

using namespace std::chrono;

// The arguments follow the stored words, whose meaning depends on the rule. A fixed date has its
// offset in `param1`, so `Rec(kFixedDate, 3, 1, -1)` is the day before 1 March. A weekday rule has
// the weekday in `day`, the ordinal in `param1` and the offset in `param2`. `reserved` keeps its
// default here; `Kind` sets it.
HolidayRecord Rec(int16_t rule, int16_t month = 0, int16_t day = 0,
                  int16_t param1 = 0, int16_t param2 = 0,
                  std::string name = "holiday", int16_t off = 0) {
  HolidayRecord r;
  r.name = name;
  r.screenFile = name + ".ANS";
  r.off = off;
  r.ruleType = rule;
  r.month = month;
  r.day = day;
  r.param1 = param1;
  r.param2 = param2;
  return r;
}

HolidayRecord Named(std::string name, HolidayRecord r) {
  // The file name is built first because the next line moves from `name`. Swapping the two would
  // build it from a moved-from string.
  r.screenFile = name + ".ANS";
  r.name = std::move(name);
  return r;
}

// A database whose record 1 is a passed-over header holding the count, so
// that `holidays` become records 2 onwards.
std::vector<HolidayRecord> Database(std::vector<HolidayRecord> holidays) {
  // The header has rule type 0, so it gives no occurrence and no pool entry. The first holiday
  // passed in is therefore record 2, and the tables hold nothing but what `holidays` causes.
  holidays.insert(holidays.begin(), Rec(0));
  // Taken after the insert, so the count includes the header: one holiday gives a count of 2.
  // Counting before it would leave the last holiday unvisited.
  holidays[0].month = static_cast<int16_t>(holidays.size());
  return holidays;
}

// Puts `record` at record number `number` of a zero-padded database.
void PlaceAt(std::vector<HolidayRecord>& db, std::size_t number,
             HolidayRecord record) {
  // Grows the database but never shrinks it, so records can be placed in any order. The gaps are
  // filled with default records, which yield no occurrence.
  if (db.size() < number) db.resize(number);
  db[number - 1] = std::move(record);
  // Runs on every call, since a record beyond the old count would not be visited. A test that
  // wants another count has to set `db[0].month` after its last `PlaceAt`. A record placed at
  // number 1 would have its own month overwritten here.
  db[0].month = static_cast<int16_t>(db.size());
}

// Keeps the table's order and its duplicates, so comparing the result with a literal list checks
// order and number of occurrences as well as the dates.
std::vector<MonthDay> Dates(const YearTables& t) {
  std::vector<MonthDay> out;
  for (const auto& o : t.occurrences) out.push_back({o.month, o.day});
  return out;
}

// Keeps table order too, so entry i here belongs to entry i of `Dates` for the same tables.
std::vector<std::string> Names(const YearTables& t) {
  std::vector<std::string> out;
  for (const auto& o : t.occurrences) out.push_back(o.name);
  return out;
}

// One record, the year it is placed in and the whole table expected from it. An empty `want` means
// the record must give no occurrence at all, not an occurrence with a zero date.
struct RuleCase {
  int year;
  HolidayRecord record;
  std::vector<MonthDay> want;
  const char* why;
};

// Pins down single results with literal dates, including the odd ones that a comparison with a
// real calendar cannot express, such as day -38 or month 15.
TEST(BuildOccurrencesTest, SingleRecords) {
  // Weekday numbers run from Friday as 1 to Thursday as 7. 1 November 1993 is a Monday, number 4,
  // so the first Sunday, number 3, is six days on, the 7th. A fixed date is carried back at most
  // one month and forward at most two: 1 January - 70 is day -69, plus December's 31 is -38; 1
  // January + 100 is day 101, less 31 is 70 in February, less 28 is 42 in March. A month outside 1
  // to 12 counts as having 0 days, so 5 of month 13 steps twice, to month 15.
  const RuleCase kCases[] = {
      {1993,
       Rec(kWeekdayOfMonth, 11, kThursday, 4, 0),
       {{11, 25}},
       "fourth Thursday of November 1993"},
      {1993,
       Rec(kWeekdayOfMonth, 11, kThursday, 4, 1),
       {{11, 26}},
       "the same, one day on"},
      {1993,
       Rec(kWeekdayOfMonth, 11, kMonday, 1, 0),
       {{11, 1}},
       "the first of the month is the weekday"},
      {1993,
       Rec(kWeekdayOfMonth, 11, kSunday, 1, 0),
       {{11, 7}},
       "weekday before the first's in the week"},
      {1993,
       Rec(kWeekdayOfMonth, 5, kMonday, kLastOrdinal, 0),
       {{5, 31}},
       "last Monday of May 1993 is the 31st"},
      {1994,
       Rec(kWeekdayOfMonth, 5, kMonday, kLastOrdinal, 0),
       {{5, 30}},
       "last Monday of May 1994"},
      {1993,
       Rec(kWeekdayOfMonth, 5, kMonday, kLastOrdinal, 1),
       {{6, 1}},
       "last weekday plus an offset past the month end"},
      {1993,
       Rec(kWeekdayOfMonth, 5, kThursday, kLastOrdinal, 0),
       {{5, 27}},
       "last weekday after the last day's weekday"},
      {1996,
       Rec(kWeekdayOfMonth, 2, kThursday, kLastOrdinal, 0),
       {{2, 29}},
       "last weekday on a leap day"},
      {1993,
       Rec(kWeekdayOfMonth, 3, kSunday, 1, -7),
       {{2, 28}},
       "weekday rule carried back"},
      {1993, Rec(kFixedDate, 3, 1, -1), {{2, 28}}, "into a common February"},
      {1996, Rec(kFixedDate, 3, 1, -1), {{2, 29}}, "into a leap February"},
      {2100, Rec(kFixedDate, 3, 1, -1), {{2, 28}}, "2100 is a common year"},
      {1993, Rec(kFixedDate, 4, 1, -1), {{3, 31}}, "into a 31-day month"},
      {1993, Rec(kFixedDate, 12, 31, 1), {{1, 1}}, "wraps within the year"},
      {1993, Rec(kFixedDate, 7, 4, 0), {{7, 4}}, "no offset"},
      {1993,
       Rec(kFixedDate, 1, 1, -70),
       {{12, -38}},
       "single backward carry leaves the day below 1"},
      {1993,
       Rec(kFixedDate, 1, 1, 100),
       {{3, 42}},
       "two forward carries leave the day too large"},
      {1993,
       Rec(kFixedDate, 13, 5, 0),
       {{15, 5}},
       "month 13 carries along without a length"},
      {1993,
       Rec(kFixedDate, 0, 5, 0),
       {{1, 5}},
       "month 0 has no length: one forward step reaches January"},
      {1993,
       Rec(kFixedDate, 1, 32767, 32767),
       {{3, 32767}},
       "sum beyond int16 carries in int and is clamped"},
      {1993,
       Rec(kFixedDate, 1, -32768, -32768),
       {{12, -32768}},
       "negative sum beyond int16 is clamped"},
      {1993, Rec(kWeekdayOfMonth, 0, kMonday, 1, 0), {}, "month 0"},
      {1993, Rec(kWeekdayOfMonth, 13, kMonday, 1, 0), {}, "month 13"},
      {1993, Rec(kWeekdayOfMonth, 5, 0, 1, 0), {}, "weekday 0"},
      {1993, Rec(kWeekdayOfMonth, 5, 8, 1, 0), {}, "weekday 8"},
      {1993, Rec(kWeekdayOfMonth, 5, kMonday, 0, 0), {}, "ordinal 0"},
      {1993, Rec(kWeekdayOfMonth, 5, kMonday, 6, 0), {}, "ordinal 6"},
      {1993, Rec(0, 5, 5, 0, 0), {}, "rule type 0 is passed over"},
      {1993, Rec(5, 5, 5, 0, 0), {}, "rule type 5 is passed over"},
      {1993, Rec(-1, 5, 5, 0, 0), {}, "negative rule type is passed over"},
      {1993, Rec(kDefaultScreen, 5, 5, 0, 0), {}, "a screen, not a date"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.want, Dates(BuildOccurrences(Database({c.record}), c.year)));
  }
}

// Every fixed date of a month, with offsets that carry it up to a month
// back and two months on, against the real calendar: day d of a month is
// its first day plus d - 1 days (the month and day shown; December's carry
// into January stays in the year).
TEST(BuildOccurrencesTest, FixedDatesLandOnTheCalendarsDay) {
  // A common year, a leap year, a century that is a leap year and one that is not, so that each
  // February length is met by way of each part of the leap rule.
  for (int year : {1993, 1996, 2000, 2100}) {
    for (int16_t month = 1; month <= 12; ++month) {
      // The range keeps every result a real date. From day 1, offset -27 gives day -26, which is 2
      // March's predecessor month at its shortest: -26 + 28 = 2 February. Offset 58 gives day 59,
      // which from January of a common year is 28 February.
      for (int16_t offset = -27; offset <= 58; ++offset) {
        // `sys_days` counts real days, so the expected date does not depend on the carry
        // arithmetic under test. It may lie in the year before or after; only month and day are
        // compared, so 1 December + 31 days is expected as 1 January.
        const year_month_day want{
            sys_days{std::chrono::year{year} / month / 1} + days{offset}};
        const MonthDay date{
            static_cast<int16_t>(static_cast<unsigned>(want.month())),
            static_cast<int16_t>(static_cast<unsigned>(want.day()))};
        const auto record = Rec(kFixedDate, month, 1, offset);
        EXPECT_EQ(std::vector<MonthDay>{date},
                  Dates(BuildOccurrences(Database({record}), year)))
            << year << "-" << month << " + " << offset;
      }
    }
  }
}

// Every valid weekday rule without offset, against the real calendar.
TEST(BuildOccurrencesTest, WeekdayRulesLandOnTheirWeekdayInTheirMonth) {
  // 12 months, 7 weekdays and 5 ordinals make 420 rules. Ordinals 1 to 4 exist in every month and
  // the fifth value means the last one, so each rule must give exactly one date in each year.
  std::vector<HolidayRecord> rules;
  for (int16_t month = 1; month <= 12; ++month) {
    for (int16_t weekday = 1; weekday <= 7; ++weekday) {
      for (int16_t ordinal = 1; ordinal <= kLastOrdinal; ++ordinal) {
        rules.push_back(Rec(kWeekdayOfMonth, month, weekday, ordinal, 0));
      }
    }
  }
  const auto db = Database(rules);
  for (int year = 1901; year <= 2099; ++year) {
    const YearTables t = BuildOccurrences(db, year);
    // Has to hold before the loop pairs occurrence i with rule i. The pairing works because the
    // header gives nothing and every rule gives one occurrence in record order.
    ASSERT_EQ(rules.size(), t.occurrences.size());
    for (std::size_t i = 0; i < rules.size(); ++i) {
      const HolidayRecord& r = rules[i];
      const HolidayOccurrence& o = t.occurrences[i];
      SCOPED_TRACE(testing::Message()
                   << year << " month " << r.month << " weekday " << r.day
                   << " ordinal " << r.param1);
      ASSERT_EQ(r.month, o.month);
      const year_month_day date{
          std::chrono::year{year},
          std::chrono::month(static_cast<unsigned>(o.month)),
          std::chrono::day(static_cast<unsigned>(o.day))};
      // Rejects a day that the month does not have, such as 31 April, before the weekday of the
      // date is worked out from it.
      ASSERT_TRUE(date.ok());
      // c_encoding 0 is Sunday; the system's Sunday is 3.
      ASSERT_EQ(r.day, (weekday{sys_days{date}}.c_encoding() + 2) % 7 + 1);
      // The last weekday is recognised by there being no room for another week: 25 May + 7 is 32,
      // past the month's 31 days. The other ordinals follow from the day alone: days 8 to 14 are
      // the second of their weekday, as (8 - 1) / 7 + 1 and (14 - 1) / 7 + 1 are both 2.
      if (r.param1 == kLastOrdinal) {
        ASSERT_GT(o.day + 7, DaysInMonth(o.month, year));
      } else {
        ASSERT_EQ(r.param1, (o.day - 1) / 7 + 1);
      }
    }
  }
}

TEST(BuildOccurrencesTest, FridayThe13thsOfRecord74) {
  std::vector<HolidayRecord> db = Database({});
  // The fives are there to be ignored. A movable record at this number takes its dates from the
  // calendar, so its month, day and parameters must not show in the result.
  PlaceAt(db, kFridayThe13thRecord, Rec(kMovable, 5, 5, 5, 5));
  struct Case {
    int year;
    std::vector<MonthDay> want;
  };
  // A year has one to three such Fridays, and both ends of that range are here. In a common year a
  // Friday 13 February brings one in March too, 28 days later, as in 1998 and 2026.
  const Case kCases[] = {
      {1993, {{8, 13}}},
      {1998, {{2, 13}, {3, 13}, {11, 13}}},
      {2024, {{9, 13}, {12, 13}}},
      {2026, {{2, 13}, {3, 13}, {11, 13}}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.want, Dates(BuildOccurrences(db, c.year))) << c.year;
  }
  // Repeats the check for each year of the range, with the expected list found by testing the 13th
  // of every month. Months are tried in ascending order, which is also the order the table must
  // have.
  for (int y = 1901; y <= 2099; ++y) {
    std::vector<MonthDay> want;
    for (unsigned m = 1; m <= 12; ++m) {
      const sys_days d{std::chrono::year{y} / m / 13};
      if (weekday{d} == Friday) want.push_back({int16_t(m), 13});
    }
    ASSERT_EQ(want, Dates(BuildOccurrences(db, y))) << y;
  }
}

TEST(BuildOccurrencesTest, LateAprilWednesdayOfRecord225) {
  std::vector<HolidayRecord> db = Database({});
  // As with record 74, the nines must have no effect: record number and movable rule type alone
  // decide the date.
  PlaceAt(db, kLateAprilWednesdayRecord, Rec(kMovable, 9, 9, 9, 9));
  struct Case {
    int year;
    int16_t day;
    const char* why;
  };
  // The date is the Wednesday three days before the last Saturday of April. That Saturday falls on
  // the 24th to the 30th, so the Wednesday falls on the 21st to the 27th. It need not be the last
  // Wednesday: in 1993 the last Saturday is the 24th and the result the 21st, although the 28th is
  // a Wednesday in April too.
  const Case kCases[] = {
      {1992, 22, "30 April a Thursday"}, {1993, 21, "30 April a Friday"},
      {1994, 27, "30 April a Saturday"}, {1996, 24, "30 April a Tuesday"},
      {2000, 26, "30 April a Sunday"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ((std::vector<MonthDay>{{4, c.day}}),
              Dates(BuildOccurrences(db, c.year)));
  }
  for (int y = 1901; y <= 2099; ++y) {
    const auto dates = Dates(BuildOccurrences(db, y));
    ASSERT_EQ(1u, dates.size());
    const sys_days wednesday{std::chrono::year{y} / April /
                             static_cast<unsigned>(dates[0].day)};
    // Three checks fix the date completely: it is a Wednesday, the Saturday after it is still in
    // April, and the Saturday a week later is not.
    const sys_days saturday = wednesday + days{3};
    ASSERT_EQ(Wednesday, weekday{wednesday}) << y;
    ASSERT_EQ(April, year_month_day{saturday}.month()) << y;
    ASSERT_NE(April, year_month_day{saturday + days{7}}.month()) << y;
  }
}

TEST(BuildOccurrencesTest, TableOrderRecordsThenFriday13thsThenMovables) {
  std::vector<HolidayRecord> db = Database({
      Named("new year", Rec(kFixedDate, 1, 1, 0)),
      Named("shrove", Rec(kMovable)),
      Named("default a", Rec(kDefaultScreen)),
      Named("thanksgiving", Rec(kWeekdayOfMonth, 11, kThursday, 4, 0)),
      Named("ash", Rec(kMovable)),
  });
  PlaceAt(db, 74, Named("friday 13", Rec(kMovable)));
  PlaceAt(db, 100, Named("christmas", Rec(kFixedDate, 12, 25, 0)));
  PlaceAt(db, 150, Named("default b", Rec(kDefaultScreen)));
  PlaceAt(db, 225, Named("secretaries", Rec(kMovable)));
  PlaceAt(db, 230, Named("palm", Rec(kMovable)));

  // 1998 has three Friday 13ths, so the one record 74 must expand to three neighbouring entries
  // between records 6 and 100. The expected dates are not in calendar order, because the table is
  // never sorted by date.
  const YearTables t = BuildOccurrences(db, 1998);
  EXPECT_EQ((std::vector<std::string>{"new year", "thanksgiving", "friday 13",
                                      "friday 13", "friday 13", "christmas",
                                      "secretaries", "shrove", "ash", "palm"}),
            Names(t));
  EXPECT_EQ((std::vector<MonthDay>{{1, 1},
                                   {11, 26},
                                   {2, 13},
                                   {3, 13},
                                   {11, 13},
                                   {12, 25},
                                   {4, 22},
                                   {2, 24},
                                   {2, 25},
                                   {4, 5}}),
            Dates(t));
  ASSERT_EQ(2u, t.pool.size());
  EXPECT_EQ("default a", t.pool[0].name);
  EXPECT_EQ("default b", t.pool[1].name);
  // Records 74 and 225 are movable by rule type but take no feast column. "palm" is the fifth
  // movable record of the database and still gets the third column, 5 April in 1998.
  ASSERT_EQ(3u, t.movable.size());
  EXPECT_EQ("palm", t.movable[2].name);
}

// The table of one day is the full table's entries of that day, in its
// order, for every day of a leap and a common year: fixed dates that carry
// across months, weekday rules, the Friday 13ths, the late April Wednesday
// and the movable feasts. The fixed dates include each side of the days 1
// to 28 that need no carry, and months outside 1 to 12.
TEST(BuildOccurrencesTest, OneDayIsTheFullTableFilteredToIt) {
  // Some results depend on the year: "feb 29" is 29 February in 2024 and 1 March in 2026. "carried
  // on" becomes 4 January, "day 0" becomes 30 April and "month 0" becomes 10 January, while "month
  // 13" ends in month 15 and must match no day. Two records share 1 January, so a day with several
  // entries is covered. Feast columns go by record order, not by name, so the record named
  // "easter" takes the second column.
  std::vector<HolidayRecord> db = Database({
      Named("new year", Rec(kFixedDate, 1, 1, 0)),
      Named("carried back", Rec(kFixedDate, 3, 1, -1)),
      Named("carried on", Rec(kFixedDate, 12, 30, 5)),
      Named("feb 28", Rec(kFixedDate, 2, 28, 0)),
      Named("feb 29", Rec(kFixedDate, 2, 20, 9)),
      Named("apr 28", Rec(kFixedDate, 4, 31, -3)),
      Named("day 0", Rec(kFixedDate, 5, 3, -3)),
      Named("month 13", Rec(kFixedDate, 13, 5, 0)),
      Named("month 0", Rec(kFixedDate, 0, 10, 0)),
      Named("shrove", Rec(kMovable)),
      Named("default", Rec(kDefaultScreen)),
      Named("thanksgiving", Rec(kWeekdayOfMonth, 11, kThursday, 4, 0)),
      Named("last monday", Rec(kWeekdayOfMonth, 5, kMonday, 5, 1)),
      Named("also new year", Rec(kFixedDate, 1, 1, 0)),
      Named("easter", Rec(kMovable)),
  });
  PlaceAt(db, 74, Named("friday 13", Rec(kMovable)));
  PlaceAt(db, 225, Named("secretaries", Rec(kMovable)));
  for (int year : {2024, 2026}) {
    const YearTables full = BuildOccurrences(db, year);
    for (int16_t month = 1; month <= 12; ++month) {
      for (int16_t day = 1; day <= DaysInMonth(month, year); ++day) {
        const MonthDay only{month, day};
        // Filtering a copy of the full table keeps its order, so the comparison also catches a
        // one-day table that has the right entries in the wrong order.
        YearTables want = full;
        std::erase_if(want.occurrences, [&](const HolidayOccurrence& o) {
          return o.month != month || o.day != day;
        });
        const YearTables got = BuildOccurrences(db, year, only);
        EXPECT_EQ(want.occurrences, got.occurrences)
            << year << "-" << month << "-" << day;
        // `only` narrows the occurrences alone. The pool and the list of movable holidays must be
        // complete whatever day is asked for.
        EXPECT_EQ(full.pool, got.pool);
        EXPECT_EQ(full.movable, got.movable);
      }
    }
  }
}

// The special treatment needs both the record number and the movable rule type. With a fixed date,
// record 74 gives its one date, and with a weekday rule, record 225 gives the last Monday of May.
TEST(BuildOccurrencesTest, Records74And225FollowTheirOwnRuleTypeIfNotMovable) {
  std::vector<HolidayRecord> db = Database({});
  PlaceAt(db, 74, Rec(kFixedDate, 6, 1, 0));
  PlaceAt(db, 225, Rec(kWeekdayOfMonth, 5, kMonday, kLastOrdinal, 0));
  EXPECT_EQ((std::vector<MonthDay>{{6, 1}, {5, 31}}),
            Dates(BuildOccurrences(db, 1993)));

  // Beyond the record count, record 74 is never visited.
  std::vector<HolidayRecord> short_db = Database({});
  PlaceAt(short_db, 74, Rec(kMovable));
  // Lowered after `PlaceAt`, which had just set it to 74. The record is still in the vector, so
  // only the count can keep it out of the table.
  short_db[0].month = 73;
  EXPECT_TRUE(BuildOccurrences(short_db, 1993).occurrences.empty());
}

TEST(BuildOccurrencesTest, RecordCountFromRecordOne) {
  const std::vector<HolidayRecord> holidays = {
      Rec(kFixedDate, 7, 4, 0), Rec(kDefaultScreen), Rec(kMovable)};
  // Any count below 1 visits nothing, down to the smallest value the field can hold. The pool and
  // the movable list must stay empty too, not just the occurrences.
  for (int16_t count : {0, -1, -32768}) {
    std::vector<HolidayRecord> db = Database(holidays);
    db[0].month = count;
    const YearTables t = BuildOccurrences(db, 1993);
    EXPECT_TRUE(t.occurrences.empty()) << count;
    EXPECT_TRUE(t.pool.empty()) << count;
    EXPECT_TRUE(t.movable.empty()) << count;
  }
  // With no records there is not even a record 1 to read the count from, so the vector's size has
  // to be checked before its first element is used.
  EXPECT_TRUE(BuildOccurrences({}, 1993).occurrences.empty());

  // A count beyond the records given reads only those there are.
  std::vector<HolidayRecord> db = Database(holidays);
  db[0].month = 32767;
  // Two of the three holidays are occurrences, the fixed date and the movable feast; the default
  // screen goes to the pool instead.
  EXPECT_EQ(2u, BuildOccurrences(db, 1993).occurrences.size());

  // Record 1 is a holiday too, and its month is the record count.
  const std::vector<HolidayRecord> first = {Rec(kFixedDate, 3, 10, 0), Rec(0),
                                            Rec(0)};
  EXPECT_EQ((std::vector<MonthDay>{{3, 10}}),
            Dates(BuildOccurrences(first, 1993)));
}

TEST(BuildOccurrencesTest, CopiesTextsAndSwitchUnchanged) {
  // Texts are stored padded with blanks, and the blanks have to survive: the tables must hold
  // exactly what the record holds, without trimming.
  const std::string name = "Thanksgiving Day              ";
  const std::string file = "THANKS      ";
  HolidayRecord holiday = Rec(kWeekdayOfMonth, 11, kThursday, 4, 0);
  holiday.name = name;
  holiday.screenFile = file;
  holiday.off = 1;
  HolidayRecord screen = Rec(kDefaultScreen);
  // The length is given because a string made from the literal alone would end at the first NUL.
  // The 9 characters are the 7 of the word and two NULs, which must be copied as well.
  screen.name = std::string("Default\0\0", 9);
  screen.screenFile = "DEFAULT1    ";
  screen.off = -7;
  HolidayRecord movable = Rec(kMovable);
  movable.off = 32767;

  const YearTables t =
      BuildOccurrences(Database({holiday, screen, movable}), 2025);
  // The switch values 1, -7 and 32767 must come through as they are, not reduced to 0 or 1. The
  // movable holiday stands last and takes the first feast column, 4 March in 2025.
  EXPECT_EQ((std::vector<HolidayOccurrence>{
                {11, 27, name, file, 1},
                {3, 4, movable.name, movable.screenFile, 32767}}),
            t.occurrences)
      << "switched-off holidays are still placed";
  EXPECT_EQ((std::vector<ScreenEntry>{{screen.name, screen.screenFile, -7}}),
            t.pool);
}

TEST(BuildOccurrencesTest, MovableHolidaysTakeFeastColumnsInRecordOrder) {
  std::vector<HolidayRecord> fifteen;
  // One movable record more than there are feast columns, numbered from 1 so that a name shows
  // which column its holiday should have.
  for (int k = 1; k <= 15; ++k) {
    fifteen.push_back(Named("feast " + std::to_string(k), Rec(kMovable)));
  }
  for (int year : {1900, 1991, 1993, 2001, 2025, 2199}) {
    SCOPED_TRACE(year);
    const YearTables t = BuildOccurrences(Database(fifteen), year);
    const auto feasts = MovableFeastDates(year);
    ASSERT_EQ(14u, t.occurrences.size()) << "the 15th has no column";
    ASSERT_EQ(14u, t.movable.size());
    for (std::size_t k = 0; k < 14; ++k) {
      EXPECT_EQ("feast " + std::to_string(k + 1), t.occurrences[k].name);
      EXPECT_EQ(feasts[k],
                (MonthDay{t.occurrences[k].month, t.occurrences[k].day}));
      // Without this check, a year for which every feast date is 0/0 would pass, since both sides
      // of the comparison above would be equal.
      EXPECT_NE(0, t.occurrences[k].month);
    }
  }
  const std::vector<HolidayRecord> three(fifteen.begin(), fifteen.begin() + 3);
  // Literal dates tie the first three columns to the calendar itself, where the loop above only
  // compares the table with `MovableFeastDates`.
  EXPECT_EQ((std::vector<MonthDay>{{2, 23}, {2, 24}, {4, 4}}),
            Dates(BuildOccurrences(Database(three), 1993)));
  // Outside the feast years the holidays stay, without a date.
  EXPECT_EQ((std::vector<MonthDay>{{0, 0}, {0, 0}, {0, 0}}),
            Dates(BuildOccurrences(Database(three), 1500)));
}

TEST(BuildOccurrencesTest, FullSizeDatabaseOfZeroRecords) {
  // 32767 is the largest count the int16 field can hold, so a loop counter of that type could not
  // step past the last record.
  std::vector<HolidayRecord> db(32767);
  db[0].month = 32767;
  // Index and record number differ by one: index 73 is record 74, and index 32766 is the last
  // record, 32767. The Friday 13ths of September and December therefore come before 29 February in
  // the table.
  db[73] = Rec(kMovable);
  db[32765] = Rec(kFixedDate, 2, 29, 0);
  db[32766] = Named("last", Rec(kDefaultScreen));
  const YearTables t = BuildOccurrences(db, 2024);
  EXPECT_EQ((std::vector<MonthDay>{{9, 13}, {12, 13}, {2, 29}}), Dates(t));
  ASSERT_EQ(1u, t.pool.size());
  EXPECT_EQ("last", t.pool[0].name);
}

}  // namespace
}  // namespace dayvex

namespace dayvex {
namespace {

// Rule kinds 5 and up: month, day, param1, param2, reserved.
HolidayRecord Kind(int16_t rule, int16_t month, int16_t day, int16_t param1,
                   int16_t param2 = 0, int16_t reserved = 0) {
  // In most of these kinds `param1` holds the days added. A weekday near a date needs `param1` for
  // the weekday and `param2` for the relation, so its days added go into `reserved`. `param2` is
  // the leap-month flag of a Chinese or Korean date, and the minutes ahead of UTC for a season or
  // solar term: 540 is UTC+9.
  HolidayRecord r = Rec(rule, month, day, param1, param2);
  r.reserved = reserved;
  return r;
}

TEST(CalendarRulesTest, HolidaysOfTheNewKindsIn2027) {
  // The days added are counted from the date of the rule: Easter 2027 is 28 March, so 50 days on
  // is 17 May. A day past the end of its month moves to the next day, as 30 Esfand 1405 does, but
  // a leap month that the year lacks gives no date at all. The Chinese and Korean new year are a
  // day apart here, 6 and 7 February, so the two calendars cannot stand in for each other.
  struct Case {
    HolidayRecord record;
    std::vector<MonthDay> dates;
    const char* why;
  } cases[] = {
      {Kind(kEasterDate, 0, 0, 1), {{3, 29}}, "Easter Monday"},
      {Kind(kEasterDate, 0, 0, 50), {{5, 17}}, "Whit Monday"},
      {Kind(kEasterDate, 0, 0, 60), {{5, 27}}, "Corpus Christi"},
      {Kind(kOrthodoxEasterDate, 0, 0, 0), {{5, 2}}, "Orthodox Easter"},
      {Kind(kOrthodoxEasterDate, 0, 0, -2), {{4, 30}}, "Orthodox Good Friday"},
      {Kind(kWeekdayNearDate, 5, 25, kMonday, kBefore),
       {{5, 24}},
       "Victoria Day: the Monday before 25 May"},
      {Kind(kWeekdayNearDate, 6, 20, kSaturday, kOnOrAfter),
       {{6, 26}},
       "Midsummer Day: the Saturday from 20 to 26 June"},
      {Kind(kWeekdayNearDate, 6, 20, kFriday, kOnOrAfter, -1),
       {{6, 24}},
       "a day before the Friday on or after 20 June"},
      {Kind(kWeekdayNearDate, 10, 31, kSunday, kOnOrBefore),
       {{10, 31}},
       "on or before: the date itself when it is that weekday"},
      {Kind(kWeekdayNearDate, 10, 31, kSunday, kAfter),
       {{11, 7}},
       "after: never the date itself"},
      {Kind(kJulianDate, 12, 25, 0),
       {{1, 7}},
       "Orthodox Christmas: 25 December 2026 of the Julian calendar"},
      {Kind(kJulianDate, 1, 14, 0), {{1, 27}}, "Julian 14 January"},
      {Kind(kHebrewDate, 12, 14, 0), {{3, 23}}, "Purim: 14 Adar II of 5787"},
      {Kind(kHebrewDate, 13, 14, 0), {{2, 21}}, "Purim Katan: 14 Adar I"},
      {Kind(kHebrewDate, 7, 15, 0), {{10, 16}}, "Sukkot 5788"},
      {Kind(kHebrewDate, 1, 15, 0), {{4, 22}}, "Passover 5787"},
      {Kind(kIslamicDate, 10, 1, 0), {{3, 9}}, "Eid al-Fitr 1448"},
      {Kind(kIslamicDate, 12, 10, 0), {{5, 16}}, "Eid al-Adha 1448"},
      {Kind(kIslamicDate, 1, 1, 0), {{6, 6}}, "Islamic New Year 1449"},
      {Kind(kChineseDate, 1, 1, 0), {{2, 6}}, "Lunar New Year 4664"},
      {Kind(kChineseDate, 1, 1, -1), {{2, 5}}, "Lunar New Year's Eve"},
      {Kind(kChineseDate, 8, 15, 0), {{9, 15}}, "Mid-Autumn Festival"},
      {Kind(kChineseDate, 5, 5, 0), {{6, 9}}, "Dragon Boat Festival"},
      {Kind(kChineseDate, 2, 1, 0, 1), {}, "4664 has no leap 2nd month"},
      {Kind(kSeasonDate, 3, 0, 0, 540), {{3, 21}}, "Vernal Equinox Day"},
      {Kind(kPersianDate, 1, 1, 0), {{3, 21}}, "Nowruz 1406"},
      {Kind(kPersianDate, 11, 22, 0), {{2, 11}}, "22 Bahman 1405"},
      {Kind(kPersianDate, 12, 29, 0), {{3, 20}}, "29 Esfand 1405"},
      {Kind(kPersianDate, 12, 30, 0),
       {{3, 21}},
       "30 Esfand 1405 (common): 1 Farvardin"},
      {Kind(kKoreanDate, 1, 1, -1), {{2, 6}}, "the day before Seollal 4360"},
      {Kind(kKoreanDate, 8, 15, 0), {{9, 15}}, "Chuseok"},
      {Kind(kKoreanDate, 4, 8, 0), {{5, 13}}, "Buddha's Birthday"},
      {Kind(kSolarTermDate, 15, 0, 0, 480), {{4, 5}}, "Qingming"},
      {Kind(kSolarTermDate, 315, 0, -1, 480), {{2, 3}}, "the eve of Lichun"},
      {Kind(kSeasonDate, 9, 0, 0, 540), {{9, 23}}, "Autumnal Equinox Day"},
      {Kind(kSeasonDate, 6, 0, 1, 120),
       {{6, 22}},
       "the day after the June solstice in UTC+2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const YearTables t = BuildOccurrences(Database({c.record}), 2027);
    EXPECT_EQ(Dates(t), c.dates);
    // For the Islamic, Chinese, Persian and Korean cases this, like their dates, holds only where
    // ICU can be loaded. If it cannot, this line shows the reason for the empty table.
    EXPECT_FALSE(t.calendar_missing);
  }
}

TEST(CalendarRulesTest, DatesThatFallTwiceOrCrossTheYear) {
  // A rule's instance may belong to a neighbouring year. Easter 2026 is 5 April, and 300 days on
  // is 30 January 2027; Easter 2028 is 16 April, and 120 days back is 18 December 2027. Looking at
  // the instance of the asked year alone would miss both. Two dates arise when a lunar year fits
  // inside the Gregorian one: 8 January and 27 December 2000 are 354 days apart.
  struct Case {
    HolidayRecord record;
    int year;
    std::vector<MonthDay> dates;
    const char* why;
  } cases[] = {
      {Kind(kIslamicDate, 10, 1, 0),
       2000,
       {{1, 8}, {12, 27}},
       "Eid al-Fitr of 1420 and of 1421"},
      {Kind(kHebrewDate, 10, 10, 0),
       2023,
       {{1, 3}, {12, 22}},
       "10 Tevet of 5783 and of 5784"},
      {Kind(kChineseDate, 2, 1, 0, 1), 2023, {{3, 22}}, "a leap 2nd month"},
      {Kind(kEasterDate, 0, 0, 300),
       2027,
       {{1, 30}},
       "Easter 2026 + 300 days lands in 2027; Easter 2027 + 300 in 2028"},
      {Kind(kEasterDate, 0, 0, -120),
       2027,
       {{12, 18}},
       "Easter 2028 - 120 days"},
      {Kind(kWeekdayNearDate, 12, 30, kMonday, kAfter),
       2027,
       {{1, 4}},
       "the Monday after 30 December 2026"},
      {Kind(kHebrewDate, 8, 30, 0),
       2027,
       {{11, 30}},
       "30 Heshvan 5788, whose Heshvan has 30 days"},
      {Kind(kHebrewDate, 8, 30, 0),
       2028,
       {{11, 19}},
       "30 Heshvan 5789, whose Heshvan has 29 days: 1 Kislev"},
      {Kind(kJulianDate, 2, 29, 0),
       2027,
       {{3, 14}},
       "29 February of a common Julian year: 1 March (Julian)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(Dates(BuildOccurrences(Database({c.record}), c.year)), c.dates);
  }
}

// The bound a database's capacity is judged by: no record of these kinds
// has more than two dates in any year, whatever its days added.
TEST(CalendarRulesTest, NeverMoreThanTwoDatesAYear) {
  const HolidayRecord records[] = {
      Kind(kEasterDate, 0, 0, 0),           Kind(kOrthodoxEasterDate, 0, 0, 0),
      Kind(kWeekdayNearDate, 1, 1, 1, 3),   Kind(kJulianDate, 1, 1, 0),
      Kind(kHebrewDate, 7, 1, 0),           Kind(kIslamicDate, 1, 1, 0),
      Kind(kChineseDate, 1, 1, 0),          Kind(kSeasonDate, 3, 0, 0, 0),
      Kind(kPersianDate, 10, 11, 0),        Kind(kKoreanDate, 1, 1, 0),
      Kind(kSolarTermDate, 285, 0, 0, 480),
  };
  // Shared by all 3905 questions of the loops (11 records, 5 offsets, 71 years). The overload
  // without this argument uses calendars of its own for each call.
  LunarCalendars lunar;
  // A copy, because the loop below overwrites one of its words for each offset.
  for (HolidayRecord r : records) {
    for (int16_t added : {0, 100, 250, -200, 400}) {
      // `param1` is the weekday in this kind. Writing 100 there would make the record faulty, and
      // a faulty record has no dates, so the bound would hold without having been tested.
      if (r.ruleType == kWeekdayNearDate) {
        r.reserved = added;
      } else {
        r.param1 = added;
      }
      for (int year = 1990; year <= 2060; ++year) {
        ASSERT_LE(CalendarRuleDates(r, year, lunar).dates.size(),
                  static_cast<std::size_t>(kMaxCalendarRuleDates))
            << r.ruleType << " " << added << " " << year;
      }
    }
  }
}

TEST(CalendarRulesTest, FaultyRecordsGetNoDateAndKeepTheirPlace) {
  // Each record breaks a rule of its kind and is otherwise plausible. Words that a kind does not
  // use count as well: a day on a solar term or a month on an Easter rule is a fault, not
  // something to ignore.
  const HolidayRecord faulty[] = {
      Kind(kEasterDate, 4, 0, 1),            // month not 0
      Kind(kEasterDate, 0, 0, 1, 0, 3),      // reserved not 0
      Kind(kWeekdayNearDate, 2, 30, 1, 1),   // 30 February
      Kind(kWeekdayNearDate, 5, 25, 8, 1),   // weekday 8
      Kind(kWeekdayNearDate, 5, 25, 4, 5),   // relation 5
      Kind(kJulianDate, 13, 1, 0),           // month 13
      Kind(kHebrewDate, 14, 1, 0),           // month 14
      Kind(kIslamicDate, 9, 31, 0),          // day 31
      Kind(kChineseDate, 1, 1, 0, 2),        // leap flag 2
      Kind(kSeasonDate, 4, 0, 0, 540),       // no equinox in April
      Kind(kSeasonDate, 3, 0, 0, 900),       // UTC+15
      Kind(kPersianDate, 7, 31, 0),          // Mehr has 30 days
      Kind(kPersianDate, 13, 1, 0),          // no 13th month
      Kind(kPersianDate, 1, 1, 0, 1),        // no leap months
      Kind(kKoreanDate, 1, 31, 0),           // day 31
      Kind(kSolarTermDate, 20, 0, 0, 480),   // no term at 20 degrees
      Kind(kSolarTermDate, 360, 0, 0, 480),  // 360 is 0
      Kind(kSolarTermDate, 15, 5, 0, 480),   // day not 0
      Kind(kKoreanDate, 1, 1, 0, 0, 5),      // reserved
  };
  for (const HolidayRecord& r : faulty) {
    // The fault must be reported and the record must also stay out of the table. Checking both
    // keeps the message and the dating from disagreeing about which records are sound.
    EXPECT_TRUE(CalendarRuleFault(r));
    EXPECT_TRUE(Dates(BuildOccurrences(Database({r}), 2027)).empty());
  }
  EXPECT_EQ(*CalendarRuleFault(Kind(kIslamicDate, 9, 31, 0)),
            "day is 31; it must be 1 to 30");
  // 29 February is allowed although common years lack it, while the 30th in the list above is not.
  // The -3 in `reserved` is sound too, being this kind's days added.
  EXPECT_FALSE(CalendarRuleFault(Kind(kWeekdayNearDate, 2, 29, 1, 1, -3)));

  // In record order among the old kinds; record 74 keeps its new kind, and
  // an installation run's one-day table sees the new kinds too.
  std::vector<HolidayRecord> db =
      Database({Named("A", Rec(kFixedDate, 3, 1)),
                Named("B", Kind(kEasterDate, 0, 0, 1)),
                Named("C", Rec(kFixedDate, 1, 1))});
  PlaceAt(db, kFridayThe13thRecord, Named("D", Kind(kEasterDate, 0, 0, 0)));
  // Easter 2027 is 28 March. Record 74 gives that single date and no Friday 13ths, and "C" on 1
  // January stays behind "B" because record order counts, not the date.
  const YearTables all = BuildOccurrences(db, 2027);
  EXPECT_EQ(Dates(all),
            (std::vector<MonthDay>{{3, 1}, {3, 29}, {1, 1}, {3, 28}}));
  const YearTables today = BuildOccurrences(db, 2027, MonthDay{3, 29});
  ASSERT_EQ(today.occurrences.size(), 1u);
  EXPECT_EQ(today.occurrences[0].name, "B");
}

// Every kind whose calendar comes from ICU, where ICU is not: no date, and
// the tables say why; the other kinds are dated as ever.
TEST(CalendarRuleDatesTest, IcuMissing) {
  for (int16_t kind : {kIslamicDate, kChineseDate, kPersianDate, kKoreanDate}) {
    // Made anew for each kind, so that a failed load noticed for one kind cannot account for the
    // result of the next. Month 1 and day 1 are valid in all four calendars, which leaves the
    // missing library as the only reason for having no date.
    LunarCalendars lunar("libdayvex-no-such-icu.so.0");
    const CalendarDates found = CalendarRuleDates(Rec(kind, 1, 1), 2027, lunar);
    EXPECT_TRUE(found.calendar_missing) << kind;
    EXPECT_TRUE(found.dates.empty()) << kind;
    EXPECT_FALSE(lunar.Available());
  }
  LunarCalendars lunar("libdayvex-no-such-icu.so.0");
  // Built without `Database`: record 1 is a default screen whose month, 3, is the record count, so
  // it adds to the pool and not to the occurrences. `std::nullopt` is spelled out because the
  // overload that takes the calendars has no default for `only`.
  const YearTables tables =
      BuildOccurrences({Rec(kDefaultScreen, 3), Rec(kEasterDate, 0, 0, 1),
                        Rec(kPersianDate, 1, 1)},
                       2027, std::nullopt, lunar);
  // One undated record is enough to set the flag for the whole year's tables, and it does not stop
  // the Easter record before it from getting its 29 March.
  EXPECT_TRUE(tables.calendar_missing);
  ASSERT_EQ(tables.occurrences.size(), 1u);
  EXPECT_EQ(tables.occurrences[0].month, 3);
  EXPECT_EQ(tables.occurrences[0].day, 29);
}

}  // namespace
}  // namespace dayvex
