/*
 * Derives the front end's start settings from the take's analysis, then renders the working copy
 * through the chain's stages with them. setFrontEndStart comes first: renderFrontEnd reads the
 * trim, low cut, cleanup and rider values it wrote, and plosiveGuardStage needs its lowPitch.
 * renderFrontEnd changes the working copy in place and keeps intermediate copies for later fits.
 * It takes the rider's delay out again but leaves the expander's in, so the dry copy that can key
 * the plosive guard is delayed by that same amount.
 */
#include "fit/dynamics/FrontEndFit.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "chain/front/Cleanup.hpp"
#include "chain/Controls.hpp"
#include "chain/front/HumNotches.hpp"
#include "chain/Overrides.hpp"
#include "chain/front/PlosiveGuard.hpp"
#include "chain/front/Rider.hpp"
#include "chain/front/SlopeFilter.hpp"
#include "chain/StageSetup.hpp"
#include "fit/dynamics/GainRamp.hpp"
#include "fit/dynamics/PlosiveFit.hpp"
#include "fit/measure/StageRender.hpp"

namespace zd::fit {
namespace {

namespace idx = chain::idx;

float clampf(float v, float lo, float hi) noexcept { return std::min(hi, std::max(lo, v)); }

// The low cut: under the low pitch estimates and inside the genre's range; raised toward the
// voice when the lows under the voice are not at least 18 dB below its low tone.
float lowCutFrequency(const analysis::TakeAnalysis& take, const GenreProfile& genre, float& lowPitch) noexcept {
  // Pitch estimates of 50 Hz or less count as missing. Without any pitch, low is 110 and lowest 99
  // Hz. With median 200, P10 150 and P5 130, low is max(120, 150) = 150 and lowest is max(110,
  // 130) = 130.
  const float f0 = take.f0Median > 50.0f ? take.f0Median : 0.0f;
  const float low = take.f0P10 > 50.0f ? std::max(0.6f * f0, take.f0P10) : 110.0f;
  const float lowest = take.f0P5 > 50.0f ? std::max(0.55f * f0, take.f0P5) : 0.9f * low;
  lowPitch = lowest;
  const GenreStyle& style = genre.style;
  // The upper bound is applied last, so it wins over the lower one.
  float cut = std::min(std::max(std::min(0.82f * lowest, low * style.lowCutFactor), style.lowCutLowerBound),
                       style.lowCutUpperBound);

  const float rumble = spectrumAt(take.bandCentres, take.longTermSpectrum, std::max(0.55f * lowest, 45.0f));
  const float voice = spectrumAt(take.bandCentres, take.toneSpectrum, std::max(90.0f, lowest));
  // The outer max means this step can only raise the cut: lowest 130 asks for 110.5 Hz, held to
  // the genre's upper bound. A take without band centres is treated as having rumble.
  if (take.bandCentres.empty() || rumble > voice - 18.0f)
    cut = std::max(std::min(style.lowCutUpperBound, 0.85f * lowest), cut);
  return cut;
}

}  // namespace

// The scan stops at the first centre at or above hz, so the centres must ascend.
float spectrumAt(const std::vector<float>& centres, const std::vector<float>& values, float hz) noexcept {
  const std::size_t n = std::min(centres.size(), values.size());
  if (n == 0) return 0.0f;
  std::size_t k = 0;
  while (k < n && centres[k] < hz) ++k;
  if (k == 0) return values[0];
  if (k == n) return values[n - 1];
  const double lo = std::log2(static_cast<double>(centres[k - 1]));
  const double hi = std::log2(static_cast<double>(centres[k]));
  // Halfway in octaves is halfway in value: 141.4 Hz between centres at 100 and 200 gives t = 0.5.
  // Two equal centres would divide by zero, so t = 1 takes the upper value.
  const double t = hi > lo ? (std::log2(static_cast<double>(hz)) - lo) / (hi - lo) : 1.0;
  return static_cast<float>(values[k - 1] + t * (values[k] - values[k - 1]));
}

FrontEndLevels setFrontEndStart(const analysis::TakeAnalysis& take, const GenreProfile& genre, float density,
                                double sampleRate, chain::Settings& s) {
  const GenreStyle& style = genre.style;
  const float widen = 1.0f + 0.3f * density;
  FrontEndLevels levels;

  // Moves the voice loudness to -20, the figure the rider's target also gets below: a take at -32
  // is raised by 12 dB.
  const float trim = clampf(-20.0f - take.voiceLoudness, -30.0f, 40.0f);
  s[idx::kInputTrim] = trim;
  levels.voiceAfterTrim = take.voiceLevel + trim;
  levels.noiseAfterTrim = take.noiseLevel + trim;
  const float voice = levels.voiceAfterTrim;
  const float noise = levels.noiseAfterTrim;

  float* lowCut = s.eqBand(idx::kLowCutBand);
  lowCut[idx::kEqOn] = 1.0f;
  lowCut[idx::kEqType] = static_cast<float>(idx::kTypeLowCut);
  lowCut[idx::kEqFrequency] = lowCutFrequency(take, genre, levels.lowPitch);
  lowCut[idx::kEqQ] = 0.7071f;
  lowCut[idx::kEqSlope] = style.lowCutSlope;

  float* highCut = s.eqBand(idx::kHighCutBand);
  highCut[idx::kEqOn] = 0.0f;
  highCut[idx::kEqType] = static_cast<float>(idx::kTypeHighCut);
  // Held under half the sample rate: 19845 Hz at 44.1 kHz, 20000 Hz at 48 kHz.
  highCut[idx::kEqFrequency] = static_cast<float>(std::min(0.45 * sampleRate, 20000.0));
  highCut[idx::kEqQ] = 0.7071f;
  highCut[idx::kEqSlope] = 12.0f;

  // Cleanup: under the voice by the genre's margin, but never above the floor's reach.
  const float underVoice = voice - style.cleanupThresholdBelowVoice;
  const float overFloor = noise + 6.0f;
  // With voice -20 and noise -35, a margin of 20 gives -40, below the floor's -29, so the
  // threshold becomes min(-32, -29) = -32. With noise -60 the -40 stands.
  s[idx::kCleanupThreshold] = underVoice < overFloor ? std::min(voice - 12.0f, overFloor) : underVoice;
  s[idx::kCleanupRatio] = 2.0f;
  float range = style.cleanupRange * widen;
  if (voice - 18.0f < noise) range *= 0.5f;  // a floor this close would make the expander pump
  s[idx::kCleanupRange] = range;

  // Rider: wider for takes whose loudness moves more, its gate above the floor.
  const float spread = 0.1f * take.loudnessSpread;
  s[idx::kRiderTarget] = -20.0f;
  s[idx::kRiderRange] = clampf(spread, 1.0f, 2.0f) * widen * style.riderRangeScale;
  const float gateDrop = 8.0f * clampf(spread - 1.0f, 0.0f, 1.0f);
  // With voice -20, noise -50 and spread 1.5 the drop is 4 dB, so the gate is max(-44, -42) = -42.
  // The last min keeps it at least 10 dB under the voice, even over a high floor.
  s[idx::kRiderGate] = std::min(std::max(noise + 6.0f, voice - 18.0f - gateDrop), voice - 10.0f);
  s[idx::kRiderSpeed] = style.riderSpeed;

  levels.spreadFactor = clampf(0.05f * take.loudnessSpread + 0.5f, 1.0f, 1.5f);
  return levels;
}

void renderFrontEnd(std::vector<float>& working, const chain::Settings& s, double sampleRate, int blockLength,
                    float makeupCarry, FrontEndCopies& copies) {
  const chain::Controls controls;
  const chain::Overrides overrides;
  const std::size_t n = working.size();

  const auto trim = static_cast<float>(std::pow(10.0, s[idx::kInputTrim] / 20.0));
  GainRamp ramp;
  // The constant is 32 / 0.03: one step per 32-sample slice with a 30 ms time constant, about
  // 0.022 at 48 kHz.
  ramp.coefficient = static_cast<float>(1.0 - std::exp(-(3200.0 / 3.0) / sampleRate));
  // Current starts at the target, so the trim is constant from the first sample, with no fade at
  // the head of the take.
  ramp.current = ramp.target = trim;
  applyGainRamp(working, blockLength, ramp);
  copies.levels.blockSeconds = 0.001;
  copies.levels.blocksPer100ms = 100;
  measureBlockLevels(copies.levels, working, sampleRate);

  chain::SlopeFilter lowCut;
  lowCut.prepare(1, sampleRate, true);
  const float* lowCutBand = s.eqBand(idx::kLowCutBand);
  lowCut.set(true, true, lowCutBand[idx::kEqFrequency], lowCutBand[idx::kEqSlope]);
  chain::HumNotches notches;
  notches.prepare(1, sampleRate);
  chain::setHumNotches(notches, s, controls, true);
  chain::Cleanup cleanup;
  cleanup.prepare(1, sampleRate, 1.5f);
  chain::setCleanup(cleanup, s, controls, overrides, makeupCarry);
  chain::Rider rider;
  rider.prepare(1, sampleRate);
  chain::setRider(rider, s, controls, overrides);
  const int lookahead = std::max(
      0, static_cast<int>(std::min(std::lround(0.025 * sampleRate), std::lround(0.03 * sampleRate))));
  rider.lookahead = lookahead;
  copies.riderLookahead = lookahead;

  copies.expanderLookahead = cleanup.lookahead;
  // Read after setCleanup, when the expander is configured, and capped at n so that the copy below
  // stays in range; a take no longer than the delay leaves the dry copy all zeros.
  const std::size_t dryDelay = std::min(n, static_cast<std::size_t>(std::max(cleanup.lookahead, 0)));
  copies.delayedDry.assign(n, 0.0f);
  // Must happen before the filters overwrite working, since this copy holds the trimmed but
  // unfiltered signal.
  std::copy(working.begin(), working.end() - static_cast<std::ptrdiff_t>(dryDelay),
            copies.delayedDry.begin() + static_cast<std::ptrdiff_t>(dryDelay));

  renderInBlocks(working, blockLength, [&](AudioBlock block, int frames, std::size_t) {
    lowCut.process(block, frames);
    notches.process(block, frames);
  });
  // The filters have a pass of their own so that their output can be saved before cleanup and
  // rider change it.
  copies.filtered = working;

  rider.meter = 0.0f;
  renderInBlocks(working, blockLength, [&](AudioBlock block, int frames, std::size_t) {
    cleanup.process(block, frames);
    rider.process(block.channels, frames);
  });
  copies.riderMoved = rider.meter;
  const auto riderDelay = static_cast<std::size_t>(lookahead);
  // A take no longer than the look-ahead keeps its delay, as nothing would be left after removing
  // it.
  if (lookahead > 0 && riderDelay < n) removeDelay(working, riderDelay);
}

bool plosiveGuardStage(const analysis::TakeAnalysis& take, std::vector<float>& working,
                       std::vector<float>& delayedDry, chain::Settings& s, double sampleRate, int blockLength,
                       float lowPitch) {
  // Runs first, because the range and detector frequency tested below come from the fit.
  fitPlosiveGuard(take, working, delayedDry, s, sampleRate, lowPitch);
  bool rendered = false;
  if (s[idx::kPlosiveRange] > 0.0f) {
    chain::PlosiveGuard guard;
    guard.prepare(1, sampleRate);
    chain::setPlosiveGuard(guard, s, chain::Controls{}, chain::Overrides{});
    // The lengths must match, since the key is read at the same block offsets as the audio.
    const bool keyed = s[idx::kPlosiveDetectorFrequency] > 0.0f && delayedDry.size() == working.size();
    if (keyed) {
      // The chain hands its guard the detector signal ahead of the audio by the guard's lead.
      const std::size_t lead = std::min(delayedDry.size(), static_cast<std::size_t>(std::max(0, guard.lead)));
      // Puts dry sample i + lead beside audio sample i. The last lead samples have no successor
      // and are zeroed.
      std::copy(delayedDry.begin() + static_cast<std::ptrdiff_t>(lead), delayedDry.end(), delayedDry.begin());
      std::fill(delayedDry.end() - static_cast<std::ptrdiff_t>(lead), delayedDry.end(), 0.0f);
    }
    renderInBlocks(working, blockLength, [&](AudioBlock block, int frames, std::size_t start) {
      guard.process(block, frames, keyed ? delayedDry.data() + start : nullptr);
    });
    rendered = true;
  }
  // Only after the render, which reads the key through a raw pointer into this buffer.
  release(delayedDry);
  return rendered;
}

}  // namespace zd::fit
