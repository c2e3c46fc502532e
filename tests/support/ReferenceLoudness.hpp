#pragma once
// The independent loudness references of the tests: libebur128's gated integrated loudness of a
// mono signal, in LUFS, and its true peak (4x oversampled below 96 kHz), in dBFS.
#include <ebur128.h>

#include <cmath>
#include <vector>

namespace zd::test {

inline double ebur128Integrated(const std::vector<float>& mono, double rate) {
  ebur128_state* st = ebur128_init(1, static_cast<unsigned long>(rate), EBUR128_MODE_I);
  ebur128_add_frames_float(st, mono.data(), mono.size());
  double lufs = 0.0;
  ebur128_loudness_global(st, &lufs);
  ebur128_destroy(&st);
  return lufs;
}

inline double ebur128TruePeakDb(const std::vector<float>& mono, double rate) {
  ebur128_state* st = ebur128_init(1, static_cast<unsigned long>(rate), EBUR128_MODE_TRUE_PEAK);
  ebur128_add_frames_float(st, mono.data(), mono.size());
  double peak = 0.0;
  ebur128_true_peak(st, 0, &peak);
  ebur128_destroy(&st);
  return 20.0 * std::log10(peak);
}

}  // namespace zd::test
