// Calendar arithmetic of the current year: today's date, weekday numbers,
// month lengths, weekly blocks and the month-end carries of moved dates.
#ifndef DAYVEX_CALENDAR_DATE_H_
#define DAYVEX_CALENDAR_DATE_H_

#include <cstdint>
#include <string>

#include "calendar/occurrence.h"

namespace dayvex {

/// Weekday numbers of the system: 1 is Friday, 2 Saturday ... 7 Thursday.
inline constexpr int kFriday = 1;
inline constexpr int kSaturday = 2;
inline constexpr int kSunday = 3;
inline constexpr int kMonday = 4;
inline constexpr int kTuesday = 5;
inline constexpr int kWednesday = 6;
inline constexpr int kThursday = 7;

/// Today's date (`TodayYear`, `TodayMonth`, `TodayDay`) and the English name
/// of its weekday (`TodayName`), set once per run.
struct Today {
  int16_t year = 0;
  int16_t month = 0;
  int16_t day = 0;
  std::string name;

  bool operator==(const Today&) const = default;
};

/// `ReadToday` given the clock's local date: stores year, month and day
/// (each clamped to the int16 range) and names the weekday by `WeekdayOf`.
/// A month outside 1..12 still gets a name (see `WeekdayOf`).
Today MakeToday(int year, int month, int day);

/// Weekday number 1 (Friday) .. 7 (Thursday) of a date in the (proleptic)
/// Gregorian calendar, by a day count of 365 days a year, the leap days
/// before the year, the days before the month and the day. Within
/// 1 March 1900 .. 28 February 2100 the count equals the one of the
/// every-fourth-year rule that the database's dates were made with.
/// A month outside 1..12 counts no days before it; the result is always
/// 1..7 and never overflows, whatever the arguments.
int WeekdayOf(int year, int month, int day);

/// "Friday" .. "Thursday" for weekday numbers 1..7, "" for any other value.
const char* WeekdayName(int weekday_number);

/// Days of `month` (1..12) in `today_year`: February has 29 days in a
/// Gregorian leap year (divisible by 4, centuries only when divisible by
/// 400: 2000 is one, 1900 and 2100 are not). 0 for a month outside 1..12.
int DaysInMonth(int month, int today_year);

/// First day of the ordinal-th seven-day block of a month: 1, 8, 15 or 22
/// for ordinals 1..4; 0 for any other ordinal.
int WeekStartDay(int ordinal);

/// The single backward carry of a day below 1: the month steps back once
/// (0 becomes 12) and the day grows by the length of the month reached.
/// A day still below 1 afterwards stays so. Results are clamped to int16.
void CarryBackward(HolidayOccurrence& o, int today_year);

/// The forward carry of a day beyond its month's length: the day shrinks by
/// the length of the month left and the month steps on (13 becomes 1); a
/// second step follows if the day still exceeds its new month, never a
/// third. Results are clamped to int16.
void CarryForward(HolidayOccurrence& o, int today_year);

/// The carries on plain ints, for callers that compute outside the int16
/// range before storing the result.
void CarryBackward(int& month, int& day, int today_year);
void CarryForward(int& month, int& day, int today_year);

/// `value` limited to the int16 range, for storing computed dates.
constexpr int16_t ClampToInt16(long long value) {
  return static_cast<int16_t>(value < INT16_MIN   ? INT16_MIN
                              : value > INT16_MAX ? INT16_MAX
                                                  : value);
}

/// A date as both programs print it: "2027-12-25".
std::string IsoDate(int year, int month, int day);
inline std::string IsoDate(const Today& today) {
  return IsoDate(today.year, today.month, today.day);
}

}  // namespace dayvex

#endif  // DAYVEX_CALENDAR_DATE_H_
