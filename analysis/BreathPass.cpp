/*
 * Picks noise-like, quiet frames out of the unvoiced ones, then works on them as runs. The first
 * two passes settle the frame classes and the breath levels. The last pass reads those settled
 * classes to count events and mark their frames, so it has to come after the reverts. Both input
 * vectors are indexed by class frame without a check and must be at least that long.
 */
#include "analysis/BreathPass.hpp"

#include <algorithm>

#include "analysis/AnalyzerHelpers.hpp"

namespace zd::analysis {
namespace {

constexpr std::uint8_t kVoiced = classByte(FrameClass::Voiced);
constexpr std::uint8_t kBreath = classByte(FrameClass::Breath);
constexpr std::uint8_t kUnvoiced = classByte(FrameClass::Unvoiced);

}  // namespace

void findBreaths(TakeAnalysis& a, const std::vector<float>& flatness, const std::vector<float>& rms) {
  std::vector<std::uint8_t>& cls = a.frameClasses;
  const std::size_t frames = cls.size();
  for (std::size_t i = 0; i < frames; ++i) {
    if (cls[i] == kUnvoiced && flatness[i] > 0.2f && rms[i] < a.voiceLevel - 9.0f) cls[i] = kBreath;
  }
  std::vector<float> breathList;
  for (std::size_t i = 0; i < frames;) {
    if (cls[i] != kBreath) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < frames && cls[j] == kBreath) ++j;
    const std::size_t run = j - i;
    const bool afterVoice = i > 0 && cls[i - 1] == kVoiced;
    const bool beforeVoice = j < frames && cls[j] == kVoiced;
    // A run of one to three frames straight after voice, or a single frame straight before it,
    // goes back to Unvoiced and stays out of the levels.
    if ((run < 4 && afterVoice) || (run < 2 && beforeVoice)) {
      for (std::size_t k = i; k < j; ++k) cls[k] = kUnvoiced;
    } else {
      for (std::size_t k = i; k < j; ++k) breathList.push_back(rms[k]);
    }
    i = j;
  }
  // Under three frames a percentile says little, so both levels fall back to 30 dB below the
  // voice.
  if (breathList.size() >= 3) {
    a.breathLevel = percentileTruncated(breathList, 0.5);
    a.breathLevelHigh = percentileTruncated(breathList, 0.8);
  } else {
    a.breathLevel = a.voiceLevel - 30.0f;
    a.breathLevelHigh = a.breathLevel;
  }

  a.breathFrames.assign(frames, 0);
  a.breathEvents = 0;
  for (std::size_t i = 0; i < frames;) {
    if (cls[i] != kBreath) {
      ++i;
      continue;
    }
    // The span takes in single gap frames that lead into more breath.
    std::size_t j = i;
    // Breath, Unvoiced, Breath is one span of three; two gap frames in a row, or one Voiced frame,
    // end it.
    while (j < frames) {
      if (cls[j] == kBreath) {
        ++j;
      } else if (cls[j] != kVoiced && j + 1 < frames && cls[j + 1] == kBreath) {
        ++j;
      } else {
        break;
      }
    }
    const std::size_t span = j - i;
    if (span >= 2 && span <= 20) {
      float lo = 1e30f;
      float hi = -1e30f;
      for (std::size_t k = i; k < j; ++k) {
        if (cls[k] != kBreath) continue;
        lo = std::min(lo, rms[k]);
        hi = std::max(hi, rms[k]);
      }
      // Needs a 5 dB swing among the breath frames alone: level noise keeps its Breath class but
      // is neither counted nor marked.
      if (hi - lo >= 5.0f) {
        ++a.breathEvents;
        for (std::size_t k = i; k < j; ++k) {
          if (cls[k] == kBreath) a.breathFrames[k] = 1;
        }
      }
    }
    i = j;
  }
}

}  // namespace zd::analysis
