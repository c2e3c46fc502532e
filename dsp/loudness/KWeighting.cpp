#include "dsp/loudness/KWeighting.hpp"

#include <cmath>

namespace zd {

void designKWeighting(double fs, BiquadCoeffs& shelf, BiquadCoeffs& highPass) noexcept {
  // Shelf: pi times a shelf frequency of about 1681.97 Hz, +3.9998 dB, Q 0.70718.
  const double K = std::tan(5284.078578647628 / fs);
  const double Vh = 1.5848647011308556;
  const double VbOverQ = 1.7799278940417869;
  const double invQ = 1.414076664088621;
  const double a0 = 1.0 + K * invQ + K * K;
  shelf.b0 = (Vh + VbOverQ * K + K * K) / a0;
  shelf.b1 = 2.0 * (K * K - Vh) / a0;
  shelf.b2 = (Vh - VbOverQ * K + K * K) / a0;
  shelf.a1 = 2.0 * (K * K - 1.0) / a0;
  shelf.a2 = (1.0 - K * invQ + K * K) / a0;

  // High-pass: pi times a corner of about 38.135 Hz, Q 0.50033. The numerator
  // stays 1, -2, 1 (not divided by a0), as in the published coefficients.
  const double Kh = std::tan(119.8061151453059 / fs);
  const double invQh = 1.9986927057725021;
  const double a0h = 1.0 + Kh * invQh + Kh * Kh;
  highPass.b0 = 1.0;
  highPass.b1 = -2.0;
  highPass.b2 = 1.0;
  highPass.a1 = 2.0 * (Kh * Kh - 1.0) / a0h;
  highPass.a2 = (1.0 - Kh * invQh + Kh * Kh) / a0h;
}

}  // namespace zd
