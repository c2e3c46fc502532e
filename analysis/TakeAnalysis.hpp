#pragma once
// The analysis of one take. Only the leading fields are declared so far; the analyzer
// completes the record in place.
#include <cstdint>

namespace zd::analysis {

struct TakeAnalysis {
  bool valid = false;          // at least 20 frames counted voiced
  double sampleRate = 48000.0;
  int64_t sampleCount = 0;
  float seconds = 0.0f;
  float soundingSeconds = 0.0f;
  float voicedSeconds = 0.0f;
  float voiceLoudness = -30.0f;
  float voiceLevel = -30.0f;
  float noiseLevel = -90.0f;
  float breathLevel = -60.0f;
  float breathLevelHigh = -60.0f;
  int32_t breathEvents = 0;
};

}  // namespace zd::analysis
