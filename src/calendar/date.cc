// Weekday, month-length and carry arithmetic of the calendar engine.
#include "calendar/date.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace dayvex {
namespace {

// Two digits per month: added to 28 * (month - 1) they give the days before
// the month in a year without 29 February.
constexpr std::string_view kMonthOffsets = "000303060811131619212426";

constexpr std::array<const char*, 7> kWeekdayNames = {
    "Friday",  "Saturday",  "Sunday",  "Monday",
    "Tuesday", "Wednesday", "Thursday"};

long long FloorDiv(long long a, long long b) {
  long long q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

int MonthOffset(int month) {
  if (month < 1 || month > 12) return 0;
  const std::size_t at = 2 * static_cast<std::size_t>(month - 1);
  return (kMonthOffsets[at] - '0') * 10 + (kMonthOffsets[at + 1] - '0');
}

bool IsLeapYear(long long year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int ClampToInt(long long value) {
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// Month steps wrap only at exactly 0 and 13, as the carries are defined;
// a month already outside 1..12 just walks on.
void StepBack(long long& month, long long& day, int today_year) {
  month -= 1;
  if (month == 0) month = 12;
  day += DaysInMonth(ClampToInt(month), today_year);
}

void StepForward(long long& month, long long& day, int today_year) {
  day -= DaysInMonth(ClampToInt(month), today_year);
  month += 1;
  if (month == 13) month = 1;
}

}  // namespace

Today MakeToday(int year, int month, int day) {
  Today today;
  today.year = ClampToInt16(year);
  today.month = ClampToInt16(month);
  today.day = ClampToInt16(day);
  today.name = WeekdayName(WeekdayOf(today.year, today.month, today.day));
  return today;
}

int WeekdayOf(int year, int month, int day) {
  const long long y = year;
  // Leap days before the year by the Gregorian rule. The 15 keeps the count
  // of the every-fourth-year rule for 1 March 1900 to 28 February 2100, where
  // the two rules agree, so that a day count divisible by 7 is a Friday.
  const long long leap_days =
      FloorDiv(y - 1, 4) - FloorDiv(y - 1, 100) + FloorDiv(y - 1, 400) + 15;
  const long long t = 365 * y + leap_days + 28LL * month - 28;
  const long long leap = (month > 2 && IsLeapYear(y)) ? 1 : 0;
  const long long n = t + MonthOffset(month) + leap + day;
  return static_cast<int>(n - 7 * FloorDiv(n, 7)) + 1;
}

const char* WeekdayName(int weekday_number) {
  if (weekday_number < 1 || weekday_number > 7) return "";
  return kWeekdayNames[static_cast<std::size_t>(weekday_number - 1)];
}

int DaysInMonth(int month, int today_year) {
  switch (month) {
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12:
      return 31;
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    case 2:
      return IsLeapYear(today_year) ? 29 : 28;
    default:
      return 0;
  }
}

int WeekStartDay(int ordinal) {
  if (ordinal < 1 || ordinal > 4) return 0;
  return 7 * (ordinal - 1) + 1;
}

void CarryBackward(int& month, int& day, int today_year) {
  long long m = month;
  long long d = day;
  StepBack(m, d, today_year);
  month = ClampToInt(m);
  day = ClampToInt(d);
}

void CarryForward(int& month, int& day, int today_year) {
  long long m = month;
  long long d = day;
  StepForward(m, d, today_year);
  if (d > DaysInMonth(ClampToInt(m), today_year)) StepForward(m, d, today_year);
  month = ClampToInt(m);
  day = ClampToInt(d);
}

void CarryBackward(HolidayOccurrence& o, int today_year) {
  int month = o.month;
  int day = o.day;
  CarryBackward(month, day, today_year);
  o.month = ClampToInt16(month);
  o.day = ClampToInt16(day);
}

void CarryForward(HolidayOccurrence& o, int today_year) {
  int month = o.month;
  int day = o.day;
  CarryForward(month, day, today_year);
  o.month = ClampToInt16(month);
  o.day = ClampToInt16(day);
}

std::string IsoDate(int year, int month, int day) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

}  // namespace dayvex
