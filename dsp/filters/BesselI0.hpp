#pragma once
// Modified Bessel function of the first kind, order 0, for the Kaiser windows
// of the interpolation tables.

namespace zd {

// I0(x) by its power series, 40 terms: sum over k = 0..39 of ((x/2)^k / k!)^2.
double besselI0(double x) noexcept;

}  // namespace zd
