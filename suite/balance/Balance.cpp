#include "suite/balance/Balance.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "suite/balance/StyleCurve.hpp"
#include "suite/common/BiquadResponse.hpp"
#include "suite/common/SvfOutputs.hpp"

namespace zd::suite {

namespace {

constexpr float kAnalysisK = 0.71428573f;  // Q 1.4
constexpr double kBellQ = 1.4;
constexpr float kBellStepDb = 0.25f;
constexpr float kJumpStepDb = 100.0f;  // a fully-off module lands on its targets at once
constexpr int64_t kFramesBeforeCorrection = 51;
constexpr float kGlide = 0.08f;
constexpr float kGainLimitDb = 18.0f;
constexpr double kLongTermSeconds = 90.0;
// A frame is loud enough over -60 dB and within 30 dB of the recent peak. Once the take has
// shown a voice standing kVoiceOverRoomDb over its quietest frame, the peak's gate alone decides
// (and -90 dB keeps digital silence out): a take peaking at -40 dBFS has its vowels under -60 dB
// and is analysed as a loud one is, while a loud take's room before its first phrase, whose
// level a quiet take's voice may have, is not taken for the voice.
constexpr float kSilentFrameDb = -60.0f;
constexpr float kVoicedTakeSilentDb = -90.0f;
constexpr float kVoiceOverRoomDb = 20.0f;
constexpr float kNoFrameDb = -120.0f;  // quieter frames are digital silence, not a room
// The room is what stays that quiet for Balance::kRoomFrames frames running: a frame that is
// part silence, part room (the first one after a look-ahead or a cut) is no room level.
constexpr float kUnderPeakDb = 30.0f;
constexpr float kGateFadeDb = 6.0f;  // each level gate fades in over this above it

float bandWeight(int k) noexcept { return (k == 0 || k == 14 || k == 15) ? 0.5f : 1.0f; }

}  // namespace

double Balance::centre(int k) const noexcept {
  return std::min(80.0 * std::pow(2.0, k / 2.0), 0.45 * sampleRate);
}

void Balance::prepare(double rate) noexcept {
  sampleRate = rate;
  fade.step = fadeStep(kFadeStep20ms, rate);
  hop = std::max(32, static_cast<int32_t>(0.02 * rate));
  redesignInterval = std::max(16, static_cast<int32_t>(0.00133 * rate));
  redesignCounter = 0;
  moving = false;
  for (int k = 0; k < kBands; ++k) {
    svfDesign(analysis[k], centre(k), kAnalysisK, rate);
    bells[k].coeffs = BiquadCoeffs{};
    autoGain[k] = appliedGain[k] = targetGain[k] = 0.0f;
  }
  std::copy(std::begin(kNaturalVoiceCurve), std::end(kNaturalVoiceCurve), styleCurve);
  spreadDb = 0.0f;
  readParameters(ParamBlock::defaults());
  fade.target = 0.0f;
  reset();
}

void Balance::readSpread() noexcept {
  const float g = std::max(maxDb, 0.5f);
  if (g == spreadDb) return;
  spreadDb = g;
  for (int k = 0; k < kBands; ++k) {
    const BiquadCoeffs c = designBiquad(BiquadType::bell, sampleRate, centre(k), kBellQ, g);
    for (int p = 0; p < kSpreadPoints; ++p) {
      const double f = std::min(80.0 * std::pow(2.0, p / 4.0), 0.45 * sampleRate);
      spread[p][k] = static_cast<float>(biquadPowerDb(c, f, sampleRate) / g);
    }
  }
}

float Balance::limitScale() const noexcept {
  float worst = 0.0f;
  for (int p = 0; p < kSpreadPoints; ++p) {
    float sum = 0.0f;
    for (int k = 0; k < kBands; ++k) sum += spread[p][k] * autoGain[k];
    worst = std::max(worst, std::fabs(sum));
  }
  return worst > maxDb && worst > 1e-6f ? maxDb / worst : 1.0f;
}

float Balance::frameWeight(float levelDb, float peakDb, bool voiceShown) noexcept {
  auto fadeAcross = [](float over) { return std::clamp(over / kGateFadeDb, 0.0f, 1.0f); };
  const float silent = voiceShown ? kVoicedTakeSilentDb : kSilentFrameDb;
  return fadeAcross(levelDb - silent) * fadeAcross(levelDb - (peakDb - kUnderPeakDb));
}

void Balance::readParameters(const ParamBlock& block) noexcept {
  manual = block.on(balIdx::manual);
  targetMode = static_cast<int32_t>(std::lround(block[balIdx::target]));
  amount = block[balIdx::amount] / 100.0f;
  speed = block[balIdx::speed] > 0.3f ? block[balIdx::speed] : 0.3f;
  maxDb = block[balIdx::max];
  for (int k = 0; k < kBands; ++k) offsets[k] = block[balIdx::offset1 + static_cast<std::size_t>(k)];
  readSpread();
}

void Balance::setParameters(const ParamBlock& block, bool enabled) noexcept {
  const bool wasOff = fade.fullyOff();
  fade.target = enabled ? 1.0f : 0.0f;
  readParameters(block);
  if (enabled && wasOff) reset();
}

void Balance::reset() noexcept {
  for (int k = 0; k < kBands; ++k) {
    analysis[k].clear();
    for (double& s : bells[k].state) s = 0.0;
    bandEnergy[k] = 0.0;
  }
  hopCounter = 0;
  totalEnergy = 0.0;
}

void Balance::feedSample(float left, float right) noexcept {
  const float m = (left + right) / 2.0f;
  totalEnergy += static_cast<double>(m) * m;
  for (int k = 0; k < kBands; ++k) {
    const double b = analysis[k].step(m);
    bandEnergy[k] += b * b;
  }
  if (++hopCounter >= hop) smoothBands();
  if (moving && ++redesignCounter >= redesignInterval) {
    redesignCounter = 0;
    designBells();
  }
}

void Balance::feed(const float* left, const float* right, int frames) noexcept {
  for (int i = 0; i < frames; ++i) feedSample(left[i], right[i]);
}

void Balance::smoothBands() noexcept {
  const double n = hopCounter;
  const double power = totalEnergy / n;
  double p[kBands];
  for (int k = 0; k < kBands; ++k) {
    p[k] = bandEnergy[k] / n;
    bandEnergy[k] = 0.0;
  }
  totalEnergy = 0.0;
  hopCounter = 0;

  const float u = static_cast<float>(10.0 * std::log10(std::max(1e-30, power)));
  peakLevel = u > peakLevel ? u : peakLevel - 0.002f;
  if (u > kNoFrameDb) {
    recentLevels[roomRun % kRoomFrames] = u;
    if (++roomRun >= kRoomFrames) {
      quietestLevel = std::min(quietestLevel, *std::max_element(recentLevels, recentLevels + kRoomFrames));
    }
  } else {
    roomRun = 0;
  }
  voiceShown = voiceShown || u >= quietestLevel + kVoiceOverRoomDb;
  double body = 0.0, top = 0.0;
  for (int k = 2; k <= 9; ++k) body += p[k];
  for (int k = 12; k <= 15; ++k) top += p[k];
  const float weight = frameWeight(u, peakLevel, voiceShown);
  if (weight > 0.0f && 2.5 * body > top) {
    ++framesAnalysed;
    analysedWeight += weight;
    const double frames = analysedWeight;
    float x[kBands];
    float mean = 0.0f;
    for (int k = 0; k < kBands; ++k) {
      x[k] = static_cast<float>(10.0 * std::log10(p[k] + 1e-30));
      mean += x[k];
    }
    mean /= static_cast<float>(kBands);
    const double perSecond = sampleRate / hop;
    // Weighted running means until the window is full, then one-pole averages; a frame near a
    // gate counts by its weight, so a voice hovering there fades in and out of the analysis.
    const float ds = static_cast<float>(std::min(frames, speed * perSecond));
    const float dl = static_cast<float>(std::min(frames, kLongTermSeconds * perSecond));
    for (int k = 0; k < kBands; ++k) {
      const float v = x[k] - mean;
      shortTerm[k] += weight * (v - shortTerm[k]) / ds;
      longTerm[k] += weight * (v - longTerm[k]) / dl;
    }
  }

  const float* curve = styleCurve;
  if (targetMode == 1) curve = longTerm;
  if (targetMode == 2 && referenceReady) curve = referenceCurve;
  const bool automatic = !manual && analysedWeight >= static_cast<double>(kFramesBeforeCorrection);
  if (automatic) {
    for (int k = 0; k < kBands; ++k) {
      const float d = std::clamp(amount * bandWeight(k) * (curve[k] - shortTerm[k]), -maxDb, maxDb);
      autoGain[k] += (d - autoGain[k]) * kGlide;
    }
  }
  // Neighbouring bells overlap: the automatic part is scaled so that their sum stays in maxDb.
  const float scale = limitScale();
  for (int k = 0; k < kBands; ++k) {
    targetGain[k] = std::clamp(autoGain[k] * scale + offsets[k], -kGainLimitDb, kGainLimitDb);
  }
  redesignCounter = 0;
  designBells();
}

void Balance::designBells() noexcept {
  const float s = fade.fullyOff() ? kJumpStepDb : kBellStepDb;
  bool still = false;
  for (int k = 0; k < kBands; ++k) {
    const float target = targetGain[k];
    float& applied = appliedGain[k];
    if (std::fabs(target - applied) > 0.02f || (target == 0.0f && applied != 0.0f)) {
      if (applied == 0.0f) {
        for (double& st : bells[k].state) st = 0.0;
      }
      const float diff = target - applied;
      applied = std::fabs(diff) <= s ? target : applied + (diff > 0.0f ? s : -s);
      bells[k].coeffs = designBiquad(BiquadType::bell, sampleRate, centre(k), kBellQ, applied);
    }
    if (applied != target) still = true;
  }
  moving = still;
}

void Balance::process(AudioBlock& block, int frames) noexcept {
  float* left = block.channels[0];
  float* right = block.channels[1];
  if (fade.fullyOff()) {
    feed(left, right, frames);
    return;
  }
  const OnOffFade::Ramp ramp = fade.advance(frames);
  for (int i = 0; i < frames; ++i) {
    const float inL = left[i];
    const float inR = right[i];
    feedSample(inL, inR);
    double y[2] = {inL, inR};
    for (int k = 0; k < kBands; ++k) {
      if (appliedGain[k] == 0.0f) continue;
      Bell& bell = bells[k];
      const BiquadCoeffs& c = bell.coeffs;
      for (int ch = 0; ch < 2; ++ch) {
        const double x = y[ch];
        const double out = c.b0 * x + bell.state[ch];
        bell.state[ch] = c.b1 * x - c.a1 * out + bell.state[2 + ch];
        bell.state[2 + ch] = c.b2 * x - c.a2 * out;
        y[ch] = out;
      }
    }
    const float f = ramp.at(i);
    left[i] = inL + (static_cast<float>(y[0]) - inL) * f;
    right[i] = inR + (static_cast<float>(y[1]) - inR) * f;
  }
}

}  // namespace zd::suite
