/*
 * Runs the low-end chain in place on stereo audio and turns parameters and pitch into the
 * coefficients it needs. Each sample first goes dry through the analysis, which renews the gains
 * every 16 samples; the signal then passes the low cut, the seven stages in series and the warmth
 * branch, and is blended with the input. Frequencies travel as logarithms: followPitch sets the
 * targets, the analysis glides the current values and updateCoefficients reads them. Coefficients
 * must exist before reset, which derives the stage settings from them.
 */
#include "suite/balance/Bottom.hpp"

#include <algorithm>
#include <cmath>

#include "dsp/FastMath.hpp"
#include "suite/common/FastRsqrt.hpp"
#include "suite/common/SmoothToward.hpp"
#include "suite/common/SvfOutputs.hpp"

namespace zd::suite {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kWarmthK = 1.6666666f;      // Q 0.6
constexpr float kHarmonicHighK = 2.0f;      // Q 0.5
// 1/Q in stage order: boom, body, four mud bells, shelf. 1.1111 is Q 0.9, 0.6667 is Q 1.5.
constexpr float kStageInvQ[Bottom::kStages] = {1.1111112f, 1.0f, 0.6666667f, 0.6666667f,
                                               0.6666667f, 0.6666667f, 1.4285715f};
// Factors on the mud frequency, 1.3 apart and centred on 1: 350 Hz gives about 236, 307, 399 and
// 519 Hz.
constexpr float kMudCentres[4] = {0.67466f, 0.87706f, 1.14018f, 1.48223f};
constexpr float kLowCutOnHz = 20.5f;
constexpr float kGainFloor = 0.0005f;
constexpr double kRunaway = 1e15;

// Coefficient of a per-sample follower; the rate is the inverse time constant, so 125 means 8 ms.
float perSecond(double rateHz, double fs) noexcept { return static_cast<float>(1.0 - std::exp(-rateHz / fs)); }
// The same for followers stepped once per 16 samples: 4 ms at 48 kHz gives about 0.08.
float perBlock(double tauSeconds, double fs) noexcept {
  return static_cast<float>(1.0 - std::exp(-16.0 / (tauSeconds * fs)));
}
float floorSmall(float db) noexcept { return std::fabs(db) < kGainFloor ? 0.0f : db; }

}  // namespace

void Bottom::prepare(double rate) noexcept {
  sampleRate = rate;
  const double fs = rate;
  fade.step = fadeStep(kFadeStep15ms, fs);
  blockSeconds = static_cast<float>(16.0 / fs);
  bandPowerCoeff = perSecond(125.0, fs);
  dcCoeff = perSecond(62.83, fs);
  smoothCoeff = perSecond(50.0, fs);
  stereoCoeff = perSecond(3.33, fs);
  warmthPeakDecay = static_cast<float>(std::exp(-12.5 / fs));
  // A linear step: the full low-cut fade lasts 1 / 33.33 s, or 30 ms.
  lowCutStep = static_cast<float>(33.33 / fs);
  freqCoeff = perBlock(0.120, fs);
  mudDbCoeff = perBlock(0.040, fs);
  mudAttack = perBlock(0.004, fs);
  mudRelease = perBlock(0.120, fs);
  evenAttack = perBlock(0.004, fs);
  evenRelease = perBlock(0.080, fs);
  gainAttack = perBlock(0.006, fs);
  gainRelease = perBlock(0.060, fs);
  voiceAttack = perBlock(0.005, fs);
  voiceRelease = perBlock(0.120, fs);
  const double harmonicLowHz = std::min(0.4 * fs, 2500.0);
  svfDesign(harmonicLowL, harmonicLowHz, kWarmthK, fs);
  svfDesign(harmonicLowR, harmonicLowHz, kWarmthK, fs);
  prepareAnalysis();

  if (!paramsSet) {
    const ParamBlock defaults = ParamBlock::defaults();
    for (std::size_t i = 0; i < botIdx::count; ++i) params[i] = defaults[idx::botOn + i];
  }
  decodeParameters();
  paramsSet = true;
  fade.target = 0.0f;
  pitch.clear();
  followPitch();

  // The order matters: clearAnalysis drops `voiced`, which reset reads; the snapped logs feed both
  // design calls; reset then builds the stages from the new coefficients.
  clearAnalysis();
  snapGlides();
  updateCoefficients();
  designBands();
  reset();
}

// The botIdx constants are suite-wide while params starts at bot_on, hence the subtraction. Boom,
// Body and the mud amount only get targets here; analyseBlock glides them.
void Bottom::decodeParameters() noexcept {
  autoMode = params[botIdx::autoMode - idx::botOn] > 0.5f;
  cutHz = params[botIdx::cut - idx::botOn];
  boomHz = params[botIdx::boomHz - idx::botOn];
  mudHz = params[botIdx::mudHz - idx::botOn];
  boomDb.target = params[botIdx::boom - idx::botOn];
  bodyDb.target = params[botIdx::body - idx::botOn];
  mudDbTarget = params[botIdx::mud - idx::botOn];
  even = params[botIdx::even - idx::botOn] / 100.0f;
  warmth = params[botIdx::warmth - idx::botOn] * 0.0276f;
  mixTarget = params[botIdx::mix - idx::botOn] / 100.0f;
}

void Bottom::snapGlides() noexcept {
  for (Glide* g : {&cutLog, &boomLog, &mudLog, &boomDb, &bodyDb}) g->current = g->target;
  mudDbCurrent = mudDbTarget;
}

void Bottom::setParameters(const ParamBlock& block, bool enabled) noexcept {
  for (std::size_t i = 0; i < botIdx::count; ++i) params[i] = block[idx::botOn + i];
  paramsSet = true;
  const bool wasOff = fade.fullyOff();
  fade.target = enabled ? 1.0f : 0.0f;
  decodeParameters();
  followPitch();
  // process returns early while fully off, so the filters still hold old audio. Snapping and
  // resetting starts the module at its settings instead of sweeping there.
  if (enabled && wasOff) {
    snapGlides();
    updateCoefficients();
    designBands();
    reset();
  }
}

// Auto derives all three frequencies from the pitch, taking 140 Hz until one is known. At 140 Hz
// the cut is 84 Hz, boom 140 Hz and mud 230 * 1.482 = 341 Hz; that factor puts the lowest mud
// bell, at 0.67466 of the mud frequency, back on 230 Hz.
void Bottom::followPitch() noexcept {
  float cut = cutHz, boom = boomHz, mud = mudHz;
  if (autoMode) {
    const float f = f0 > 0.0f ? f0 : 140.0f;
    cut = std::clamp(0.6f * f, 40.0f, 120.0f);
    boom = f < 80.0f ? 80.0f : std::min(f, 260.0f);
    const float q = std::clamp(f < 80.0f ? 128.0f : 1.6f * std::min(f, 260.0f), 230.0f, 330.0f);
    mud = std::max(1.4f * f, q) * 1.482228f;
  }
  // The constants are ln 50 and ln 150, the lower limits.
  boomLog.target = boom < 50.0f ? 3.912023f : std::log(std::min(boom, 400.0f));
  mudLog.target = mud < 150.0f ? 5.0106354f : std::log(std::min(mud, 1000.0f));
  const bool on = cut > kLowCutOnHz;
  lowCutOn.target = on ? 1.0f : 0.0f;
  if (on) {
    cutLog.target = std::log(std::min(cut, 300.0f));
    // With the cut fully faded out, a frequency jump is inaudible. The coefficients are renewed
    // here because analyseBlock redesigns only while a log differs from its target.
    if (lowCutOn.current <= 0.0f && cutLog.current != cutLog.target) {
      cutLog.current = cutLog.target;
      updateCoefficients();
    }
  }
}

void Bottom::updateCoefficients() noexcept {
  const double fs = sampleRate;
  const double boom = std::exp(static_cast<double>(boomLog.current));
  const double cut = std::exp(static_cast<double>(cutLog.current));
  const double mud = std::exp(static_cast<double>(mudLog.current));

  // A second-order high-pass with Q 0.75 (alpha is sin(w) / 2Q), held below half the sample rate.
  const double f = std::min(std::max(cut, 20.0), 0.4995 * fs);
  const double w = 2.0 * kPi * f / fs;
  const double alpha = (2.0 / 3.0) * std::sin(w);
  const double n = 1.0 / (1.0 + alpha);
  const double cw = std::cos(w);
  lowCut.b0 = 0.5 * (1.0 + cw) * n;
  lowCut.b1 = -(1.0 + cw) * n;
  lowCut.b2 = lowCut.b0;
  lowCut.a1 = -2.0 * cw * n;
  lowCut.a2 = (1.0 - alpha) * n;

  stageG[0] = static_cast<float>(prewarp(boom, fs));
  // Body sits an octave above Boom, up to 420 Hz: 140 gives 280, 260 gives 420.
  stageG[1] = static_cast<float>(prewarp(std::min(2.0 * boom, 420.0), fs));
  for (int i = 0; i < 4; ++i) stageG[2 + i] = static_cast<float>(prewarp(mud * kMudCentres[i], fs));
  const double shelfHz = std::clamp(1.7 * boom, 150.0, 420.0);
  shelfG = static_cast<float>(prewarp(shelfHz, fs));
  svfDesign(warmthLowL, shelfHz, kWarmthK, fs);
  svfDesign(warmthLowR, shelfHz, kWarmthK, fs);
  svfDesign(harmonicHighL, 1.6 * boom, kHarmonicHighK, fs);
  svfDesign(harmonicHighR, 1.6 * boom, kHarmonicHighK, fs);
}

void Bottom::smoothParameters() noexcept {
  // Mud cuts are stored as positive dB and so are negated; evenGain is already negative or 0.
  const float gains[kStages] = {boomGain,       bodyGain,       -mudApplied[0], -mudApplied[1],
                                -mudApplied[2], -mudApplied[3], evenGain};
  for (int s = 0; s < kStages; ++s) {
    const float invQ = kStageInvQ[s];
    const float g = s == kShelf ? shelfG : stageG[s];
    const float gain = gains[s];
    float next[4] = {g, invQ, 0.0f, 0.0f};
    if (gain != 0.0f) {
      // a is 10^(gain / 40), the square root of the linear gain: +6 dB gives a = 1.413 and a * a =
      // 1.995. A gain of 0 skips this and leaves both mix terms at 0.
      const float a = fastPow2(0.0830482f * gain);
      if (s == kShelf) {
        next[0] = g * rsqrtNewton(a);
        next[2] = invQ * a - invQ;
        next[3] = a * a - 1.0f;
      } else {
        next[1] = invQ / a;
        next[2] = (a * a - 1.0f) * next[1];
      }
    }
    stages[s].retarget(next);
  }
}

// Restarts the processing only; analysis filters, powers and profiles stay. voiceRamp starts from
// the last voicing decision, so a reset in mid-phrase brings Boom and Body straight back.
void Bottom::reset() noexcept {
  for (double& s : lowCutState) s = 0.0;
  for (BottomStage& st : stages) st.clear();
  for (SvfBandPass* f : {&warmthLowL, &warmthLowR, &harmonicHighL, &harmonicHighR, &harmonicLowL, &harmonicLowR}) {
    f->clear();
  }
  warmthDc[0] = warmthDc[1] = 0.0f;
  warmthPeak = 0.0f;
  boomDetect = bodyDetect = 0.0f;
  for (int i = 0; i < 4; ++i) mudCut[i] = mudApplied[i] = 0.0f;
  evenGain = 0.0f;
  voiceRamp = voiced ? 1.0f : 0.0f;
  mixCurrent = mixTarget;
  warmthCurrent = warmth;
  mudDbCurrent = mudDbTarget;
  lowCutOn.current = lowCutOn.target;
  boomGain = floorSmall(boomDb.current * voiceRamp);
  bodyGain = floorSmall(bodyDb.current * voiceRamp);
  smoothParameters();
  for (BottomStage& st : stages) st.snap();
}

// One sum stands for all the processing states: a NaN in any of them carries through, so process
// needs a single test per call.
double Bottom::filterStateSum() const noexcept {
  double sum = 0.0;
  for (double s : lowCutState) sum += s;
  for (const BottomStage& st : stages) {
    for (float s : st.state) sum += s;
  }
  for (const SvfBandPass* f : {&warmthLowL, &warmthLowR, &harmonicHighL, &harmonicHighR, &harmonicLowL, &harmonicLowR}) {
    sum += f->ic1eq;
    sum += f->ic2eq;
  }
  sum += warmthDc[0];
  sum += warmthDc[1];
  sum += warmthPeak;
  return sum;
}

// Shared by listen and process, so the analysis advances alike whether the module is on or off.
// sampleCounter outlives the call, so the 16-sample blocks do not depend on the caller's frame
// count.
void Bottom::analyseSample(float left, float right) noexcept {
  if (pitch.arrives()) {
    f0 = pitch.value;
    followPitch();
  }
  feed(left, right);
  if (++sampleCounter >= 16) {
    sampleCounter = 0;
    analyseBlock();
  }
}

void Bottom::listen(const float* left, const float* right, int frames) noexcept {
  for (int i = 0; i < frames; ++i) analyseSample(left[i], right[i]);
}

void Bottom::process(AudioBlock& block, int frames) noexcept {
  if (fade.fullyOff()) return;
  float* left = block.channels[0];
  float* right = block.channels[1];
  const OnOffFade::Ramp ramp = fade.advance(frames);
  SvfBandPass* warmthLow[2] = {&warmthLowL, &warmthLowR};
  SvfBandPass* harmonicHigh[2] = {&harmonicHighL, &harmonicHighR};
  SvfBandPass* harmonicLow[2] = {&harmonicLowL, &harmonicLowR};
  for (int i = 0; i < frames; ++i) {
    const float in[2] = {left[i], right[i]};
    // The analysis hears the dry input, so the module's own gains cannot feed back into its
    // decisions. It runs before the stages advance, so new gains start on this very sample.
    analyseSample(in[0], in[1]);
    if (lowCutOn.current != lowCutOn.target) {
      if (lowCutOn.current < lowCutOn.target) {
        lowCutOn.current = std::min(lowCutOn.current + lowCutStep, lowCutOn.target);
      } else {
        lowCutOn.current = std::max(lowCutOn.current - lowCutStep, lowCutOn.target);
      }
      // Cleared once faded out, so the next fade-in does not begin with old audio.
      if (lowCutOn.current <= 0.0f) {
        for (double& s : lowCutState) s = 0.0;
      }
    }
    smoothToward(mixCurrent, mixTarget, smoothCoeff, 1e-6f);
    smoothToward(warmthCurrent, warmth, smoothCoeff, 1e-6f);
    for (BottomStage& st : stages) st.advance();

    float y[2];
    for (int c = 0; c < 2; ++c) {
      float x = in[c];
      if (lowCutOn.current > 0.0f) {
        // Kept in double: a cut near 20 Hz puts the poles close to 1, where float rounding
        // matters.
        const double xd = x;
        const double h = lowCut.b0 * xd + lowCutState[c];
        lowCutState[c] = lowCut.b1 * xd - lowCut.a1 * h + lowCutState[2 + c];
        lowCutState[2 + c] = lowCut.b2 * xd - lowCut.a2 * h;
        x = in[c] + (static_cast<float>(h) - in[c]) * lowCutOn.current;
      }
      for (BottomStage& st : stages) x = st.run(x, c);
      y[c] = x;
    }

    if (warmthCurrent > 0.0f && warmthActive) {
      float d[2];
      for (int c = 0; c < 2; ++c) {
        const float l = svfLowPass(*warmthLow[c], y[c]);
        warmthDc[c] += (l - warmthDc[c]) * dcCoeff;
        d[c] = l - warmthDc[c];
      }
      // One peak for both channels keeps their balance. It rises at once, so neither scaled
      // channel exceeds 0.85; the 0.002 minimum limits the scale to 425.
      const float peak = std::max(std::fabs(d[0]), std::fabs(d[1]));
      warmthPeak = peak > warmthPeak ? peak : warmthPeak * warmthPeakDecay;
      const float norm = 0.85f / std::max(warmthPeak, 0.002f);
      // Dividing by norm undoes the scaling, so the harmonics follow the voice's level.
      const float share = warmthCurrent * voiceRamp / norm;
      for (int c = 0; c < 2; ++c) {
        const float u = d[c] * norm;
        const float r = rsqrtNewton(1.0f + u * u);
        // Saturation minus its input leaves mainly odd harmonics, and the squared term adds even
        // ones: u = 0.85 gives about -0.06, u = -0.85 about 0.35. The high-pass then takes out the
        // offset this creates.
        const float s = u * r - u + 0.35f * u * u * r * r;
        const float h = svfHighPass(*harmonicHigh[c], s);
        y[c] += svfLowPass(*harmonicLow[c], h) * share;
      }
    }

    // At 0 the input passes unchanged.
    const float wet = mixCurrent * ramp.at(i);
    left[i] = in[0] + (y[0] - in[0]) * wet;
    right[i] = in[1] + (y[1] - in[1]) * wet;
  }
  // A NaN sum never compares, so a poisoned state is caught as well as a runaway one.
  if (!(std::fabs(filterStateSum()) < kRunaway)) reset();
}

}  // namespace zd::suite
