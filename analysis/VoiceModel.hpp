#pragma once
// The learned voice: 112 floats with a fixed index layout (also the "model" state's content).
//   0 valid, 1 f0Median, 2 f0P5, 3 f0P10, 4 f0P90, 5 sibilanceFrequency, 6 upperLimit,
//   7 soundingSeconds, 8..59 toneCurve (dB at 50 * 2^(i/6) Hz), 60..111 voicedMask.
// A plain value record; copy it under whatever lock guards its owner.
//
// Threads: makeVoiceModel and activeLoudness are pure and reentrant.
#include <type_traits>
#include <vector>

#include "analysis/TakeAnalysis.hpp"

namespace zd::analysis {

struct VoiceModel {
  static constexpr int kSize = 112;
  static constexpr int kValid = 0;
  static constexpr int kF0Median = 1;
  static constexpr int kF0P5 = 2;
  static constexpr int kF0P10 = 3;
  static constexpr int kF0P90 = 4;
  static constexpr int kSibilanceFrequency = 5;
  static constexpr int kUpperLimit = 6;
  static constexpr int kSoundingSeconds = 7;
  static constexpr int kToneCurve = 8;
  static constexpr int kVoicedMask = 60;
  static constexpr int kCurvePoints = 52;

  float values[kSize];

  constexpr VoiceModel() noexcept : values{} {
    values[kF0Median] = 150.0f;
    values[kF0P5] = 100.0f;
    values[kF0P10] = 110.0f;
    values[kF0P90] = 220.0f;
    values[kSibilanceFrequency] = 6500.0f;
    values[kUpperLimit] = 12000.0f;
  }

  constexpr float& operator[](int i) noexcept { return values[i]; }
  constexpr const float& operator[](int i) const noexcept { return values[i]; }
  float* data() noexcept { return values; }
  const float* data() const noexcept { return values; }

  // The 52-point tone curve (dB re the take's level at 1 kHz) and its mask.
  float* toneCurve() noexcept { return values + kToneCurve; }
  const float* toneCurve() const noexcept { return values + kToneCurve; }
  float* voicedMask() noexcept { return values + kVoicedMask; }
  const float* voicedMask() const noexcept { return values + kVoicedMask; }
};

static_assert(sizeof(VoiceModel) == VoiceModel::kSize * sizeof(float));
static_assert(std::is_trivially_copyable_v<VoiceModel>);

// The model of a take analysis; the defaults when the analysis is not valid.
VoiceModel makeVoiceModel(const TakeAnalysis& analysis);

// Loudness (LUFS) of signal over the 400 ms blocks whose frames are at least
// 70 % active in the analysis's classes: the power mean of those blocks, -30
// when none is kept.
float activeLoudness(const TakeAnalysis& analysis, const std::vector<float>& signal, double sampleRate);

}  // namespace zd::analysis
