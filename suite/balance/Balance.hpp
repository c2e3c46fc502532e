#pragma once
// zd::suite::Balance: the automatic 16-band tonal balance (module id 17). It measures the mid
// signal's half-octave band balance on loud, non-sibilant 20 ms frames, compares the recent
// balance with a target curve and steers 16 bells toward it slowly and within limits; the
// user's band offsets always apply. The analysis keeps running while the module is off (from
// the rack's listen pass and from process), and what it learned survives prepare and reset.
// Owned by the rack, used on the rendering thread only; prepare sets everything up, feed,
// process and the per-frame steps never allocate.
#include <cstdint>

#include "dsp/AudioBlock.hpp"
#include "dsp/filters/Biquad.hpp"
#include "dsp/dynamics/OnOffFade.hpp"
#include "dsp/filters/SvfBandPass.hpp"
#include "suite/common/ModuleFade.hpp"
#include "suite/ParamBlock.hpp"

namespace zd::suite {

// Suite indices of the balance rows (bal_on is idx::balOn).
namespace balIdx {
inline constexpr std::size_t manual = idx::balOn + 1;
inline constexpr std::size_t target = idx::balOn + 2;
inline constexpr std::size_t amount = idx::balOn + 3;
inline constexpr std::size_t speed = idx::balOn + 4;
inline constexpr std::size_t max = idx::balOn + 5;
inline constexpr std::size_t offset1 = idx::balOn + 6;  // bal_off1 .. bal_off16
}  // namespace balIdx

struct Balance {
  static constexpr int kBands = 16;

  struct Bell {
    BiquadCoeffs coeffs;
    double state[4] = {};  // first state left, right, second state left, right
  };

  double sampleRate = 48000.0;
  OnOffFade fade;
  int32_t hop = 960;
  int32_t hopCounter = 0;
  int32_t targetMode = 0;  // 0 Style, 1 Even, 2 Reference
  bool manual = false;
  bool referenceReady = false;
  float amount = 0.5f;
  float speed = 3.0f;
  float maxDb = 4.0f;
  SvfBandPass analysis[kBands];
  Bell bells[kBands];
  double totalEnergy = 0.0;
  double bandEnergy[kBands] = {};
  float shortTerm[kBands] = {};
  float longTerm[kBands] = {};
  float styleCurve[kBands] = {};      // the natural-voice curve, written by prepare
  float referenceCurve[kBands] = {};  // no writer yet
  float autoGain[kBands] = {};
  float appliedGain[kBands] = {};
  float offsets[kBands] = {};
  float targetGain[kBands] = {};
  int32_t redesignInterval = 63;
  int32_t redesignCounter = 0;
  bool moving = false;
  float peakLevel = -200.0f;  // dB; the first frame above it becomes the peak
  // dB; the quietest level over digital silence that kRoomFrames frames running have kept to.
  static constexpr int kRoomFrames = 5;
  float quietestLevel = 200.0f;
  float recentLevels[kRoomFrames] = {};
  int64_t roomRun = 0;  // frames over digital silence in a row
  bool voiceShown = false;       // a frame has stood 20 dB over the quietest
  int64_t framesAnalysed = 0;
  double analysedWeight = 0.0;  // the frames analysed, each counted by its level weight
  // The combined response of the bells at the band centres and half-way between them, per dB
  // of each bell's gain (read at a gain of maxDb): spread[p][k].
  static constexpr int kSpreadPoints = 2 * kBands - 1;
  float spread[kSpreadPoints][kBands] = {};
  float spreadDb = 0.0f;  // the maxDb the spread was read at; 0: not yet

  // Band centre k (80 Hz × 2^(k/2)) as used at this rate: at most 0.45 fs.
  double centre(int k) const noexcept;

  void prepare(double rate) noexcept;
  void setParameters(const ParamBlock& block, bool enabled) noexcept;
  // Analysis only (the rack's listen pass, and process while fully off).
  void feed(const float* left, const float* right, int frames) noexcept;
  void process(AudioBlock& block, int frames) noexcept;
  // One complete frame: its level tests, the balance followers and the correction.
  void smoothBands() noexcept;
  // One step of every bell toward its target.
  void designBells() noexcept;
  // The rack's reset: running filter states and the current frame's sums; the learned
  // balance stays.
  void reset() noexcept;

  // The share of a frame the analysis takes: 0 at or outside either level gate (-60 dB, or
  // -90 dB once the take has shown its voice over its room; 30 dB under the peak), rising to 1
  // over the 6 dB inside each.
  static float frameWeight(float levelDb, float peakDb, bool voiceShown) noexcept;

 private:
  void readParameters(const ParamBlock& block) noexcept;
  void readSpread() noexcept;
  // The automatic part's scale that keeps the bells' combined change within maxDb.
  float limitScale() const noexcept;
  void feedSample(float left, float right) noexcept;
};

}  // namespace zd::suite
