// The calendars of the rule kinds from 5 on, each against a source that
// shares no code with it, day by day over 1900..2200: ICU's Hebrew and
// Julian calendars (the program computes both itself), a second Easter
// algorithm, and published dates of the Islamic and Chinese calendars
// (the program takes those from ICU, so ICU cannot check them). The
// weekday before or after a date is checked in weekday_near_test.cc; the
// Islamic, Chinese and season dates over their libraries' whole range by
// tests/oracle/compare-calendars.js.
#include "calendar/calendars.h"

#include <gtest/gtest.h>
#include <unicode/ucal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <tuple>
#include <vector>

#include "calendar/easter.h"
#include "calendar/lunar.h"

namespace dayvex {
namespace {

using namespace std::chrono;

constexpr double kMillisPerDay = 86400000.0;
constexpr int kFirstYear = 1900;
constexpr int kLastYear = 2200;

sys_days Day(int y, int m, int d) {
  return sys_days{year{y} / month{static_cast<unsigned>(m)} /
                  day{static_cast<unsigned>(d)}};
}

struct CalendarCloser {
  void operator()(UCalendar* c) const { ucal_close(c); }
};
using Calendar = std::unique_ptr<UCalendar, CalendarCloser>;

Calendar OpenIcu(const char* locale) {
  UErrorCode status = U_ZERO_ERROR;
  Calendar c(ucal_open(u"UTC", 3, locale, UCAL_TRADITIONAL, &status));
  EXPECT_TRUE(U_SUCCESS(status)) << locale;
  return c;
}

struct Fields {
  int year, month, day;  // ICU's extended year, 0-based month, day
};

Fields FieldsOf(UCalendar* c, sys_days date) {
  UErrorCode status = U_ZERO_ERROR;
  ucal_setMillis(c, date.time_since_epoch().count() * kMillisPerDay, &status);
  Fields f{ucal_get(c, UCAL_EXTENDED_YEAR, &status),
           ucal_get(c, UCAL_MONTH, &status), ucal_get(c, UCAL_DATE, &status)};
  EXPECT_TRUE(U_SUCCESS(status));
  return f;
}

// Every day of 1900..2200 read as an ICU Hebrew date (year, month from
// Tishrei 0 .. Elul 12, with 5 Adar I of a leap year only) must be that
// day of the month `HebrewMonthStart` gives.
TEST(CalendarsTest, HebrewMonthsMatchIcuDayByDay) {
  Calendar hebrew = OpenIcu("en@calendar=hebrew");
  int checked = 0;
  std::set<int> wrong;  // year * 100 + month
  for (sys_days d = Day(kFirstYear, 1, 1); d <= Day(kLastYear, 12, 31);
       d += days{1}) {
    const Fields f = FieldsOf(hebrew.get(), d);
    int month;  // counted from Nisan
    if (f.month >= 7) {
      month = f.month - 6;  // Nisan .. Elul
    } else if (f.month <= 4) {
      month = f.month + 7;  // Tishrei .. Shevat
    } else {
      month = f.month == 5 ? 13 : 12;  // Adar I; Adar or Adar II
    }
    auto start = HebrewMonthStart(f.year, month);
    ASSERT_TRUE(start);
    if (*start + days{f.day - 1} != d) {
      wrong.insert(f.year * 100 + month);
    }
    ++checked;
  }
  EXPECT_EQ(checked, 109938);  // every day of 1900..2200
  // The one difference: ICU 72 starts 5807 on Tuesday 2 October 2046, a day
  // late, and so lengthens 5806 (from its Kislev on). The molad of Tishrei
  // 5807 is Sunday 17 h 87 p, before the noon limit, so only "not on a
  // Sunday" applies: Monday 1 October, as hebcal and date-holidays give
  // (Rosh Hashanah 2046-10-01, Passover 2046-04-21).
  EXPECT_EQ(wrong, (std::set<int>{580601, 580602, 580603, 580604, 580605,
                                  580606, 580609, 580610, 580611, 580612,
                                  580613, 580707, 580708}));
  EXPECT_EQ(*HebrewMonthStart(5807, 7), Day(2046, 10, 1));
  EXPECT_EQ(*HebrewMonthStart(5806, 1) + days{14}, Day(2046, 4, 21));
  // In a common year Adar has both numbers; 12 Adar II of a leap year
  // follows 13 Adar I by 30 days.
  EXPECT_EQ(HebrewMonthStart(5783, 12), HebrewMonthStart(5783, 13));
  EXPECT_EQ(*HebrewMonthStart(5784, 12) - *HebrewMonthStart(5784, 13),
            days{30});
  EXPECT_FALSE(HebrewMonthStart(5784, 0));
  EXPECT_FALSE(HebrewMonthStart(5784, 14));
}

// ICU's Gregorian calendar with its change to the Gregorian rules put off
// for ever is the Julian calendar.
TEST(CalendarsTest, JulianDatesMatchIcuDayByDay) {
  Calendar julian = OpenIcu("en@calendar=gregorian");
  UErrorCode status = U_ZERO_ERROR;
  ucal_setGregorianChange(julian.get(), 1e16, &status);
  ASSERT_TRUE(U_SUCCESS(status));
  for (sys_days d = Day(kFirstYear, 1, 1); d <= Day(kLastYear, 12, 31);
       d += days{1}) {
    const Fields f = FieldsOf(julian.get(), d);
    ASSERT_EQ(JulianMonthStart(f.year, f.month + 1) + days{f.day - 1}, d)
        << "Julian " << f.year << "-" << f.month + 1 << "-" << f.day;
  }
  // 25 December (Julian) is 7 January from 1901 to 2100, 8 January after.
  EXPECT_EQ(JulianMonthStart(2026, 12) + days{24}, Day(2027, 1, 7));
  EXPECT_EQ(JulianMonthStart(2100, 12) + days{24}, Day(2101, 1, 8));
  // 29 February of a common Julian year runs into 1 March.
  EXPECT_EQ(JulianMonthStart(2027, 2) + days{28}, JulianMonthStart(2027, 3));
}

// Gauss's Easter formula with the century terms of its 1816 correction,
// for the Gregorian (M, N from the century) and the Julian (M 15, N 6)
// computus; the Julian date is turned Gregorian by ICU's Julian calendar.
struct GaussEaster {
  int month, day;
};
GaussEaster Gauss(int y, bool gregorian) {
  int m = 15, n = 6;
  if (gregorian) {
    const int k = y / 100;
    const int p = (13 + 8 * k) / 25;
    const int q = k / 4;
    m = (15 - p + k - q) % 30;
    n = (4 + k - q) % 7;
  }
  const int a = y % 19, b = y % 4, c = y % 7;
  const int d = (19 * a + m) % 30;
  const int e = (2 * b + 4 * c + 6 * d + n) % 7;
  int day = 22 + d + e;                          // in March, past 31 into April
  if (gregorian && d == 29 && e == 6) day = 50;  // 19 April, not 26
  if (gregorian && d == 28 && e == 6 && (11 * m + 11) % 30 < 19) day = 49;
  return day > 31 ? GaussEaster{4, day - 31} : GaussEaster{3, day};
}

TEST(CalendarsTest, EasterMatchesGaussFormula) {
  Calendar julian = OpenIcu("en@calendar=gregorian");
  UErrorCode status = U_ZERO_ERROR;
  ucal_setGregorianChange(julian.get(), 1e16, &status);
  for (int y = kFirstYear; y <= kLastYear; ++y) {
    SCOPED_TRACE(y);
    const GaussEaster w = Gauss(y, true);
    EXPECT_EQ(sys_days{WesternEaster(y)}, Day(y, w.month, w.day));
    const GaussEaster o = Gauss(y, false);
    ucal_clear(julian.get());
    ucal_setDate(julian.get(), y, o.month - 1, o.day, &status);
    const UDate millis = ucal_getMillis(julian.get(), &status);
    ASSERT_TRUE(U_SUCCESS(status));
    EXPECT_EQ(OrthodoxEaster(y).time_since_epoch().count(),
              static_cast<long long>(millis / kMillisPerDay));
  }
  // Published Orthodox Easter dates (Ecumenical Patriarchate).
  EXPECT_EQ(OrthodoxEaster(2023), Day(2023, 4, 16));
  EXPECT_EQ(OrthodoxEaster(2024), Day(2024, 5, 5));
  EXPECT_EQ(OrthodoxEaster(2025), Day(2025, 4, 20));
  EXPECT_EQ(OrthodoxEaster(2027), Day(2027, 5, 2));
}

// Japan's Vernal and Autumnal Equinox Days (the equinox in Japan Standard
// Time, UTC+9) of 2000..2030 as the National Astronomical Observatory of
// Japan publishes them; the same 62 dates as date-holidays computes them
// with VSOP87 (which agrees with `SeasonDay` on every equinox day of Japan
// from 1948 to 2200, and on every instant of 1900..2200 to 1.5 minutes).
TEST(CalendarsTest, EquinoxDaysOfJapan) {
  constexpr int kMarch[] = {20, 20, 21, 21, 20, 20, 21, 21, 20, 20, 21,
                            21, 20, 20, 21, 21, 20, 20, 21, 21, 20, 20,
                            21, 21, 20, 20, 20, 21, 20, 20, 20};
  constexpr int kSeptember[] = {23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23,
                                23, 22, 23, 23, 23, 22, 23, 23, 23, 22, 23,
                                23, 23, 22, 23, 23, 23, 22, 23, 23};
  for (int y = 2000; y <= 2030; ++y) {
    SCOPED_TRACE(y);
    EXPECT_EQ(SeasonDay(y, 3, 540), Day(y, 3, kMarch[y - 2000]));
    EXPECT_EQ(SeasonDay(y, 9, 540), Day(y, 9, kSeptember[y - 2000]));
  }
  // The June solstice of 2024, 20:51 UT, is 21 June in Tokyo; the December
  // one, 09:20 UT, is 21 December from UTC-9 to UTC+14.
  EXPECT_EQ(SeasonDay(2024, 6, 0), Day(2024, 6, 20));
  EXPECT_EQ(SeasonDay(2024, 6, 540), Day(2024, 6, 21));
  EXPECT_EQ(SeasonDay(2024, 12, -540), Day(2024, 12, 21));
  EXPECT_EQ(SeasonDay(2024, 12, 840), Day(2024, 12, 21));
  EXPECT_EQ(SeasonDay(2024, 12, -600), Day(2024, 12, 20));
  EXPECT_FALSE(SeasonDay(2024, 4, 0));
  EXPECT_FALSE(SeasonDay(3001, 3, 0));
}

// Published dates of the two calendars taken from ICU.
struct Published {
  int year, month, day;
};

// 1 Shawwal (Eid al-Fitr) by the Umm al-Qura calendar of Saudi Arabia,
// 2000..2030, as its published tables give it (the tables of the King
// Abdulaziz City for Science and Technology, reproduced in R. H. van
// Gent's "The Umm al-Qura Calendar of Saudi Arabia"). 2000 has two.
constexpr Published kShawwalFirst[] = {
    {2000, 1, 8},   {2000, 12, 27}, {2001, 12, 16}, {2002, 12, 5},
    {2003, 11, 25}, {2004, 11, 14}, {2005, 11, 3},  {2006, 10, 23},
    {2007, 10, 13}, {2008, 10, 1},  {2009, 9, 20},  {2010, 9, 10},
    {2011, 8, 30},  {2012, 8, 19},  {2013, 8, 8},   {2014, 7, 28},
    {2015, 7, 17},  {2016, 7, 6},   {2017, 6, 25},  {2018, 6, 15},
    {2019, 6, 4},   {2020, 5, 24},  {2021, 5, 13},  {2022, 5, 2},
    {2023, 4, 21},  {2024, 4, 10},  {2025, 3, 30},  {2026, 3, 20},
    {2027, 3, 9},   {2028, 2, 26},  {2029, 2, 14},  {2030, 2, 4},
};

// 1st day of the 1st month (Lunar New Year), 2000..2030, from the Hong
// Kong Observatory's Gregorian-lunar calendar conversion tables.
constexpr Published kLunarNewYear[] = {
    {2000, 2, 5},  {2001, 1, 24}, {2002, 2, 12}, {2003, 2, 1},  {2004, 1, 22},
    {2005, 2, 9},  {2006, 1, 29}, {2007, 2, 18}, {2008, 2, 7},  {2009, 1, 26},
    {2010, 2, 14}, {2011, 2, 3},  {2012, 1, 23}, {2013, 2, 10}, {2014, 1, 31},
    {2015, 2, 19}, {2016, 2, 8},  {2017, 1, 28}, {2018, 2, 16}, {2019, 2, 5},
    {2020, 1, 25}, {2021, 2, 12}, {2022, 2, 1},  {2023, 1, 22}, {2024, 2, 10},
    {2025, 1, 29}, {2026, 2, 17}, {2027, 2, 6},  {2028, 1, 26}, {2029, 2, 13},
    {2030, 2, 3},
};

std::vector<sys_days> StartsIn(LunarCalendars& lunar, LunarKind kind, int month,
                               int first, int last) {
  std::vector<sys_days> out;
  const auto low = lunar.YearOf(kind, Day(first, 1, 1));
  const auto high = lunar.YearOf(kind, Day(last, 12, 31));
  EXPECT_TRUE(low && high);
  if (!low || !high) return out;
  for (int k = *low; k <= *high; ++k) {
    auto start = lunar.MonthStart(kind, k, month, false);
    if (start && *start >= Day(first, 1, 1) && *start <= Day(last, 12, 31)) {
      out.push_back(*start);
    }
  }
  return out;
}

TEST(LunarCalendarsTest, PublishedIslamicAndChineseDates) {
  LunarCalendars lunar;
  std::vector<sys_days> shawwal, new_year;
  for (const Published& p : kShawwalFirst) {
    shawwal.push_back(Day(p.year, p.month, p.day));
  }
  for (const Published& p : kLunarNewYear) {
    new_year.push_back(Day(p.year, p.month, p.day));
  }
  EXPECT_EQ(StartsIn(lunar, LunarKind::kIslamic, 10, 2000, 2030), shawwal);
  EXPECT_EQ(StartsIn(lunar, LunarKind::kChinese, 1, 2000, 2030), new_year);
  EXPECT_TRUE(lunar.Available());
}

// The months whose first day ICU misplaces, as the Hong Kong Observatory
// gives them: the corrections of `MonthStart`.
TEST(LunarCalendarsTest, ChineseMonthsIcuMisplaces) {
  LunarCalendars lunar;
  const auto chinese = LunarKind::kChinese;
  EXPECT_EQ(lunar.MonthStart(chinese, 4655, 10, false), Day(2018, 11, 8));
  EXPECT_EQ(lunar.MonthStart(chinese, 4664, 1, false), Day(2027, 2, 6));
  EXPECT_EQ(lunar.MonthStart(chinese, 4667, 1, false), Day(2030, 2, 3));
  // 1987 had a leap 6th month, not a leap 7th.
  EXPECT_EQ(lunar.MonthStart(chinese, 4624, 6, true), Day(1987, 7, 26));
  EXPECT_EQ(lunar.MonthStart(chinese, 4624, 7, false), Day(1987, 8, 24));
  EXPECT_FALSE(lunar.MonthStart(chinese, 4624, 7, true));
}

TEST(LunarCalendarsTest, LeapMonthsAndYears) {
  LunarCalendars lunar;
  // The Chinese year 4660 (2023) has a leap 2nd month (20 March 2023);
  // 4661 has no leap month at all.
  EXPECT_EQ(lunar.MonthStart(LunarKind::kChinese, 4660, 2, true),
            Day(2023, 3, 22));
  EXPECT_EQ(lunar.MonthStart(LunarKind::kChinese, 4660, 3, false),
            Day(2023, 4, 20));
  EXPECT_FALSE(lunar.MonthStart(LunarKind::kChinese, 4661, 2, true));
  EXPECT_FALSE(lunar.MonthStart(LunarKind::kIslamic, 1445, 9, true));
  EXPECT_FALSE(lunar.MonthStart(LunarKind::kIslamic, 1445, 13, false));
  EXPECT_EQ(lunar.YearOf(LunarKind::kChinese, Day(2024, 2, 10)), 4661);
  EXPECT_EQ(lunar.YearOf(LunarKind::kChinese, Day(2024, 2, 9)), 4660);
  EXPECT_EQ(lunar.YearOf(LunarKind::kIslamic, Day(2024, 4, 10)), 1445);
}

#include "calendar/published_dates_test.inc"

TEST(LunarCalendarsTest, PersianNewYearAgainstJalaali) {
  LunarCalendars lunar;
  int year = 1279;
  for (const Published& p : kNowruz) {
    EXPECT_EQ(lunar.MonthStart(LunarKind::kPersian, year, 1, false),
              Day(p.year, p.month, p.day))
        << "1 Farvardin " << year;
    ++year;
  }
  // The months' lengths are fixed but for Esfand's: 1 Mehr is 186 days on.
  EXPECT_EQ(lunar.MonthStart(LunarKind::kPersian, 1403, 7, false),
            Day(2024, 9, 22));
  EXPECT_EQ(lunar.YearOf(LunarKind::kPersian, Day(2024, 3, 20)), 1403);
  EXPECT_EQ(lunar.YearOf(LunarKind::kPersian, Day(2024, 3, 19)), 1402);
  EXPECT_FALSE(lunar.MonthStart(LunarKind::kPersian, 1403, 1, true));
}

std::string IsoText(sys_days date) {
  const year_month_day ymd{date};
  std::ostringstream o;
  o << static_cast<int>(ymd.year()) << '-' << static_cast<unsigned>(ymd.month())
    << '-' << static_cast<unsigned>(ymd.day());
  return o.str();
}

TEST(LunarCalendarsTest, KoreanMonthsAgainstDateChinese) {
  LunarCalendars lunar;
  std::map<std::tuple<int, int, bool>, sys_days> expected, found;
  for (const KoreanMonth& m : kKoreanMonths) {
    expected[{m.year, m.month, m.leap}] =
        Day(m.first.year, m.first.month, m.first.day);
  }
  for (int y = 1900; y <= 2100; ++y) {
    const auto dangi = lunar.YearOf(LunarKind::kKorean, Day(y, 7, 1));
    ASSERT_TRUE(dangi);
    for (int month = 1; month <= 12; ++month) {
      for (bool leap : {false, true}) {
        auto start = lunar.MonthStart(LunarKind::kKorean, *dangi, month, leap);
        if (start) found[{y, month, leap}] = *start;
      }
    }
  }
  // 1903..1911: ICU counts on the meridians of the time, date-chinese on
  // Seoul's local mean time.
  const std::set<std::tuple<int, int, bool>> meridian = {{1903, 12, false},
                                                         {1904, 10, false},
                                                         {1905, 4, false},
                                                         {1908, 4, false},
                                                         {1911, 11, false}};
  for (const auto& [key, date] : expected) {
    if (meridian.count(key)) continue;
    auto it = found.find(key);
    EXPECT_TRUE(it != found.end() && it->second == date)
        << std::get<0>(key) << " month " << std::get<1>(key)
        << (std::get<2>(key) ? " leap" : "") << ": date-chinese "
        << IsoText(date) << ", ICU "
        << (it == found.end() ? std::string("none") : IsoText(it->second));
  }
  for (const auto& [key, date] : found) {
    EXPECT_TRUE(expected.count(key))
        << std::get<0>(key) << " month " << std::get<1>(key)
        << (std::get<2>(key) ? " leap" : "") << ": only ICU has it";
  }
}

// From 1451 AH the Umm al-Qura table replaces ICU's (see lunar.cc): months
// that ICU begins a day late, by the calendar's rule, and no gap where the
// table meets ICU's years on either side.
TEST(LunarCalendarsTest, UmmAlQuraAfter1450) {
  LunarCalendars lunar;
  const auto islamic = LunarKind::kIslamic;
  EXPECT_EQ(lunar.MonthStart(islamic, 1451, 1, false), Day(2029, 5, 14));
  EXPECT_EQ(lunar.MonthStart(islamic, 1452, 1, false), Day(2030, 5, 3));
  EXPECT_EQ(lunar.MonthStart(islamic, 1454, 10, false), Day(2033, 1, 2));
  EXPECT_EQ(lunar.MonthStart(islamic, 1451, 4, false), Day(2029, 8, 11));
  std::optional<sys_days> before = lunar.MonthStart(islamic, 1450, 12, false);
  ASSERT_TRUE(before);
  for (int year = 1451; year <= 1501; ++year) {
    for (int month = 1; month <= 12 && (year < 1501 || month == 1); ++month) {
      const auto start = lunar.MonthStart(islamic, year, month, false);
      ASSERT_TRUE(start) << year << " " << month;
      const auto length = (*start - *before).count();
      EXPECT_TRUE(length == 29 || length == 30)
          << year << " " << month << ": " << length << " days after the last";
      before = start;
    }
  }
}

// Qingming, 1900..2100, against an independent computation: the instant
// within two minutes, and so its day in Beijing time (UTC+8) wherever the
// instant is not within two minutes of midnight.
TEST(SolarTermTest, QingmingAgainstLunarJavascript) {
  double worst = 0;
  for (const TermInstant& q : kQingming) {
    const double theirs = (Day(q.year, q.month, q.day) - sys_days{}).count() +
                          2440587.5 + (q.seconds - 8 * 3600) / 86400.0;
    const double ours = SolarLongitudeInstant(q.year, 15);
    const double seconds = std::fabs(ours - theirs) * 86400.0;
    worst = std::max(worst, seconds);
    EXPECT_LE(seconds, 120) << q.year;
    if (q.seconds > 120 && q.seconds < 86400 - 120) {
      EXPECT_EQ(SolarTermDay(q.year, 15, 480), Day(q.year, q.month, q.day))
          << q.year;
    }
  }
  EXPECT_GT(worst, 0);
  std::cout << "Qingming 1900-2100: at most " << worst
            << " s from lunar-javascript\n";
  // The other terms answer too, and 0, 90, 180, 270 are kind 12's days.
  EXPECT_EQ(SolarTermDay(2027, 0, 0), SeasonDay(2027, 3, 0));
  EXPECT_EQ(SolarTermDay(2027, 270, 540), SeasonDay(2027, 12, 540));
  EXPECT_FALSE(SolarTermDay(2027, 16, 480));
  EXPECT_FALSE(SolarTermDay(2027, 360, 480));
}

}  // namespace
}  // namespace dayvex
