/*
 * Turns the settings block, the live controls and the manual overrides into the numbers each audio
 * stage runs on. Where an override is active, its values replace the block's and skip the control
 * factor that would scale them; otherwise the block's values are scaled by factors clamped on the
 * way in. The tone plan has to be built before setPlanStages and setHighBank, since both read it,
 * and both must see the same cut gate so that the high bank's thresholds match the EQ that runs.
 * The setters keep no state here, but setSpectral and setSaturator compare with what the stage
 * already holds.
 */
#include "chain/StageSetup.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "dsp/filters/Biquad.hpp"

namespace zd::chain {
namespace {

// The argument order matters: a NaN fails the inner comparison and comes out as lo, and if lo
// exceeds hi, hi wins.
float clampf(float v, float lo, float hi) noexcept { return std::min(hi, std::max(lo, v)); }
// Amplitude decibels, so 20 dB is a factor of 10 and -6 dB is about 0.501.
float dbToGain(double db) noexcept { return static_cast<float>(std::pow(10.0, 0.05 * db)); }
// 1 leaves the compressors as the block has them, 0 takes them out and 2 is the most they can be
// pushed.
float intent(const Controls& c) noexcept { return clampf(c.intentFactor, 0.0f, 2.0f); }
float deEss(const Controls& c) noexcept { return clampf(c.deEssFactor, 0.0f, 2.0f); }
bool cutGate(const Controls& c) noexcept { return c.cutGate != 0; }

// exp(-1 / (ms * 0.001 * fs)): the compressors' one-pole coefficients.
float timeCoefficient(float ms, double fs) noexcept {
  // 10 ms at 48 kHz spans 480 samples and gives exp(-1/480), about 0.9979. Callers floor the time
  // (0.05 ms attack, 1 ms release) to keep the divisor above zero.
  return static_cast<float>(std::exp(-1.0 / (static_cast<double>(ms) * 0.001 * fs)));
}

// The share of the overshoot that is taken away: 4:1 gives 0.75, 5:1 gives 0.8. Ratios of 1 and
// below give 0, which is no compression, and the floor also keeps the divisor away from zero.
float slopeFromRatio(float ratio) noexcept { return 1.0f - 1.0f / std::max(ratio, 1.0f); }

// The target is written on every call; the running mix is touched only with force, so an ordinary
// update leaves the glide to the stage.
void setAmount(CompressorCore& comp, float amount, bool force) noexcept {
  comp.mixTarget = amount;
  if (force) comp.mix = amount;
}

// The de-esser designs: a 0 dB-peak band-pass (Q 1.1), a Butterworth split low-pass and the
// stage's shelf at the split, at most 0.45 fs. Only the coefficients: the detector keeps its
// filter memories.
void designDeEsser(DeEsser& d, float bandHz, float splitHz, double fs) noexcept {
  // Keeps both corners below half the sample rate, where the designs would break down; at 44.1 kHz
  // the ceiling is 19845 Hz.
  const double limit = 0.45 * fs;
  designCookbookBiquad(d.bandFilter.coeffs, BiquadType::bandPass, fs, std::min(static_cast<double>(bandHz), limit),
                       1.1, 0.0);
  const double split = std::min(static_cast<double>(splitHz), limit);
  designCookbookBiquad(d.splitFilter.coeffs, BiquadType::lowPass, fs, split, 0.7071, 0.0);
  // The shelf takes the limited split, so it stays at the same corner as the split low-pass.
  DeEsser::designShelf(d.split, fs, split);
}

// A plan band to an EQ stage; with the cut gate off it goes switched off and without dynamics.
template <typename Eq>
void passBand(Eq& eq, int index, const float (&band)[TonePlan::kFields], bool gate, bool force) noexcept {
  // The plan is const and shared with the other stages, so the gate is applied to a copy.
  float b[TonePlan::kFields];
  std::copy(band, band + TonePlan::kFields, b);
  if (!gate) b[idx::kEqOn] = b[idx::kEqDynamics] = 0.0f;
  eq.setBand(index, b, force);
}

}  // namespace

void setInputGain(GainGlide& gain, const Settings& s, const Overrides& o, bool force) noexcept {
  gain.set(dbToGain(o.trim ? o.trimDb : s[idx::kInputTrim]), force);
}

void setSpectral(Spectral& spectral, const Settings& s, bool chainOn) {
  // Read before enabled is overwritten below, otherwise the change from off to on could not be
  // seen.
  const bool wasEnabled = spectral.enabled;
  spectral.settings = s;
  spectral.enabled = chainOn && s.isOn(idx::kSpectralOn);
  if (spectral.enabled && !wasEnabled) spectral.reset();
  spectral.update();
}

void setDeClip(DeClip& declip, const Settings& s) noexcept {
  // Zero or less stays exactly 0, while a small positive value is lifted: 0.004 becomes 0.01.
  declip.threshold = s[idx::kDeClipThreshold] > 0.0f ? std::max(s[idx::kDeClipThreshold], 0.01f) : 0.0f;
}

void setCleanup(Cleanup& cleanup, const Settings& s, const Controls& c, const Overrides& o) noexcept {
  setCleanup(cleanup, s, c, o, s[idx::kComp1Makeup] + s[idx::kComp2Makeup]);
}

void setCleanup(Cleanup& cleanup, const Settings& s, const Controls& c, const Overrides& o,
                float compressorMakeupDb) noexcept {
  const float i = intent(c);
  // Compressor make-up also lifts the noise between words, so 85 % of it is added to the cleanup's
  // range. With 10 dB of make-up and intent 1 the share is 8.5 dB; intent above 1 adds nothing
  // further, and a negative sum counts as 0.
  const float makeupShare = 0.85f * std::max(0.0f, std::min(1.0f, i) * compressorMakeupDb);
  // The 24 dB limit applies before the repair amount, so a repair amount of 1.5 can still reach 36
  // dB. An override's range is taken without either.
  const float range = o.cleanup ? o.cleanupRangeDb
                                : clampf(makeupShare + s[idx::kCleanupRange], 0.0f, 24.0f) *
                                      clampf(c.repairAmount, 0.0f, 1.5f);
  cleanup.set(o.cleanup ? o.cleanupThresholdDb : s[idx::kCleanupThreshold], std::max(1.0f, s[idx::kCleanupRatio]),
              std::max(0.0f, range));
}

void setHumNotches(HumNotches& notches, const Settings& s, const Controls& c, bool force) noexcept {
  // Clamped before rounding because lround has no defined result for values outside long's range;
  // a NaN becomes -1 and so ends as 0 notches.
  const int n = static_cast<int>(std::lround(clampf(s[idx::kHumCount], -1.0f, 9.0f)));
  // This second clamp is what keeps the loop inside list.
  const int count = std::clamp(n, 0, HumNotches::kMaxNotches);
  HumNotch list[HumNotches::kMaxNotches];
  for (int k = 0; k < count; ++k) {
    // The block holds frequencies, depths and Qs as three parallel runs, not as one record per
    // notch.
    list[k] = {s[idx::kHumFrequencies + k], s[idx::kHumDepths + k], s[idx::kHumQs + k]};
  }
  notches.set(list, count, force, clampf(c.repairAmount, 0.0f, 1.5f));
}

void setRider(Rider& rider, const Settings& s, const Controls& c, const Overrides& o) noexcept {
  rider.setSpeed(o.rider ? o.riderSpeedMs : s[idx::kRiderSpeed]);
  rider.target = s[idx::kRiderTarget];
  // The range scale acts on the block's range only. Target and gate come from the block even while
  // the override is active.
  rider.range = std::max(0.0f, o.rider ? o.riderRangeDb : clampf(c.riderRangeScale, 0.0f, 1.5f) * s[idx::kRiderRange]);
  rider.gate = s[idx::kRiderGate];
}

void setPlosiveGuard(PlosiveGuard& guard, const Settings& s, const Controls& c, const Overrides& o) noexcept {
  const float corner = s[idx::kPlosiveFrequency];
  // Without a stored detector frequency it is half the corner, at most 80 Hz: a 120 Hz corner
  // gives 60 Hz, a 200 Hz corner gives 80 Hz.
  const float detector = s[idx::kPlosiveDetectorFrequency] > 0.0f ? s[idx::kPlosiveDetectorFrequency]
                                                                   : std::min(0.5f * corner, 80.0f);
  // Repair amount 0 still leaves half the range, 0.25 gives three quarters, and from 0.5 upwards
  // the full range applies because the sum is capped at 1 below.
  const float amount = c.repairAmount < 0.0f ? 0.5f : std::min(1.5f, c.repairAmount) + 0.5f;
  const float range = o.plosive ? o.plosiveRangeDb : std::min(1.0f, amount) * s[idx::kPlosiveRange];
  guard.update(clampf(corner, 60.0f, 400.0f), clampf(detector, 40.0f, 400.0f), s[idx::kPlosiveThreshold],
               std::max(0.0f, range));
}

void setPlanStages(SlopeFilter& lowCut, SlopeFilter& highCut, CorrectiveEq& corrective, ToneEq& tone,
                   const TonePlan& plan, const Controls& c, bool force) noexcept {
  const bool gate = cutGate(c);
  const auto cut = [&](SlopeFilter& filter, int band) {
    const float* b = plan.band[band];
    filter.set(b[idx::kEqOn] > 0.5f && gate, force, b[idx::kEqFrequency], b[idx::kEqSlope]);
  };
  cut(lowCut, idx::kLowCutBand);
  cut(highCut, idx::kHighCutBand);
  // The position in this list is the stage's own band index, the value is the plan's band.
  // Reordering it would move a band to another slot of the running EQ.
  constexpr int kCorrective[6] = {idx::kLowBand, idx::kMudBand,           idx::kBoxBand,
                                  idx::kFirstFurtherBand, idx::kFirstFurtherBand + 1, idx::kFirstFurtherBand + 2};
  constexpr int kTone[3] = {idx::kBodyBand, idx::kPresenceBand, idx::kAirBand};
  for (int k = 0; k < 6; ++k) passBand(corrective, k, plan.band[kCorrective[k]], gate, force);
  for (int k = 0; k < 3; ++k) passBand(tone, k, plan.band[kTone[k]], gate, force);
}

void setDynamicBands(DynamicBand& band1, DynamicBand& band2, const Settings& s, bool force) noexcept {
  // Reads four consecutive settings from first: frequency, Q, the record's last field and the
  // range. The static gain is 0, so the band works through its range alone and is switched off at
  // 0.01 or below.
  const auto set = [&](DynamicBand& band, int first) {
    const float range = s[first + 3];
    const float b[TonePlan::kFields] = {range > 0.01f ? 1.0f : 0.0f, 0.0f, s[first], 0.0f, s[first + 1], 24.0f,
                                        range, s[first + 2]};
    band.set(0, b, force);
  };
  set(band1, idx::kDynBand1Frequency);
  set(band2, idx::kDynBand2Frequency);
}

void setComp1(CompressorCore& comp, const Settings& s, const Controls& c, const Overrides& o, double fs,
              bool force) noexcept {
  const float i = intent(c);
  if (o.comp1) {
    comp.threshold = o.comp1ThresholdDb;
    comp.slope = slopeFromRatio(o.comp1Ratio);
    comp.attackCoef = timeCoefficient(std::max(o.comp1AttackMs, 0.05f), fs);
    // The first compressor has a single release time, so both release coefficients get the same
    // value.
    comp.releaseCoef = comp.slowReleaseCoef = timeCoefficient(std::max(o.comp1ReleaseMs, 1.0f), fs);
    comp.makeup = o.comp1MakeupDb;
  } else {
    comp.attackCoef = timeCoefficient(std::max(s[idx::kComp1Attack], 0.05f), fs);
    comp.releaseCoef = comp.slowReleaseCoef = timeCoefficient(std::max(s[idx::kComp1Release], 1.0f), fs);
    // Has to come before the threshold, which divides by this slope.
    comp.slope = slopeFromRatio(s[idx::kComp1Ratio]);
    // Reduction is overshoot times slope, so moving the threshold by reduction / slope changes the
    // reduction by that many dB. At intent 0.5, typical reduction 4 dB and slope 0.75 it rises by
    // 0.5 * 4 / 0.75 = 2.67 dB; intent above 1 lowers it. Intent 0 parks it at 100 dB, out of the
    // signal's reach. The 0.1 floor covers a ratio of 1, whose slope is 0.
    comp.threshold = i > 0.0f ? s[idx::kComp1Threshold] + (1.0f - i) * std::max(s[idx::kComp1TypicalReduction], 2.0f) /
                                                              std::max(comp.slope, 0.1f)
                              : 100.0f;
    comp.makeup = s[idx::kComp1Makeup] * i;
  }
  comp.knee = std::max(s[idx::kComp1Knee], 0.0f);
  // The amount comes from the block with or without the override, unlike the second compressor's
  // mix.
  setAmount(comp, clampf(s[idx::kComp1Amount], 0.0f, 1.0f), force);
}

void setComp2(CompressorCore& comp, const Settings& s, const Controls& c, const Overrides& o, double fs,
              bool force) noexcept {
  const float i = intent(c);
  float amount = 1.0f;
  if (o.comp2) {
    comp.threshold = o.comp2ThresholdDb;
    comp.slope = slopeFromRatio(o.comp2Ratio);
    comp.attackCoef = timeCoefficient(std::max(o.comp2AttackMs, 0.05f), fs);
    comp.releaseCoef = timeCoefficient(std::max(o.comp2ReleaseMs, 1.0f), fs);
    // The fitted ratio of the two releases carries over, between 1 and 20.
    const float ratio = clampf(s[idx::kComp2SlowRelease] / std::max(s[idx::kComp2Release], 1.0f), 1.0f, 20.0f);
    // With block releases of 100 and 400 ms the ratio is 4, so a manual release of 50 ms gets a
    // slow release of 200 ms.
    comp.slowReleaseCoef = timeCoefficient(std::max(o.comp2ReleaseMs * ratio, 1.0f), fs);
    amount = clampf(o.comp2Mix, 0.0f, 1.0f);
  } else {
    comp.attackCoef = timeCoefficient(std::max(s[idx::kComp2Attack], 0.05f), fs);
    comp.releaseCoef = timeCoefficient(std::max(s[idx::kComp2Release], 1.0f), fs);
    comp.slowReleaseCoef = timeCoefficient(std::max(s[idx::kComp2SlowRelease], 1.0f), fs);
    comp.slope = slopeFromRatio(s[idx::kComp2Ratio]);
    comp.threshold = i > 0.0f ? s[idx::kComp2Threshold] + (1.0f - i) *
                                                              std::max(s[idx::kComp2TypicalReduction], 1.5f) /
                                                              std::max(comp.slope, 0.1f)
                              : 100.0f;
  }
  // Shared by both branches: the make-up follows the block and the intent even while the override
  // sets the rest.
  comp.makeup = s[idx::kComp2Makeup] * i;
  comp.knee = std::max(s[idx::kComp2Knee], 0.0f);
  setAmount(comp, amount, force);
}

void setDeEsser1(DeEsser& d, const Settings& s, const Controls& c, const Overrides& o, double fs) noexcept {
  const float f = deEss(c);
  d.slope = slopeFromRatio(s[idx::kDeEsser1Ratio]);
  if (o.deEsser) {
    designDeEsser(d, o.deEsserFrequencyHz, 0.7f * o.deEsserFrequencyHz, fs);
    d.threshold = o.deEsserThresholdDb;
    d.range = o.deEsserRangeDb;
    d.enabled = o.deEsserRangeDb > 0.01f;
  } else {
    designDeEsser(d, s[idx::kDeEsser1Frequency], s[idx::kDeEsser1Split], fs);
    // The same trade as in setComp1: at factor 0.5, typical reduction 6 dB and slope 0.75 the
    // threshold rises by 4 dB. Needs d.slope, set above.
    d.threshold = s[idx::kDeEsser1Threshold] +
                  std::max(4.0f, s[idx::kDeEsser1TypicalReduction]) * (1.0f - f) / std::max(0.1f, d.slope);
    // Below 1 the factor acts through the threshold alone; above 1 it widens the range as well.
    d.range = std::max(f, 1.0f) * s[idx::kDeEsser1Range];
    d.enabled = f > 0.0f;
  }
}

void setDeEsser2(DeEsser& d, const Settings& s, const Controls& c, double fs) noexcept {
  const float f = deEss(c);
  designDeEsser(d, s[idx::kDeEsser2Frequency], s[idx::kDeEsser2Split], fs);
  // Moves from +5 dB at factor 0 through 0 at factor 1 to -5 dB at factor 2.
  d.threshold = s[idx::kDeEsser2Threshold] + 5.0f - 5.0f * f;
  d.slope = 0.8f;  // 5:1
  d.range = s[idx::kDeEsser2Range] * std::max(f, 1.0f);
  d.enabled = s[idx::kDeEsser2Range] > 0.01f && f > 0.0f;
}

void setLowBank(BandBank& bank, const Settings& s, const Controls& c) noexcept {
  // A count of 0 switches the bank off, either by its own switch or by the cut gate.
  const int count = s.isOn(idx::kBanksOn) && cutGate(c) ? idx::kLowBankBandCount : 0;
  bank.setBands(s.data() + idx::bankBand(0), count, 1.0f, 1.0f, 0.0f);
}

void setToneHold(ToneHold& hold, const Settings& s, const Controls& c) noexcept {
  hold.setTarget(s[idx::kToneHoldTarget]);
  // With the cut gate off the range is 0, which leaves the hold no room to change the gain.
  hold.setRange(cutGate(c) ? clampf(s[idx::kToneHoldRange], 0.0f, 6.0f) : 0.0f);
  hold.setGate(s[idx::kToneHoldGate]);
}

double bandResponseDb(const float* band, double fs, double f) noexcept {
  const float gain = band[idx::kEqGain];
  if (std::fabs(gain) < 0.001f) return 0.0;
  // 1 low shelf, 2 high shelf; any other type counts as a bell.
  const long type = std::lround(clampf(band[idx::kEqType], -1.0f, 3.0f));
  const unsigned designType = type == 1 ? BiquadType::lowShelf : type == 2 ? BiquadType::highShelf : BiquadType::bell;
  const double q = std::max(static_cast<double>(band[idx::kEqQ]), 0.05);
  const BiquadCoeffs k = designBiquad(designType, fs, band[idx::kEqFrequency], q, gain);
  // One sample of delay at frequency f, as a point on the unit circle; the biquad is evaluated
  // there directly, without running audio.
  const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / fs);
  const std::complex<double> z2 = z1 * z1;
  const std::complex<double> n = k.b0 + k.b1 * z1 + k.b2 * z2;
  const std::complex<double> d = 1.0 + k.a1 * z1 + k.a2 * z2;
  // std::norm is the squared magnitude, hence 10 and not 20: a gain of 2 gives 4, or 6.02 dB. The
  // tiny constants keep the division and the logarithm away from zero.
  return 10.0 * std::log10(std::norm(n) / std::max(std::norm(d), 1e-300) + 1e-300);
}

double highBankShiftDb(const Settings& s, const TonePlan& plan, bool gate, double fs, double f) noexcept {
  double shift = 0.0;
  for (const int b : {idx::kBodyBand, idx::kPresenceBand, idx::kAirBand}) {
    // The gate is applied here as in passBand. With it off the planned bands add nothing, so the
    // result is minus the stored bands' lift.
    if (plan.band[b][idx::kEqOn] >= 0.5f && gate) shift += bandResponseDb(plan.band[b], fs, f);
    const float* stored = s.eqBand(b);
    if (stored[idx::kEqOn] >= 0.5f) shift -= bandResponseDb(stored, fs, f);
  }
  return shift;
}

void setHighBank(BandBank& bank, const Settings& s, const Controls& c, const Overrides& o, const TonePlan& plan,
                 double fs) noexcept {
  constexpr int kValues = idx::kHighBankBandCount * idx::kRecordStride;
  float bands[kValues];
  const float* first = s.data() + idx::bankBand(idx::kFirstHighBankBand);
  // Worked on as a copy because the thresholds are shifted below and the block is const.
  std::copy(first, first + kValues, bands);
  const bool on = s.isOn(idx::kBanksOn);
  if (on) {
    for (int b = 0; b < idx::kHighBankBandCount; ++b) {
      float* band = bands + idx::kRecordStride * b;
      // Evaluated at each band's own frequency: if the stored EQ lifts it by 2 dB and the plan by
      // 3 dB, both thresholds rise by 1 dB and keep their distance to the signal.
      const float shift = static_cast<float>(highBankShiftDb(s, plan, cutGate(c), fs, band[idx::kBankFrequency]));
      band[idx::kBankVowelThreshold] += shift;
      band[idx::kBankSibilanceThreshold] += shift;
    }
  }
  const float d = deEss(c);
  // Follows setDeEsser2: factor 0.5 gives scale 1 and offset +2.5 dB, factor 2 gives scale 2 and
  // offset -5 dB, factor 0 gives scale 0.
  float scaleB = d <= 0.0f ? 0.0f : std::max(d, 1.0f);
  float offsetB = 5.0f - 5.0f * d;
  // A manual de-esser replaces the factor altogether, leaving scale 1, or 0 when its range is
  // practically nil.
  if (o.deEsser) {
    scaleB = o.deEsserRangeDb > 0.01f ? 1.0f : 0.0f;
    offsetB = 0.0f;
  }
  bank.setBands(bands, on ? idx::kHighBankBandCount : 0, 1.0f, scaleB, offsetB);
}

void setSaturator(Saturator& sat, const Settings& s, const Controls& c, const Overrides& o, bool force) noexcept {
  const float settingsType = clampf(s[idx::kSaturationType], -1.0f, 3.0f);
  // A negative override type means the block's type is kept while the other saturation overrides
  // still apply.
  const long wanted = o.saturation && o.saturationType >= 0 ? o.saturationType : std::lround(settingsType);
  const int type = static_cast<int>(std::clamp(wanted, 0L, 2L));
  if (type != sat.type) {
    sat.type = type;
    sat.configure(sat.drive);
  }
  sat.configure(o.saturation ? o.saturationDrive : s[idx::kSaturationDrive]);

  const float warmth = clampf(c.saturationFactor, 0.0f, 2.0f);
  const float mix = o.saturation ? clampf(o.saturationMix, 0.0f, 1.0f)
                                 : clampf(warmth * s[idx::kSaturationMix], 0.0f, 1.0f);
  sat.mixTarget = mix;
  if (force) sat.mix = mix;

  // The two tone filters of the air path, designed as the saturator's prepare designs them.
  const double tone = s[idx::kSaturationTone] < 1500.0f
                          ? 1500.0
                          : std::min(static_cast<double>(s[idx::kSaturationTone]), 0.35 * sat.sampleRate);
  // At 48 kHz a 3000 Hz tone puts the second corner at 5100 Hz; the highest tone, 16800 Hz, would
  // put it at 28560 Hz and is held to 21600 Hz.
  const double second = std::fmin(0.45 * sat.sampleRate, 1.7 * tone);
  for (auto& channel : sat.airFilters) {
    // Designed for eight times the base rate, although the corner limits above are taken from the
    // base rate.
    designCookbookBiquad(channel[0].c, BiquadType::highPass, 8.0 * sat.sampleRate, tone, 0.7071, 0.0);
    designCookbookBiquad(channel[1].c, BiquadType::highPass, 8.0 * sat.sampleRate, second, 0.7071, 0.0);
  }

  // Air follows the warmth up to 1.5, while the mix above follows it up to 2.
  const float air = o.saturation ? clampf(o.saturationAir, 0.0f, 1.0f)
                                 : clampf(std::min(1.5f, warmth) * s[idx::kSaturationAir], 0.0f, 1.0f);
  sat.airTarget = air;
  if (force) sat.air = air;
}

void setOutputGain(GainGlide& gain, const Settings& s, const Controls& c, const Overrides& o, bool force) noexcept {
  // Counts only while the cut gate holds the EQ off, making up for the level the EQ would have
  // given.
  const float compensation = cutGate(c) ? 0.0f : s[idx::kGatedEqCompensation];
  // The output offset is added to a manual gain too. A gain of 2 dB, an offset of -1 dB and a
  // compensation of 1.5 dB sum to 2.5 dB, a factor of about 1.33.
  const float x = (o.output ? o.outputGainDb : s[idx::kOutputGain]) + c.outputOffsetDb +
                  clampf(compensation, -12.0f, 12.0f);
  gain.set(dbToGain(x), force);
}

void setFxSends(FxSends& sends, const Settings& s, const Controls& c, bool force) noexcept {
  sends.setPlate(s[idx::kPlateSize], s[idx::kPlateDecay], s[idx::kPlatePreDelay], s[idx::kPlateLowCut],
                 s[idx::kPlateHighCut], s[idx::kPlateDamping]);
  sends.echo.setFilters(s[idx::kEchoLowCut],
                        std::min(static_cast<float>(0.45 * sends.sampleRate), s[idx::kEchoHighCut]));
  // The factor becomes decibels on top of the level: 0.5 takes off 6.02 dB, 2 adds as much. A
  // factor or level that counts as off returns -100, which gainOf turns into an exact 0.
  const auto sendDb = [](float factor, float level) {
    const float p = clampf(factor, 0.0f, 2.0f);
    return p > 0.001f && level > -99.0f ? level + 20.0f * std::log10(std::max(p, 1e-15f)) : -100.0f;
  };
  const auto gainOf = [](float db) { return db > -99.0f ? dbToGain(db) : 0.0f; };
  const float plate = gainOf(sendDb(c.plateSendFactor, s[idx::kPlateSend]));
  const float echo = gainOf(sendDb(c.echoSendFactor, s[idx::kEchoSend]));
  // The stored level is tested before the offset is added; otherwise a send at -100 dB with a +3
  // dB offset would come to -97 dB and no longer be off.
  const float adt = s[idx::kAdtSend] > -99.0f ? gainOf(s[idx::kAdtSend] + c.outputOffsetDb) : 0.0f;
  sends.setSends(plate, echo, adt, force);
  sends.setDuckDepths(s[idx::kPlateDuckDepth], s[idx::kEchoDuckDepth]);
  sends.setLevelOffset(c.outputOffsetDb - 18.0f);
  sends.setAdtWidth(clampf(s[idx::kAdtWidth], 0.0f, 1.0f));
}

}  // namespace zd::chain
