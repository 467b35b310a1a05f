// Orthodox Easter, the Julian calendar and Hebrew months as day counts.
#include "calendar/calendars.h"

#include <array>
#include <numbers>

#include "calendar/hebrew.h"
#include "calendar/trig.h"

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

// Meeus table 27.C: the periodic terms A cos(B + C T), B and C in degrees.
struct SeasonTerm {
  double a, b, c;
};
constexpr std::array<SeasonTerm, 24> kSeasonTerms = {{
    {485, 324.96, 1934.136}, {203, 337.23, 32964.467},
    {199, 342.08, 20.186},   {182, 27.85, 445267.112},
    {156, 73.14, 45036.886}, {136, 171.52, 22518.443},
    {77, 222.54, 65928.934}, {74, 296.72, 3034.906},
    {70, 243.58, 9037.513},  {58, 119.81, 33718.147},
    {52, 297.17, 150.678},   {50, 21.02, 2281.226},
    {45, 247.54, 29929.562}, {44, 325.15, 31555.956},
    {29, 60.93, 4443.417},   {18, 155.12, 67555.328},
    {17, 288.79, 4562.452},  {16, 198.04, 62894.029},
    {14, 199.76, 31436.921}, {12, 95.39, 14577.848},
    {12, 287.11, 31931.756}, {12, 320.81, 34777.259},
    {9, 227.73, 1222.114},   {8, 15.45, 16859.074},
}};

// Meeus table 27.B (years 1000 to 3000): the mean instant as a Julian
// Ephemeris Day, a polynomial in Y = (year - 2000) / 1000.
constexpr std::array<std::array<double, 5>, 4> kMeanSeasons = {{
    {2451623.80984, 365242.37404, 0.05169, -0.00411, -0.00057},
    {2451716.56767, 365241.62603, 0.00325, 0.00888, -0.00030},
    {2451810.21715, 365242.01767, -0.11575, 0.00337, 0.00078},
    {2451900.05952, 365242.74049, -0.06223, -0.00823, 0.00032},
}};

double Cosine(double degrees, const InstantMath& math) {
  return math.cos(degrees * std::numbers::pi / 180.0);
}

// Delta T (TD - UT) in seconds, by the polynomials of Espenak and Meeus
// ("Five Millennium Canon of Solar Eclipses", 2006) from 1900 on, and
// Morrison and Stephenson's parabola before and after.
double DeltaTSeconds(double y) {
  if (y < 1900) {
    const double u = (y - 1820) / 100;
    return -20 + 32 * u * u;
  }
  if (y < 1920) {
    const double t = y - 1900;
    return -2.79 + 1.494119 * t - 0.0598939 * t * t + 0.0061966 * t * t * t -
           0.000197 * t * t * t * t;
  }
  if (y < 1941) {
    const double t = y - 1920;
    return 21.20 + 0.84493 * t - 0.076100 * t * t + 0.0020936 * t * t * t;
  }
  if (y < 1961) {
    const double t = y - 1950;
    return 29.07 + 0.407 * t - t * t / 233 + t * t * t / 2547;
  }
  if (y < 1986) {
    const double t = y - 1975;
    return 45.45 + 1.067 * t - t * t / 260 - t * t * t / 718;
  }
  if (y < 2005) {
    const double t = y - 2000;
    return 63.86 + 0.3345 * t - 0.060374 * t * t + 0.0017275 * t * t * t +
           0.000651814 * t * t * t * t + 0.00002373599 * t * t * t * t * t;
  }
  if (y < 2050) {
    const double t = y - 2000;
    return 62.92 + 0.32217 * t + 0.005589 * t * t;
  }
  const double u = (y - 1820) / 100;
  if (y < 2150) return -20 + 32 * u * u - 0.5628 * (2150 - y);
  return -20 + 32 * u * u;
}

struct VsopTerm {
  double a, b, c;
};
#include "calendar/vsop87_earth.inc"

template <std::size_t N>
double VsopSum(const VsopTerm (&terms)[N], double t, const InstantMath& math) {
  double sum = 0;
  for (const VsopTerm& term : terms)
    sum += term.a * math.cos(term.b + term.c * t);
  return sum;
}

constexpr double kDegree = std::numbers::pi / 180.0;

// The sun's apparent geocentric longitude in degrees at Julian Ephemeris
// Day `jde` (Meeus chapter 25, "higher accuracy").
double ApparentSolarLongitude(double jde, const InstantMath& math) {
  const double t = (jde - 2451545.0) / 365250.0;  // Julian millennia
  const auto sum = [&](const auto& terms) { return VsopSum(terms, t, math); };
  const double l =
      sum(kL0) +
      t * (sum(kL1) + t * (sum(kL2) + t * (sum(kL3) + t * sum(kL4))));
  const double r = sum(kR0) + t * (sum(kR1) + t * sum(kR2));
  // Geocentric: the opposite direction. FK5: -0.09033".
  double lambda = l / kDegree + 180.0 - 0.09033 / 3600.0;
  // Nutation in longitude (Meeus 22, to 0.5"): the moon's node, the mean
  // longitudes of the sun and the moon.
  const double tc = t * 10.0;  // Julian centuries
  const double omega = (125.04452 - 1934.136261 * tc) * kDegree;
  const double sun = (280.4665 + 36000.7698 * tc) * kDegree;
  const double moon = (218.3165 + 481267.8813 * tc) * kDegree;
  const double nutation = -17.20 * math.sin(omega) - 1.32 * math.sin(2 * sun) -
                          0.23 * math.sin(2 * moon) +
                          0.21 * math.sin(2 * omega);
  lambda += (nutation - 20.4898 / r) / 3600.0;
  return trig::Fmod(trig::Fmod(lambda, 360.0) + 360.0, 360.0);
}

}  // namespace

const InstantMath kOwnTrig = {trig::Sin, trig::Cos};

double SolarLongitudeInstant(int year, int longitude, const InstantMath& math) {
  // A first guess from the mean motion (the sun is at 280 degrees about
  // 1 January), then Newton steps of the mean motion: each step leaves a
  // hundredth of the error before it.
  const double new_year = 2451544.5 + 365.2425 * (year - 2000);
  const double guess_days =
      trig::Fmod(longitude - 280.0 + 720.0, 360.0) * 365.2422 / 360.0;
  double jde = new_year + guess_days;
  for (int step = 0; step < 8; ++step) {
    double off = longitude - ApparentSolarLongitude(jde, math);
    off = trig::Remainder(off, 360.0);
    jde += off * 365.2422 / 360.0;
    if (off > -1e-7 && off < 1e-7) break;
  }
  return jde - DeltaTSeconds(year + (jde - new_year) / 365.2425) / 86400.0;
}

std::optional<sys_days> SolarTermDay(int year, int longitude,
                                     int zone_minutes) {
  if (year < kFirstSeasonYear || year > kLastSeasonYear) return std::nullopt;
  if (longitude < 0 || longitude > 345 || longitude % 15 != 0) {
    return std::nullopt;
  }
  const double local = SolarLongitudeInstant(year, longitude) - 2440587.5 +
                       zone_minutes / 1440.0;
  return sys_days{days{trig::FloorToInteger(local)}};
}

double SeasonInstant(int year, int month, const InstantMath& math) {
  const auto& mean = kMeanSeasons[static_cast<std::size_t>(month / 3 - 1)];
  const double y = (year - 2000) / 1000.0;
  const double jde0 =
      mean[0] + y * (mean[1] + y * (mean[2] + y * (mean[3] + y * mean[4])));
  const double t = (jde0 - 2451545.0) / 36525;
  const double w = 35999.373 * t - 2.47;
  const double delta_lambda =
      1 + 0.0334 * Cosine(w, math) + 0.0007 * Cosine(2 * w, math);
  double s = 0;
  for (const SeasonTerm& term : kSeasonTerms) {
    s += term.a * Cosine(term.b + term.c * t, math);
  }
  const double jde = jde0 + 0.00001 * s / delta_lambda;
  return jde - DeltaTSeconds(year + (month - 0.5) / 12) / 86400.0;
}

std::optional<sys_days> SeasonDay(int year, int month, int zone_minutes) {
  if (year < kFirstSeasonYear || year > kLastSeasonYear) return std::nullopt;
  if (month != 3 && month != 6 && month != 9 && month != 12) {
    return std::nullopt;
  }
  // Julian Day 2440587.5 is 1 January 1970, 0 h UT.
  const double local =
      SeasonInstant(year, month) - 2440587.5 + zone_minutes / 1440.0;
  return sys_days{days{trig::FloorToInteger(local)}};
}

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
