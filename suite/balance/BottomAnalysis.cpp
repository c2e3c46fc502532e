// The analysis half of zd::suite::Bottom: per-sample band powers, and every 16 samples the
// voicing decision, the profile learning and the gains the processing applies.
#include <algorithm>
#include <cmath>

#include "dsp/FastMath.hpp"
#include "suite/balance/Bottom.hpp"
#include "suite/balance/BottomCurves.hpp"
#include "suite/common/SmoothToward.hpp"
#include "suite/common/SvfOutputs.hpp"

namespace zd::suite {

namespace {

constexpr float kDetectorK = 1.4142271f;  // Q 0.7071
// 1/Q of the four sections of an eighth-order Butterworth low-pass (Q 0.51, 0.60, 0.90, 2.56);
// they give that response only as a cascade.
constexpr float kLowSplitK[4] = {1.96155357f, 1.66306341f, 1.11111116f, 0.390183f};
constexpr float kBodyK = 1.0f;
constexpr float kMudK = 0.7692308f;  // Q 1.3
// The same factors as the mud bells, so each band measures where its bell cuts; the two tables
// must change together.
constexpr float kMudCentres[4] = {0.67466f, 0.87706f, 1.14018f, 1.48223f};
// A ratio of 1.155: a home profile at 140 Hz holds up to about 162 Hz.
constexpr float kWideTolerance = 0.14440563f;   // 5/24 octave in ln units
constexpr float kNarrowTolerance = 0.1155245f;  // 1/6 octave
constexpr float kSettledTolerance = 0.028881125f;  // 1/24 octave
constexpr double kHomeSeconds = 5.0;
constexpr double kRestartSeconds = 2.0;
constexpr float kForgetSeconds = 30.0f;
// 4096 samples, about 85 ms at 48 kHz.
constexpr int32_t kReferenceBlocks = 256;
constexpr float kSilence = 1e-7f;
constexpr float kGainFloorDb = 0.0005f;

// A sample the analysis can use: non-finite and runaway samples count as 0.
float usable(float x) noexcept { return std::fabs(x) < 1e6f ? x : 0.0f; }

// The 1e-30 keeps the logarithm finite: zero power reads about -300 dB.
float powerDb(float p) noexcept { return kLog2ToPowerDb * fastLog2(p + 1e-30f); }

void follow(float& value, float target, float rising, float falling) noexcept {
  value += (target - value) * (target > value ? rising : falling);
}

}  // namespace

void Bottom::prepareAnalysis() noexcept {
  svfDesign(detHighPass, 90.0, kDetectorK, sampleRate);
  svfDesign(detLowPass, std::min(0.4 * sampleRate, 6000.0), kDetectorK, sampleRate);
}

// Forgets the level history but not the profiles or slots. With the peaks at -200 dB, the first
// sound sets them at once.
void Bottom::clearAnalysis() noexcept {
  detHighPass.clear();
  detLowPass.clear();
  for (SvfBandPass& f : lowSplit) f.clear();
  bodyBand.clear();
  for (SvfBandPass& f : mudBands) f.clear();
  bandPower = lowPower = bodyPower = 0.0f;
  for (float& p : mudPower) p = 0.0f;
  midPower = sidePower = 0.0f;
  useSide = false;
  silentSamples = 0;
  // The number of analysis blocks in a second: 3000 at 48 kHz.
  floor.reset(std::max(1, static_cast<int32_t>(std::lround(sampleRate / 16.0))));
  sampleCounter = 0;
  referenceCounter = 0;
  peakSlow = peakFast = -200.0f;
  soundSeconds = 0.0;
  activeSeconds = 0.0f;
  voiced = false;
  voiceRamp = 0.0f;
}

// Moves the detectors along with the filters they steer, so it has to run whenever
// updateCoefficients follows a change of boom or mud. With boom at 140 Hz the split lies at 203
// Hz.
void Bottom::designBands() noexcept {
  const double boom = std::exp(static_cast<double>(boomLog.current));
  const double mud = std::exp(static_cast<double>(mudLog.current));
  const double split = std::clamp(1.45 * boom, 110.0, 380.0);
  for (int i = 0; i < 4; ++i) svfDesign(lowSplit[i], split, kLowSplitK[i], sampleRate);
  svfDesign(bodyBand, std::min(2.0 * boom, 420.0), kBodyK, sampleRate);
  for (int i = 0; i < 4; ++i) svfDesign(mudBands[i], mud * kMudCentres[i], kMudK, sampleRate);
}

void Bottom::feed(float left, float right) noexcept {
  // A NaN would stay in the recursive filters and powers, so it is replaced before any of them is
  // updated.
  const float l = usable(left);
  const float r = usable(right);
  if (std::fabs(l) < kSilence && std::fabs(r) < kSilence) {
    ++silentSamples;
  } else {
    silentSamples = 0;
  }
  const float m = (l + r) / 2.0f;
  const float s = (l - r) / 2.0f;
  midPower += (m * m - midPower) * stereoCoeff;
  sidePower += (s * s - sidePower) * stereoCoeff;
  // Opposite channels cancel in the mid: left 0.1, right -0.1 gives m = 0, s = 0.1. Side takes
  // over above four times the mid power and yields only when mid is the stronger, so similar
  // powers do not cause flicker.
  if (!useSide && sidePower > 4.0f * midPower + 1e-20f) {
    useSide = true;
  } else if (useSide && midPower > sidePower) {
    useSide = false;
  }
  const float a = useSide ? s : m;
  const float h = svfHighPass(detHighPass, a);
  const float v = svfLowPass(detLowPass, h);
  float w = v;
  for (SvfBandPass& f : lowSplit) w = svfLowPass(f, w);
  const float body = bodyBand.step(a);
  bandPower += (v * v - bandPower) * bandPowerCoeff;
  lowPower += (w * w - lowPower) * bandPowerCoeff;
  bodyPower += (body * body - bodyPower) * bandPowerCoeff;
  for (int i = 0; i < 4; ++i) {
    const float b = mudBands[i].step(a);
    mudPower[i] += (b * b - mudPower[i]) * bandPowerCoeff;
  }
}

// Picks the profile from the target frequencies, before the filters arrive. Leaving home takes
// more than 5/24 octave but returning needs 1/6 octave or less, so a pitch near the border does
// not toggle: from 140 Hz it leaves above about 162 Hz and returns below about 157 Hz.
void Bottom::chooseProfile() noexcept {
  const int32_t h = homeSlot;
  const int32_t o = 1 - h;
  const bool atHome = activeSlot == h;
  const float t = atHome ? kWideTolerance : kNarrowTolerance;
  const float tBack = atHome ? kNarrowTolerance : kWideTolerance;
  auto within = [&](const BottomProfile& p, float tol) {
    return std::fabs(p.boomLog - boomLog.target) <= tol && std::fabs(p.mudLog - mudLog.target) <= tol;
  };
  int32_t c = h;
  BottomProfile& home = profiles[h];
  BottomProfile& other = profiles[o];
  if (home.valid && !within(home, t)) {
    if (other.seconds > 0.0 && within(other, tBack)) {
      // The other register is already known here. Otherwise a home with under 2 s learned is
      // started over, and a longer one is kept while the other slot is cleared for the new
      // register.
      c = o;
    } else if (home.seconds < kRestartSeconds) {
      home.clear();
      c = h;
    } else {
      other.clear();
      c = o;
    }
    // A visited register becomes home once it holds 5 s of learning; a slot just cleared does not
    // qualify.
    if (c == o && other.seconds >= kHomeSeconds) homeSlot = o;
  }
  if (c != activeSlot) {
    activeSlot = c;
    // The percentiles belong to the old profile, so they are read again without waiting for the
    // counter.
    updateReferences();
  }
}

void Bottom::analyseBlock() noexcept {
  // Glides; the filters follow only while a frequency moves.
  const bool logsMoving =
      cutLog.current != cutLog.target || boomLog.current != boomLog.target || mudLog.current != mudLog.target;
  smoothToward(cutLog.current, cutLog.target, freqCoeff, 1e-4f);
  smoothToward(boomLog.current, boomLog.target, freqCoeff, 1e-4f);
  smoothToward(mudLog.current, mudLog.target, freqCoeff, 1e-4f);
  smoothToward(boomDb.current, boomDb.target, freqCoeff, 1e-3f);
  smoothToward(bodyDb.current, bodyDb.target, freqCoeff, 1e-3f);
  smoothToward(mudDbCurrent, mudDbTarget, mudDbCoeff, 1e-3f);
  // Tested from before the glide step: the step that lands on the target still needs its redesign.
  if (logsMoving) {
    updateCoefficients();
    designBands();
  }

  // Which register the voice is in, and whether the frequencies have arrived.
  chooseProfile();
  // While the filters are still moving, the bands measure the wrong place, so nothing is learned
  // and confidence is 0.
  const bool settled = std::fabs(boomLog.current - boomLog.target) <= kSettledTolerance &&
                       std::fabs(mudLog.current - mudLog.target) <= kSettledTolerance;

  // Level, peaks and the floor tracker.
  const float level = powerDb(bandPower);
  // At least 16 quiet samples in a row, so the whole block was silent.
  const bool silent = silentSamples >= 16;
  if (!silent) {
    // The slow peak falls 0.5 dB per second and the fast one 10; both hold during silence.
    peakSlow = level > peakSlow ? level : peakSlow - 0.5f * blockSeconds;
    peakFast = std::max(peakFast - 10.0f * blockSeconds, level);
    soundSeconds += blockSeconds;
    activeSeconds += blockSeconds;
  } else {
    activeSeconds = 0.0f;
  }
  updateDetector(bandPower, peakSlow, silent);

  // The floor under the voice.
  bool recent = activeSeconds < 6.0f;
  if (floor.floorDropped) {
    floor.floorDropped = false;
    activeSeconds = 0.0f;
    recent = true;
  }
  const float peak = recent ? peakSlow : peakFast;
  const float fa = floor.longMin();
  const float fb = floor.recentLow();
  // The recent low replaces the long minimum when it is higher, at least 20 dB under the peak and
  // steady within 4 dB. With a long minimum of -70, recent levels of -55 to -52 and a peak of -20,
  // the floor is -55. Values from 999 up count as no floor.
  float noiseFloor = fa;
  if (fb < 999.0f && fb > fa && fb <= peak - 20.0f && floor.recentHigh() - fb <= 4.0f) noiseFloor = fb;
  const bool floorValid = noiseFloor < 999.0f && (noiseFloor <= peakSlow - 20.0f || soundSeconds >= 3.0);

  // Voicing.
  const float margin = voiced ? 4.0f : 8.0f;  // easier to stay voiced than to start
  // With a floor of -55 dB, voicing starts above -47 dB and holds above -51 dB. Until a floor is
  // valid, only the absolute and peak tests decide.
  voiced = !silent && level > -70.0f && level > peakSlow - 30.0f && (!floorValid || level > noiseFloor + margin);

  // The bands against the rest of the voice band.
  const float x = bandPower;
  // Band power over the remainder, independent of level: a fifth of x gives -6 dB, half gives 0.
  // Body and mud bypass the detector's band limits, so x - p can go negative; the 5 % minimum
  // keeps the logarithm valid and gives 13 dB at p = x.
  auto rel = [&](float p) {
    return kLog2ToPowerDb * (fastLog2(p + 1e-30f) - fastLog2(std::max(0.05f * x, x - p) + 1e-30f));
  };
  const float lowRel = rel(lowPower);
  const float bodyRel = rel(bodyPower);
  float mudRel[4];
  for (int i = 0; i < 4; ++i) mudRel[i] = rel(mudPower[i]);
  const bool lowPresent = voiced && powerDb(lowPower) > level - 25.0f;

  // Learning and the references.
  if (floorValid && settled && lowPresent) {
    learnProfile(profiles[activeSlot], lowRel, bodyRel, mudRel, blockSeconds, boomLog.target, mudLog.target,
                 kForgetSeconds);
  }
  if (++referenceCounter >= kReferenceBlocks) {
    referenceCounter = 0;
    updateReferences();
  }

  // Confidence (none until 0.5 s of this register is learned, full from 2 s) and the targets.
  const float confidence =
      settled ? std::clamp(static_cast<float>(profiles[activeSlot].seconds) * (2.0f / 3.0f) - 1.0f / 3.0f, 0.0f, 1.0f)
              : 0.0f;
  float boomTarget = 0.0f, bodyTarget = 0.0f, evenTarget = 0.0f;
  if (lowPresent) {
    const float e = even * confidence;
    // 0 at the usual 80th percentile, 1 at the 95th, over at least 1 dB. Halfway, with even 0.5
    // and full confidence, the smooth step gives 0.5 and boomTarget 0.25, so a quarter of Boom is
    // withheld.
    const float d0 = std::clamp((lowRel - lowP80) / std::max(lowP95 - lowP80, 1.0f), 0.0f, 1.0f);
    const float d1 = std::clamp((bodyRel - bodyP80) / std::max(bodyP95 - bodyP80, 1.0f), 0.0f, 1.0f);
    boomTarget = e * d0 * d0 * (3.0f - 2.0f * d0);
    bodyTarget = e * d1 * d1 * (3.0f - 2.0f * d1);
    evenTarget = -std::min(0.85f * lowEndKnee(lowRel - lowP95 - 1.0f), 12.0f) * e;
  }

  // Voice ramp and the withheld shares of Boom and Body.
  follow(voiceRamp, voiced ? 1.0f : 0.0f, voiceAttack, voiceRelease);
  follow(boomDetect, boomTarget, gainAttack, gainRelease);
  follow(bodyDetect, bodyTarget, gainAttack, gainRelease);

  // Mud cuts.
  for (int i = 0; i < 4; ++i) {
    if (!lowPresent) {
      mudCut[i] -= mudCut[i] * mudRelease;
    } else {
      const float t = std::min(lowEndKnee(mudRel[i] - mudP90[i] - 2.0f), mudDbCurrent) * confidence;
      follow(mudCut[i], t, mudAttack, mudRelease);
    }
    // An exponential release does not reach zero by itself; an exact 0 lets smoothParameters take
    // its flat path.
    if (mudCut[i] < kGainFloorDb) mudCut[i] = 0.0f;
  }

  // The four mud bells overlap: hold their combined cut to the Mud Control amount.
  limitMudSpread(mudCut, mudDbCurrent, mudSpread, mudApplied);

  // The even shelf and the gains the stages apply.
  follow(evenGain, evenTarget, evenRelease, evenAttack);  // cuts deepen fast, recover slowly
  if (evenGain > -kGainFloorDb) evenGain = 0.0f;
  // voiceRamp fades the boosts out between phrases, so they do not lift the room sound.
  boomGain = boomDb.current * (1.0f - boomDetect) * voiceRamp;
  bodyGain = bodyDb.current * (1.0f - bodyDetect) * voiceRamp;
  if (std::fabs(boomGain) < kGainFloorDb) boomGain = 0.0f;
  if (std::fabs(bodyGain) < kGainFloorDb) bodyGain = 0.0f;
  warmthActive = voiceRamp > kGainFloorDb;

  // Comes last because it reads all the gains set above.
  smoothParameters();
}

void Bottom::learnProfile(BottomProfile& profile, float lowRatio, float bodyRatio, const float mudRatios[4],
                          float weightSeconds, float boom, float mud, float forgetSeconds) noexcept {
  // This order fixes the histogram numbers that updateReferences reads: 0 low, 1 body, 2 to 5 mud.
  const float values[BottomProfile::kHistograms] = {lowRatio,     bodyRatio,    mudRatios[0],
                                                    mudRatios[1], mudRatios[2], mudRatios[3]};
  profile.learn(values, weightSeconds, boom, mud, forgetSeconds);
}

void Bottom::updateReferences() noexcept {
  const BottomProfile& p = profiles[activeSlot];
  lowP80 = p.percentile(0, 0.8f);
  lowP95 = p.percentile(0, 0.95f);
  bodyP80 = p.percentile(1, 0.8f);
  bodyP95 = p.percentile(1, 0.95f);
  for (int i = 0; i < 4; ++i) mudP90[i] = p.percentile(2 + i, 0.9f);
}

}  // namespace zd::suite
