// Sine, cosine and exact remainders without the C math library.
#include "calendar/trig.h"

#include <cmath>  // std::signbit only: a compiler builtin, no libm
#include <limits>

namespace dayvex::trig {
namespace {

constexpr double kTwoOverPi = 0.6366197723675814;
// pi/2 = kHalfPi1 + kHalfPi2 + kHalfPi3 to about 1e-37: the first two
// parts have 33 significant bits, so n times them is exact for |n| < 2^20.
constexpr double kHalfPi1 = 0x1.921fb544p+0;
constexpr double kHalfPi2 = 0x1.0b4611a6p-34;
constexpr double kHalfPi3 = 0x1.3198a2e037073p-69;

// The Taylor series on |r| <= pi/4 (a little more when n is one off), in
// Horner form in z = r^2: 1/3! .. 1/17! for the sine, 1/2! .. 1/18! for
// the cosine, with their signs.
double SinSeries(double r) {
  const double z = r * r;
  const double tail =
      -0.16666666666666666 +
      z * (0.008333333333333333 +
           z * (-0.0001984126984126984 +
                z * (2.7557319223985893e-06 +
                     z * (-2.505210838544172e-08 +
                          z * (1.6059043836821613e-10 +
                               z * (-7.647163731819816e-13 +
                                    z * 2.8114572543455206e-15))))));
  return r + r * z * tail;
}

double CosSeries(double r) {
  const double z = r * r;
  const double tail =
      -0.5 +
      z * (0.041666666666666664 +
           z * (-0.001388888888888889 +
                z * (2.48015873015873e-05 +
                     z * (-2.755731922398589e-07 +
                          z * (2.08767569878681e-09 +
                               z * (-1.1470745597729725e-11 +
                                    z * (4.779477332387385e-14 +
                                         z * -1.5619206968586225e-16)))))));
  return 1.0 + z * tail;
}

// x = n pi/2 + r with |r| <= pi/4 about: r, and n modulo 4 as the
// quadrant.
struct Reduced {
  double r;
  int quadrant;
};

Reduced Reduce(double x) {
  const double t = x * kTwoOverPi;
  const long long n = static_cast<long long>(t + (t < 0 ? -0.5 : 0.5));
  const double k = static_cast<double>(n);
  // The first difference is exact (x and k * kHalfPi1 lie within a factor
  // of two of each other); the parts that follow are ever smaller.
  const double r = ((x - k * kHalfPi1) - k * kHalfPi2) - k * kHalfPi3;
  return {r, static_cast<int>(n & 3)};
}

bool Reducible(double x) { return x >= -kMaxArgument && x <= kMaxArgument; }

// A whole quotient of |x| < 2^52 by m and the exact remainder it leaves,
// moved into (-m, m) with the sign of x: x / m rounded may be one off its
// truncation, and x - q m is exact either way (both are multiples of x's
// last place within a factor of two of x, or q is 0).
struct Division {
  long long quotient;
  double rest;
};

Division Divide(double x, double m) {
  long long q = static_cast<long long>(x / m);
  double rest = x - static_cast<double>(q) * m;
  if (x >= 0 && rest < 0) {
    rest += m;
    --q;
  } else if (x < 0 && rest > 0) {
    rest -= m;
    ++q;
  } else if (rest >= m) {
    rest -= m;
    ++q;
  } else if (rest <= -m) {
    rest += m;
    --q;
  }
  if (rest == 0) rest = std::signbit(x) ? -0.0 : 0.0;
  return {q, rest};
}

}  // namespace

double Sin(double x) {
  if (!Reducible(x)) return std::numeric_limits<double>::quiet_NaN();
  const Reduced a = Reduce(x);
  switch (a.quadrant) {
    case 0:
      return SinSeries(a.r);
    case 1:
      return CosSeries(a.r);
    case 2:
      return -SinSeries(a.r);
    default:
      return -CosSeries(a.r);
  }
}

double Cos(double x) {
  if (!Reducible(x)) return std::numeric_limits<double>::quiet_NaN();
  const Reduced a = Reduce(x);
  switch (a.quadrant) {
    case 0:
      return CosSeries(a.r);
    case 1:
      return -SinSeries(a.r);
    case 2:
      return -CosSeries(a.r);
    default:
      return SinSeries(a.r);
  }
}

double Fmod(double x, double m) { return Divide(x, m).rest; }

double Remainder(double x, double m) {
  const Division d = Divide(x, m);
  const double rest = d.rest;
  const double twice = rest < 0 ? -2 * rest : 2 * rest;
  // Past half of m the next multiple is nearer; at half, the even one.
  if (twice > m || (twice == m && (d.quotient & 1) != 0)) {
    return rest < 0 ? rest + m : rest - m;
  }
  return rest;
}

long long FloorToInteger(double x) {
  const auto whole = static_cast<long long>(x);  // toward zero
  return static_cast<double>(whole) > x ? whole - 1 : whole;
}

}  // namespace dayvex::trig
