// The few functions of the C math library that the astronomy of the season
// and solar-term rules needs, written here so that dayvex does not load
// libm at every start for them: sine and cosine, exact floating remainders
// by a whole number, and the floor as an integer.
#ifndef DAYVEX_CALENDAR_TRIG_H_
#define DAYVEX_CALENDAR_TRIG_H_

namespace dayvex::trig {

/// Arguments, in radians, for which `Sin` and `Cos` are made: the angles of
/// VSOP87 and of Meeus's season terms for the years 1000 to 3000 stay below
/// 1e5. Beyond this bound both return NaN.
inline constexpr double kMaxArgument = 1.0e6;

/// sin x and cos x, within about an ulp of the exact value. By Cody and
/// Waite's reduction (x less the nearest multiple n of pi/2, with pi/2 in
/// three parts whose first two have 33 bits, so that n times them is exact)
/// and the Taylor series of sine and cosine on [-pi/4, pi/4], taken far
/// enough (to x^17 and x^18) that the first term left out is below 1e-17.
double Sin(double x);
double Cos(double x);

/// `x` less the multiple of `m` that truncates x / m, as std::fmod gives
/// it, exactly (the result has the sign of x, a zero result too). For a
/// whole `m` in 1 .. 2^20 and |x| < 2^52.
double Fmod(double x, double m);

/// `x` less the multiple of `m` nearest to it (the even multiple at a tie),
/// as std::remainder gives it, exactly. The same domain as `Fmod`.
double Remainder(double x, double m);

/// The greatest integer not above `x`, for |x| < 2^62.
long long FloorToInteger(double x);

}  // namespace dayvex::trig

#endif  // DAYVEX_CALENDAR_TRIG_H_
