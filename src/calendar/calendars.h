// The calendars that the newer rule kinds count in, as far as plain
// arithmetic reaches: Orthodox Easter, Julian-calendar dates and Hebrew
// months. The Islamic and Chinese calendars come from ICU (lunar.h).
#ifndef DAYVEX_CALENDAR_CALENDARS_H_
#define DAYVEX_CALENDAR_CALENDARS_H_

#include <chrono>
#include <optional>

namespace dayvex {

/// Orthodox Easter Sunday of `year`: the Julian computus (Meeus, after
/// Gauss), given as a date of the proleptic Gregorian calendar.
std::chrono::sys_days OrthodoxEaster(int year);

/// Day 1 of `month` (1..12) of Julian-calendar `year`, as a day of the
/// proleptic Gregorian calendar; a later day d of the month is that plus
/// d - 1 days (so 29 February of a common Julian year is 1 March).
std::chrono::sys_days JulianMonthStart(int year, int month);

/// Day 1 of Hebrew `month` of `hebrew_year` (anno mundi), months counted
/// from Nisan: 1 Nisan .. 6 Elul, 7 Tishrei .. 11 Shevat, 12 Adar (Adar II
/// in a leap year), 13 Adar I (Adar itself in a common year). The year
/// begins with Tishrei, so months 1..6 of year H follow its months 7..13.
/// Nothing for a month outside 1..13.
std::optional<std::chrono::sys_days> HebrewMonthStart(int hebrew_year,
                                                      int month);

/// The sine and cosine that the instants below are computed with: dayvex's
/// own (`kOwnTrig`, calendar/trig.h), or the C library's in a test that
/// compares the two.
struct InstantMath {
  double (*sin)(double);
  double (*cos)(double);
};
extern const InstantMath kOwnTrig;

/// Years for which `SeasonDay` has dates: those of Meeus's polynomials.
inline constexpr int kFirstSeasonYear = 1000;
inline constexpr int kLastSeasonYear = 3000;

/// The day, in the time zone `zone_minutes` east of UTC, on which the sun
/// reaches the equinox or solstice of `month` of `year`: 3 the March
/// equinox, 6 the June solstice, 9 the September equinox, 12 the December
/// solstice. By Meeus, "Astronomical Algorithms" (2nd ed.), chapter 27 (the
/// instant to within a minute), less Delta T by the polynomials of Espenak
/// and Meeus. Nothing for another month or a year outside
/// kFirstSeasonYear..kLastSeasonYear.
std::optional<std::chrono::sys_days> SeasonDay(int year, int month,
                                               int zone_minutes);
/// The instant of `SeasonDay` as a Julian Day of Universal Time, for
/// `month` 3, 6, 9 or 12.
double SeasonInstant(int year, int month, const InstantMath& math = kOwnTrig);

/// The instant, as a Julian Day of Universal Time, at which the sun's
/// apparent geocentric longitude reaches `longitude` degrees (0..359) in
/// Gregorian `year`: by VSOP87D (the terms of vsop87_earth.inc), with the
/// FK5 correction, the nutation in longitude (Meeus chapter 22, its four
/// largest terms) and the aberration, less Delta T as for `SeasonDay`.
/// Meant for the 24 solar terms (multiples of 15: 15 Qingming).
double SolarLongitudeInstant(int year, int longitude,
                             const InstantMath& math = kOwnTrig);

/// The day, in the time zone `zone_minutes` east of UTC, of
/// `SolarLongitudeInstant`. Nothing for a longitude that is no multiple of
/// 15 in 0..345 or a year outside kFirstSeasonYear..kLastSeasonYear.
std::optional<std::chrono::sys_days> SolarTermDay(int year, int longitude,
                                                  int zone_minutes);

}  // namespace dayvex

#endif  // DAYVEX_CALENDAR_CALENDARS_H_
