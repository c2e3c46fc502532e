#pragma once
// zd::suite::Comp: the rack's stereo-linked feed-forward compressor, keyed by the filtered mid of
// its input, with the character models of kCompModels, a soft knee and range limit, a two-stage
// release with a programme-dependent auto release, a colour stage, a dry/wet mix and an automatic
// make-up. The make-up is predicted from a level histogram of the key pushed through the static
// curve, and a learner corrects the prediction by comparing the K-weighted loudness before and
// after the gain. The key analysis also runs while the compressor is off (its own process and
// the rack's listen pass), so the make-up is ready when it is switched on.
//
// A plain value inside the rack, on the rack's thread. Nothing allocates; the per-sample path
// uses the fast log2 and 2^x only, and the exact powers run about once a second.
#include <cstdint>

#include "dsp/AudioBlock.hpp"
#include "dsp/filters/BiquadSection.hpp"
#include "dsp/dynamics/OnOffFade.hpp"
#include "dsp/loudness/KWeighting.hpp"
#include "suite/comp/CompCurve.hpp"
#include "suite/common/ModuleFade.hpp"
#include "suite/common/PendingValue.hpp"
#include "suite/ParamBlock.hpp"

namespace zd::suite {

struct Comp {
  static constexpr int kHistogramBins = 100;
  static constexpr int kUpdateInterval = 16;  // samples between the bookkeeping updates
  // The make-up learner: qualifying audio before it corrects the prediction, before it is
  // mature, and the time constant its scale follows with.
  static constexpr double kLearnStartSeconds = 1.0;
  static constexpr double kLearnMatureSeconds = 4.0;
  static constexpr double kLearnFollowSeconds = 1.0;
  // The automatic make-up heard follows the prediction by at most this many dB per second of
  // voice: a take's first prediction (after a second of voice, often well off) and every later
  // one are approached, not jumped to.
  static constexpr float kMakeupMoveDbPerSecond = 2.5f;

  float keyLevel = -120.0f;       // dB: the 10 ms key power + 3.0103
  double sampleRate = 48000.0;
  OnOffFade fade;
  int32_t model = 0;
  int32_t detectorMode = 0;       // 0 model, 1 peak, 2 RMS
  int32_t updateCounter = 0;
  float keyLevelShift = 0.0f;     // dB, the mic EQ's level change at the key, set by the rack
  PendingValue levelShift;        // a new keyLevelShift the rack hands over at a sample of the stream
  float histogramClock = 0.0f;    // s since the last decay
  bool rmsDetector = false;
  bool presenceOn = false;
  bool autoMakeupOn = true;
  CompCurve curve;
  float threshold = -20.0f;
  float range = 40.0f;
  float release = 120.0f;         // ms, comp_rel as set
  float makeup = 0.0f;
  float autoMakeupDb = 0.0f;       // the prediction
  float autoMakeupHeard = 0.0f;    // what the gain applies of it
  float predictedReduction = 0.0f;
  float learnedScale = 0.0f;      // 0: nothing learnt yet
  float scaleAnchor = 0.0f;
  float settingsSignature = -1.0f;
  float inPowerSum = 0.0f;        // K-weighted power since the last update
  float outPowerSum = 0.0f;
  double meanInPower = 0.0;
  double meanOutPower = 0.0;
  int64_t learnCount = 0;
  float attackCoeff = 0.0f;
  float releaseCoeff = 0.0f;
  float slowAttackCoeff = 0.0f;
  float slowReleaseCoeff = 0.0f;
  float autoRelease = 0.0f;
  float rmsCoeff = 1.0f;
  float keyPowerCoeff = 0.0f;     // 10 ms
  float smoothCoeff = 0.0f;       // the mix, colour and make-up glides
  float dcCoeff = 0.0f;           // 8 ms
  float rmsPower = 0.0f;
  float keyPower = 0.0f;
  float peakHold = 0.0f;          // dB of reduction
  float smoothed = 0.0f;
  float slowFollower = 0.0f;
  float gainReduction = 0.0f;
  float colourEven = 0.0f;
  float colourOdd = 0.0f;
  float colourDc[2] = {};
  float keyLowCutHz = -1.0f;      // what the key filters were designed for
  float keyPresenceDb = -1.0f;
  float histogramPeak = -200.0f;  // dB, slow peak of keyLevel
  float mixNow = 1.0f;
  float mixTarget = 1.0f;
  float makeupNow = 0.0f;         // dB, manual plus automatic
  float makeupTarget = 0.0f;
  float colourNow = 0.0f;
  float colourTarget = 0.0f;
  BiquadSection keyHighPass;
  BiquadSection keyPresence;
  BiquadSection colourLowPass[2];
  KWeighting kWeightIn;  // the loudness weighting of the mid before the gain
  KWeighting kWeightOut;  // and of the output's mid
  float histogram[kHistogramBins] = {};  // s of key level per 1 dB bin
  float histogramTotal = 0.0f;

  void prepare(double rate) noexcept;
  void setParameters(const ParamBlock& block, bool enabled) noexcept;
  void process(AudioBlock& block, int frames) noexcept;
  // Key analysis only: the key filters, the key power and the histogram.
  void feedKey(const float* left, const float* right, int frames) noexcept;
  void updateHistogram() noexcept;
  void autoMakeup() noexcept;
  // A new level change at the key: the automatic make-up is recomputed when it differs.
  void shiftKeyLevel(float change) noexcept;
  void learnMakeupScale() noexcept;
  // The running state (filters, detector, power sums); the rack's reset and a switch-on.
  void reset() noexcept;

 private:
  float keySample(float left, float right) noexcept;
  float scaleBeforeLearning() const noexcept { return rmsDetector ? 1.07f : 1.14f; }
};

}  // namespace zd::suite
