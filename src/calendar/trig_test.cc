// The calendar's own sine, cosine and remainders against the C math
// library, and every equinox, solstice and solar term of 1900-2200 computed
// with both.
#include "calendar/trig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "calendar/calendars.h"

namespace dayvex {
namespace {

// Arguments spread over the range the astronomy uses, and the places where
// a reduction goes wrong first: near multiples of pi/4 and pi/2, tiny and
// zero arguments.
std::vector<double> Arguments() {
  std::vector<double> out = {0.0, -0.0, 1e-300, -1e-300, 1e-9,
                             0.5, 1.0,  2.0,    3.0,     6.283185307179586,
                             1e5, -1e5, 99999.5};
  for (int k = -400; k <= 400; ++k) {
    for (double q : {0.25, 0.5}) {
      const double at = k * q * 3.141592653589793;
      out.insert(out.end(), {at, std::nextafter(at, 1e9),
                             std::nextafter(at, -1e9), at + 1e-12});
    }
  }
  uint64_t state = 88172645463325252u;
  for (int i = 0; i < 200000; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    const double unit = static_cast<double>(state >> 11) / 9007199254740992.0;
    out.push_back((unit - 0.5) * (i % 2 == 0 ? 2e5 : 8.0));
  }
  return out;
}

TEST(TrigTest, SineAndCosineWithinTwoUlpsOfTheCLibrary) {
  for (double x : Arguments()) {
    const double sin_c = std::sin(x);
    const double cos_c = std::cos(x);
    // Two units in the last place of the value, and never tighter than
    // two of 2^-54 (what a reduced argument near a zero carries).
    const auto bound = [](double v) {
      return 2 * std::max(std::abs(v), 0x1p-54) * 0x1p-52;
    };
    EXPECT_NEAR(sin_c, trig::Sin(x), bound(sin_c)) << x;
    EXPECT_NEAR(cos_c, trig::Cos(x), bound(cos_c)) << x;
  }
  EXPECT_TRUE(std::isnan(trig::Sin(2e6)));
  EXPECT_TRUE(std::isnan(trig::Cos(-2e6)));
  EXPECT_TRUE(std::isnan(trig::Cos(std::nan(""))));
}

// Bit for bit, the sign of a zero included.
void ExpectSame(double want, double got, double x) {
  EXPECT_EQ(want, got) << x;
  EXPECT_EQ(std::signbit(want), std::signbit(got)) << x;
}

TEST(TrigTest, RemaindersAndFloorAreTheCLibrarysExactly) {
  std::vector<double> xs = Arguments();
  for (double edge : {360.0, 720.0, 180.0, 540.0, 900.0, 1e15 + 180.0}) {
    for (double sign : {1.0, -1.0}) {
      const double at = sign * edge;
      xs.insert(xs.end(),
                {at, std::nextafter(at, 1e300), std::nextafter(at, -1e300)});
    }
  }
  for (double x : xs) {
    ExpectSame(std::fmod(x, 360.0), trig::Fmod(x, 360.0), x);
    ExpectSame(std::remainder(x, 360.0), trig::Remainder(x, 360.0), x);
    EXPECT_EQ(static_cast<long long>(std::floor(x)), trig::FloorToInteger(x))
        << x;
  }
}

// What the C library gives the season and solar-term rules.
double LibSin(double x) { return std::sin(x); }
double LibCos(double x) { return std::cos(x); }
constexpr InstantMath kLibm = {LibSin, LibCos};

// Every instant of the season and solar-term rules for 1900-2200 within
// 1e-12 (a fifth of a second) of the one the C library's sine and cosine
// give, and every day the rules date, in the time zones the packs use and
// at both ends of the zones allowed, the same.
TEST(TrigTest, EveryInstantOf1900To2200AsWithTheCLibrary) {
  using std::chrono::days;
  using std::chrono::sys_days;
  const auto day_of = [](double jd_ut, int zone) {
    return sys_days{days{
        static_cast<long long>(std::floor(jd_ut - 2440587.5 + zone / 1440.0))}};
  };
  constexpr int kZones[] = {-720, -300, 0, 60, 480, 540, 840};
  for (int year = 1900; year <= 2200; ++year) {
    for (int month : {3, 6, 9, 12}) {
      const double lib = SeasonInstant(year, month, kLibm);
      EXPECT_NEAR(lib, SeasonInstant(year, month), lib * 1e-12)
          << year << "-" << month;
      for (int zone : kZones) {
        EXPECT_EQ(day_of(lib, zone), SeasonDay(year, month, zone))
            << year << "-" << month << " " << zone;
      }
    }
    for (int longitude = 0; longitude < 360; longitude += 15) {
      const double lib = SolarLongitudeInstant(year, longitude, kLibm);
      EXPECT_NEAR(lib, SolarLongitudeInstant(year, longitude), lib * 1e-12)
          << year << " " << longitude;
      for (int zone : kZones) {
        EXPECT_EQ(day_of(lib, zone), SolarTermDay(year, longitude, zone))
            << year << " " << longitude << " " << zone;
      }
    }
  }
}

}  // namespace
}  // namespace dayvex
