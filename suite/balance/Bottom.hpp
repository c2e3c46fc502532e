#pragma once
// zd::suite::Bottom: the low-end module (module id 18): a switchable low cut, boom and body
// bells, four cutting bells around the mud frequency, a low shelf that evens out surges of low
// end and a warmth stage of filtered low-band harmonics, blended with the input by a mix. In
// Auto mode the frequencies follow the singer's pitch, which the rack writes into `f0` before
// calling followPitch. The gains come from the module's analysis: it learns what this voice's
// low end usually does (one profile per singing register) and withholds boosts, lowers the
// shelf and cuts mud when the voice moves past its own usual range.
//
// Bottom.cpp holds the processing, BottomAnalysis.cpp the analysis, BottomFloor.cpp the floor
// tracker step. The rack owns the record and drives it from the rendering thread only; prepare
// sets everything up, and nothing after it allocates. Profiles, slots and references survive
// prepare and reset.
#include <cstdint>

#include "dsp/AudioBlock.hpp"
#include "dsp/filters/Biquad.hpp"
#include "dsp/dynamics/OnOffFade.hpp"
#include "dsp/filters/SvfBandPass.hpp"
#include "suite/balance/BottomProfile.hpp"
#include "suite/balance/BottomStage.hpp"
#include "suite/common/FloorTracker.hpp"
#include "suite/common/PendingValue.hpp"
#include "suite/common/ModuleFade.hpp"
#include "suite/ParamBlock.hpp"

namespace zd::suite {

// Suite indices of the bottom rows (bot_on .. bot_mix are idx::botOn + 0 .. 10).
namespace botIdx {
inline constexpr std::size_t autoMode = idx::botOn + 1;
inline constexpr std::size_t cut = idx::botOn + 2;
inline constexpr std::size_t boom = idx::botOn + 3;
inline constexpr std::size_t boomHz = idx::botOn + 4;
inline constexpr std::size_t body = idx::botOn + 5;
inline constexpr std::size_t mud = idx::botOn + 6;
inline constexpr std::size_t mudHz = idx::botOn + 7;
inline constexpr std::size_t even = idx::botOn + 8;
inline constexpr std::size_t warmth = idx::botOn + 9;
inline constexpr std::size_t mix = idx::botOn + 10;
inline constexpr std::size_t count = 11;
}  // namespace botIdx

struct Bottom {
  // A smoothed value and where it is heading.
  struct Glide {
    float current = 0.0f;
    float target = 0.0f;
  };

  enum StageIndex { kBoom = 0, kBody = 1, kMud1 = 2, kShelf = 6, kStages = 7 };

  // Processing.
  double sampleRate = 48000.0;
  OnOffFade fade;
  float blockSeconds = 0.0f;
  float bandPowerCoeff = 0.0f;
  float dcCoeff = 0.0f;
  float smoothCoeff = 0.0f;
  float stereoCoeff = 0.0f;
  float warmthPeakDecay = 0.0f;
  float lowCutStep = 0.0f;
  float freqCoeff = 0.0f;
  float mudDbCoeff = 0.0f;
  float mudAttack = 0.0f;
  float mudRelease = 0.0f;
  float evenAttack = 0.0f;
  float evenRelease = 0.0f;
  float gainAttack = 0.0f;
  float gainRelease = 0.0f;
  float voiceAttack = 0.0f;
  float voiceRelease = 0.0f;
  float params[botIdx::count] = {};
  bool paramsSet = false;
  bool autoMode = true;
  float cutHz = 70.0f;
  float boomHz = 120.0f;
  float mudHz = 350.0f;
  float mudDbTarget = 6.0f;
  float mudDbCurrent = 6.0f;
  float even = 0.5f;
  float warmth = 0.0f;
  float mixTarget = 1.0f;
  float f0 = 0.0f;  // Hz, the rack's pitch median; 0 while none is known
  PendingValue pitch;  // a median the rack hands over at a sample of the stream
  float mixCurrent = 0.0f;
  float warmthCurrent = 0.0f;
  Glide cutLog, boomLog, mudLog;  // ln Hz
  Glide boomDb, bodyDb;
  Glide lowCutOn;  // 0..1
  BiquadCoeffs lowCut;
  double lowCutState[4] = {};  // first state left, right, second state left, right
  float stageG[6] = {};
  float shelfG = 0.0f;
  BottomStage stages[kStages];
  bool warmthActive = false;
  float boomGain = 0.0f;
  float bodyGain = 0.0f;
  float boomDetect = 0.0f;
  float bodyDetect = 0.0f;
  float voiceRamp = 0.0f;
  float mudCut[4] = {};
  float mudApplied[4] = {};
  float evenGain = 0.0f;
  float mudSpread[7] = {1.0f, 0.858517f, 0.607994f, 0.408763f, 0.276243f, 0.190544f, 0.134315f};
  SvfBandPass warmthLowL, warmthLowR;
  SvfBandPass harmonicHighL, harmonicHighR;
  SvfBandPass harmonicLowL, harmonicLowR;
  float warmthDc[2] = {};
  float warmthPeak = 0.0f;

  // Analysis.
  SvfBandPass detHighPass, detLowPass;
  SvfBandPass lowSplit[4];
  SvfBandPass bodyBand;
  SvfBandPass mudBands[4];
  float bandPower = 0.0f;
  float lowPower = 0.0f;
  float bodyPower = 0.0f;
  float mudPower[4] = {};
  float midPower = 0.0f;
  float sidePower = 0.0f;
  bool useSide = false;
  int32_t silentSamples = 0;
  FloorTracker floor;
  int32_t sampleCounter = 0;  // samples fed since the last analyseBlock (0..15)
  int32_t referenceCounter = 0;
  float peakSlow = -200.0f;
  float peakFast = -200.0f;
  double soundSeconds = 0.0;
  float activeSeconds = 0.0f;
  bool voiced = false;
  BottomProfile profiles[2];
  int32_t homeSlot = 0;
  int32_t activeSlot = 0;
  float lowP80 = 0.0f, lowP95 = 0.0f, bodyP80 = 0.0f, bodyP95 = 0.0f;
  float mudP90[4] = {};

  void prepare(double rate) noexcept;
  void setParameters(const ParamBlock& block, bool enabled) noexcept;
  // Module id 18, in place. Fully off: returns at once (the rack's listen keeps the analysis).
  void process(AudioBlock& block, int frames) noexcept;
  // Frequency targets from the mode, the manual frequencies and `f0`.
  void followPitch() noexcept;
  // Low-cut section, stage and warmth frequencies from the current logs.
  void updateCoefficients() noexcept;
  // Stage targets and their 16-sample ramps from the current gains.
  void smoothParameters() noexcept;
  // Clears every filter and snaps the smoothed values (also the rack's reset).
  void reset() noexcept;

  // The analysis alone, sample by sample, while the module does not process (the rack's
  // listen pass); a pending pitch is taken at its sample.
  void listen(const float* left, const float* right, int frames) noexcept;
  // The analysis of one sample; the caller counts `sampleCounter` and runs analyseBlock after
  // every 16th.
  void feed(float left, float right) noexcept;
  void analyseBlock() noexcept;
  void designBands() noexcept;
  void updateDetector(float blockPower, float peak, bool silent) noexcept;
  void learnProfile(BottomProfile& profile, float lowRatio, float bodyRatio, const float mudRatios[4],
                    float weightSeconds, float boom, float mud, float forgetSeconds) noexcept;
  void updateReferences() noexcept;

 private:
  void analyseSample(float left, float right) noexcept;
  void decodeParameters() noexcept;
  void snapGlides() noexcept;
  void prepareAnalysis() noexcept;
  void clearAnalysis() noexcept;
  void chooseProfile() noexcept;
  double filterStateSum() const noexcept;
};

}  // namespace zd::suite
