#pragma once
// Shared by the spectral repair's tests: a prepared processor from a settings block, plain
// signals (seeded noise, tones), a run through the processor in blocks, and levels measured
// by a direct sum (Goertzel), independent of the processor's FFT.
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "chain/repair/Repair.hpp"
#include "dsp/DenormalGuard.hpp"

namespace spectraltest {

namespace idx = zd::chain::idx;
using zd::chain::Settings;
using zd::chain::Spectral;

// Every repair depth at 0 unless the test sets one; the processor enabled as the engine would.
inline std::unique_ptr<Spectral> prepared(const Settings& block, double fs, int channels = 2) {
  auto sp = std::make_unique<Spectral>();
  sp->settings = block;
  sp->enabled = true;
  sp->prepare(channels, fs);
  return sp;
}

inline std::vector<float> whiteNoise(size_t frames, double rmsDb, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> dist(0.0, std::pow(10.0, rmsDb / 20.0));
  std::vector<float> x(frames);
  for (float& v : x) v = static_cast<float>(dist(gen));
  return x;
}

inline std::vector<float> sine(size_t frames, double hz, double peak, double fs) {
  std::vector<float> x(frames);
  for (size_t i = 0; i < frames; ++i) x[i] = static_cast<float>(peak * std::sin(2.0 * M_PI * hz * i / fs));
  return x;
}

// The same mono signal on every channel, through the processor in blocks of `block` frames;
// returns channel 0 (and checks nothing).
inline std::vector<float> run(Spectral& sp, const std::vector<float>& in, int block = 256) {
  zd::DenormalGuard guard;
  std::vector<float> left = in, right = in;
  for (size_t at = 0; at < in.size(); at += static_cast<size_t>(block)) {
    const int n = static_cast<int>(std::min(in.size() - at, static_cast<size_t>(block)));
    zd::AudioBlock b;
    b.channels[0] = left.data() + at;
    b.channels[1] = right.data() + at;
    sp.process(b, n);
  }
  return left;
}

inline double rms(const std::vector<float>& x, size_t from, size_t to) {
  double sum = 0.0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

inline double db(double ratio) { return 20.0 * std::log10(ratio); }

// Amplitude of the component at `hz` over x[from, from + count) with a Hann window (a direct
// sum, not the processor's FFT); exact for a tone on a bin of the window length.
inline double toneAmplitude(const std::vector<float>& x, size_t from, size_t count, double hz, double fs) {
  double re = 0.0, im = 0.0, wsum = 0.0;
  for (size_t i = 0; i < count; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / count);
    const double ph = 2.0 * M_PI * hz * static_cast<double>(from + i) / fs;
    re += w * x[from + i] * std::cos(ph);
    im += w * x[from + i] * std::sin(ph);
    wsum += w;
  }
  return 2.0 * std::sqrt(re * re + im * im) / wsum;
}

// Every repair active, with a prominence map around 1-3 kHz and a pause spectrum.
inline Settings everyRepair() {
  Settings block;
  block[idx::kResonanceDepth] = 6.0f;
  block[idx::kResonanceMapValid] = 1.0f;
  for (int i = 25; i < 40; ++i) block[idx::kResonanceMap + i] = 3.0f;
  block[idx::kNoiseDepth] = 9.0f;
  block[idx::kNoiseAllowed] = 1.0f;
  for (int i = 0; i < 52; ++i) block[idx::kPauseNoiseSpectrum + i] = -75.0f;
  block[idx::kNoiseFloor] = -55.0f;
  block[idx::kRoomDepth] = 6.0f;
  block[idx::kRoomTailRatio] = 0.3f;
  block[idx::kBreathDepth] = 6.0f;
  block[idx::kDeClickDepth] = 12.0f;
  block[idx::kBreathCeiling] = -25.0f;
  return block;
}

// A voice-like test signal: a harmonic tone that comes and goes over noise, with short bursts.
inline std::vector<float> busySignal(size_t frames, double fs) {
  std::vector<float> x = whiteNoise(frames, -58.0, 21);
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / fs;
    const double env = std::fmod(t, 0.8) < 0.45 ? 0.08 : 0.0;
    for (int h = 1; h <= 12; ++h) x[i] += static_cast<float>(env / h * std::sin(2.0 * M_PI * 160.0 * h * t));
    if (i % 9000 == 4000) {
      for (size_t j = 0; j < 48 && i + j < frames; ++j) {
        x[i + j] += static_cast<float>(0.05 * std::sin(M_PI * j / 48.0) * std::sin(2.0 * M_PI * 3000.0 * j / fs));
      }
    }
  }
  return x;
}

}  // namespace spectraltest
