#pragma once
// Reading a made take back and measuring it by band: a WAV turned into mono floats by sox,
// and band energies from a Hann-windowed FFT written here, so a stage's output is measured
// by nothing the program itself computes.
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "TestSupport.hpp"

namespace zd::test {

// The first channel of a sound file as floats at 48 kHz; empty when sox failed.
inline std::vector<float> readMono48k(const std::string& path) {
  const std::string raw = path + ".f32";
  std::vector<float> x;
  if (runCommand("sox -R '" + path + "' -r 48000 -c 1 -t f32 '" + raw + "' remix 1") != 0) return x;
  if (std::FILE* f = std::fopen(raw.c_str(), "rb")) {
    float buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, sizeof(float), 4096, f)) > 0) x.insert(x.end(), buffer, buffer + got);
    std::fclose(f);
  }
  return x;
}

// In-place radix-2 FFT; the size is a power of two.
inline void fftInPlace(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(len));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> t(1.0, 0.0);
      for (std::size_t k = 0; k < len / 2; ++k, t *= w) {
        const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * t;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

// Power spectrum of x[from, from + count) under a Hann window, zero-padded to at least
// 8192 points; bin k stands for k * rate / size Hz.
struct Spectrum {
  std::vector<double> power;
  double binHz = 0.0;

  // Energy of the bins in [lowHz, highHz).
  double band(double lowHz, double highHz) const {
    double e = 1e-30;
    for (std::size_t k = 1; k < power.size(); ++k) {
      const double f = static_cast<double>(k) * binHz;
      if (f >= lowHz && f < highHz) e += power[k];
    }
    return e;
  }
};

inline Spectrum spectrumOf(const std::vector<float>& x, std::size_t from, std::size_t count, double rate) {
  std::size_t n = 8192;
  while (n < count) n <<= 1;
  std::vector<std::complex<double>> a(n);
  for (std::size_t i = 0; i < count && from + i < x.size(); ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (static_cast<double>(i) + 0.5) / count);
    a[i] = w * x[from + i];
  }
  fftInPlace(a);
  Spectrum s;
  s.binHz = rate / static_cast<double>(n);
  s.power.resize(n / 2);
  for (std::size_t k = 0; k < n / 2; ++k) s.power[k] = std::norm(a[k]);
  return s;
}

// A stretch of a signal: [from, from + count).
struct Stretch {
  std::size_t from = 0, count = 0;
};

struct Band {
  double lowHz = 0.0, highHz = 0.0;
};

// Each band's energy summed over the stretches.
inline std::vector<double> bandEnergies(const std::vector<float>& x, const std::vector<Stretch>& stretches,
                                        const std::vector<Band>& bands, double rate) {
  std::vector<double> e(bands.size(), 1e-30);
  for (const Stretch& s : stretches) {
    const Spectrum sp = spectrumOf(x, s.from, s.count, rate);
    for (std::size_t b = 0; b < bands.size(); ++b) e[b] += sp.band(bands[b].lowHz, bands[b].highHz);
  }
  return e;
}

// Per band, the energy of out over that of in in dB, over the stretches.
inline std::vector<double> bandChangesDb(const std::vector<float>& in, const std::vector<float>& out,
                                         const std::vector<Stretch>& stretches, const std::vector<Band>& bands,
                                         double rate) {
  const std::vector<double> a = bandEnergies(in, stretches, bands, rate), b = bandEnergies(out, stretches, bands, rate);
  std::vector<double> d(bands.size());
  for (std::size_t k = 0; k < bands.size(); ++k) d[k] = 10.0 * std::log10(b[k] / a[k]);
  return d;
}

// The samples where a voice comes in (a 5 ms frame at 0.01 RMS or more) after at least
// 200 ms of frames below that, the start of the signal counting as quiet.
inline std::vector<std::size_t> phraseStarts(const std::vector<float>& x) {
  constexpr std::size_t kFrame = 240, kQuietFrames = 40;
  std::vector<std::size_t> starts;
  std::size_t quiet = kQuietFrames;
  for (std::size_t at = 0; at + kFrame <= x.size(); at += kFrame) {
    double e = 0.0;
    for (std::size_t i = 0; i < kFrame; ++i) e += static_cast<double>(x[at + i]) * x[at + i];
    const bool voiced = std::sqrt(e / kFrame) >= 0.01;
    if (voiced && quiet >= kQuietFrames) starts.push_back(at);
    quiet = voiced ? 0 : quiet + 1;
  }
  return starts;
}

// The third-octave bands with nominal centres from 31.5 Hz to 16 kHz.
inline std::vector<Band> thirdOctaveBands() {
  std::vector<Band> bands;
  for (int k = -15; k <= 12; ++k) {
    const double c = 1000.0 * std::pow(2.0, k / 3.0);
    bands.push_back({c * std::pow(2.0, -1.0 / 6.0), c * std::pow(2.0, 1.0 / 6.0)});
  }
  return bands;
}

}  // namespace zd::test
