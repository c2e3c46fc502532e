/*
 * Evaluates I0 without factorials by carrying (x/2)^k / k! from term to term.
 */
#include "dsp/filters/BesselI0.hpp"

namespace zd {

double besselI0(double x) noexcept {
  const double half = x / 2.0;
  double term = 1.0;  // (x/2)^k / k!
  double sum = 1.0;
  for (int k = 1; k < 40; ++k) {
    term *= half / k;
    sum += term * term;
  }
  return sum;
}

}  // namespace zd
