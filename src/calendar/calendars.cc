// Orthodox Easter, the Julian calendar and Hebrew months as day counts.
#include "calendar/calendars.h"

#include "calendar/hebrew.h"

namespace dayvex {
namespace {

using std::chrono::days;
using std::chrono::sys_days;

// Days from 1 January 1970 (Gregorian) to a Julian-calendar date, by the
// day count of Richards ("Mapping Time"): the Julian Day Number of the
// date less that of the epoch, 2440588.
long long JulianDaysFromEpoch(long long year, long long month, long long day) {
  const long long a = (14 - month) / 12;
  const long long y = year + 4800 - a;
  const long long m = month + 12 * a - 3;
  const long long jdn = day + (153 * m + 2) / 5 + 365 * y + y / 4 - 32083;
  return jdn - 2440588;
}

}  // namespace

sys_days OrthodoxEaster(int year) {
  const int a = year % 4;
  const int b = year % 7;
  const int c = year % 19;
  const int d = (19 * c + 15) % 30;            // paschal full moon
  const int e = (2 * a + 4 * b - d + 34) % 7;  // days on to the Sunday
  const int month = (d + e + 114) / 31;
  const int day = (d + e + 114) % 31 + 1;
  return JulianMonthStart(year, month) + days{day - 1};
}

sys_days JulianMonthStart(int year, int month) {
  return sys_days{days{JulianDaysFromEpoch(year, month, 1)}};
}

std::optional<sys_days> HebrewMonthStart(int hebrew_year, int month) {
  if (month < 1 || month > 13) return std::nullopt;
  if (hebrew_year < kFirstHebrewYear || hebrew_year > kLastHebrewYear) {
    return std::nullopt;
  }
  const bool leap = IsHebrewLeapYear(hebrew_year);
  const int heshvan = HeshvanDays(hebrew_year);
  const int kislev = KislevDays(hebrew_year);
  // Days from 1 Tishrei to the first of each month, in year order.
  const int shevat = 30 + heshvan + kislev + 29;
  const int adar = shevat + 30 + (leap ? 30 : 0);  // Adar, or Adar II
  const int nisan = adar + 29;
  int from_new_year = 0;
  switch (month) {
    case 7:
      from_new_year = 0;
      break;
    case 8:
      from_new_year = 30;
      break;
    case 9:
      from_new_year = 30 + heshvan;
      break;
    case 10:
      from_new_year = 30 + heshvan + kislev;
      break;
    case 11:
      from_new_year = shevat;
      break;
    case 12:
      from_new_year = adar;
      break;
    case 13:
      from_new_year = leap ? shevat + 30 : adar;
      break;
    default: {
      // Nisan 30, Iyyar 29, Sivan 30, Tammuz 29, Av 30 days.
      constexpr int kFromNisan[] = {0, 30, 59, 89, 118, 148};
      from_new_year = nisan + kFromNisan[month - 1];
      break;
    }
  }
  return HebrewNewYear(hebrew_year) + days{from_new_year};
}

}  // namespace dayvex
