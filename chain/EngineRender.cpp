// zd::chain::Engine::renderBlock: the latency-carrying repairs, the stage section with its
// gains, the insert, the FX sends and the output limiter, then the crossfade with the dry
// signal delayed by the chain's total latency.
#include <algorithm>
#include <cmath>

#include "chain/Engine.hpp"
#include "dsp/DenormalGuard.hpp"
#include "dsp/FastMath.hpp"

namespace zd::chain {

namespace {
constexpr int kChunk = 32;

float moveToward(float value, float target, float step) noexcept {
  return value < target ? std::min(target, value + step) : std::max(target, value - step);
}

void foldMax(float& into, float& source) noexcept {
  into = std::max(into, source);
  source = 0.0f;
}
}  // namespace

void Engine::renderBlock(AudioBlock block, int frames, Meters& meters) noexcept {
  if (!prepared || frames <= 0) return;
  DenormalGuard guard;
  for (int start = 0; start < frames; start += kMaxBlock) {
    const AudioBlock piece{{block.channels[0] + start, block.channels[1] + start}};
    renderPiece(piece, std::min(kMaxBlock, frames - start), meters);
  }
}

void Engine::renderPiece(AudioBlock block, int n, Meters& meters) noexcept {
  float* const left = block.channels[0];
  float* const right = block.channels[1];

  // 1., 2. The dry signal, delayed by the chain's total latency.
  insertLatency = insert != nullptr ? std::clamp(insert->latency(), 0, insertAllowance) : 0;
  const int32_t total = insertLatency + spectralLatency + fixedLatency + declipLatency;
  if (fadeHoldPending) {
    fadeHold = total;
    fadeHoldPending = false;
  }
  float inputPeak = meters.inputPeak;
  for (int c = 0; c < 2; ++c) {
    DelayRing& ring = dryRings[c];
    const float* x = block.channels[c];
    for (int i = 0; i < n; ++i) {
      dry[c][i] = ring.push(x[i], total);
      inputPeak = std::max(inputPeak, std::fabs(x[i]));
    }
  }
  meters.inputPeak = inputPeak;

  // 3., 4. The repairs that carry latency, or their stand-in.
  runRepairs(block, n, meters);

  // 5. The processed input, for the aligned copy the stage mix and the insert read.
  for (int c = 0; c < 2; ++c) {
    DelayRing& ring = processedRings[c];
    const float* x = block.channels[c];
    for (int i = 0; i < n; ++i) ring.write(x[i]);
  }

  // 6. Whether the insert runs and is heard. A chain switched off is heard until its fade to
  // the dry signal has ended, so the switch is a crossfade both ways.
  const bool engaged = insert != nullptr && (insert->isActive() || (insertSounding && on && stageMix < 1.0f));
  const bool fadingOut = !on && !engaged && fadeCurrent > 0.0f;
  const bool process = on || engaged || fadingOut;
  const bool audible = process && (fadeCurrent > 0.0f || fadeTarget > 0.0f);
  if (insert != nullptr) {
    if (engaged && audible && !insertSounding) insert->reset();
    insertSounding = engaged && audible;
    insert->analyse(left, right, n);
  }

  // 7. Not heard: the delay lines advanced, the output is the dry signal.
  if (!audible) {
    if (insert != nullptr && !on) insert->listen(left, right, n);
    crossfade(block, n, false, meters);
    return;
  }

  // 8. The processed input delayed by the stage latency, lined up with the stage output.
  const bool stagesRun = on || fadingOut || (engaged && stageMix > 0.0f);
  if (engaged) {
    for (int c = 0; c < 2; ++c) {
      const DelayRing& ring = processedRings[c];
      const int32_t oldest = n - 1 + stageLatency;  // the delay of the block's first frame
      for (int i = 0; i < n; ++i) aligned[c][i] = ring.read(oldest - i);
    }
  }

  // 9. The stage section, or the aligned input in its place.
  float sendLevel = 1.0f;
  if (stagesRun) {
    runStages(block, n);
    if (engaged) {
      const float old = stageMix;
      const float next = moveToward(old, on ? 1.0f : 0.0f, fadeStep * static_cast<float>(n));
      if (!(old == 1.0f && next == 1.0f)) {
        const float step = (next - old) / static_cast<float>(n);
        for (int c = 0; c < 2; ++c) {
          float* y = block.channels[c];
          for (int k = 0; k < n; ++k) {
            const float a = aligned[c][k];
            y[k] = a + (y[k] - a) * (old + static_cast<float>(k + 1) * step);
          }
        }
      }
      stageMix = next;
    } else {
      stageMix = 1.0f;
    }
    // The sends close twice as deep as the cleanup itself, following it every 32 frames.
    for (int j = 0; j * Cleanup::kTraceStep < n; ++j) sendLevels[j] = fastPow2(-0.3321928f * cleanup.reductionTrace[j]);
    sendLevel = fastPow2(-0.3321928f * cleanup.reduction);
  } else {
    std::copy(aligned[0], aligned[0] + n, left);
    std::copy(aligned[1], aligned[1] + n, right);
  }

  // 10. to 12. The insert around the FX sends, then a limiter.
  if (engaged) {
    insert->setSend(sendLevel);
    insert->processPre(block, n);
  } else if (insert != nullptr) {
    insert->listen(left, right, n);
  }
  if (stagesRun) {
    fxSends.setAmount(std::clamp(sendLevel, 0.0f, 1.0f));
    fxSends.process(block, 2, n, sendLevels);
  }
  bool limited = false;
  if (engaged) {
    insert->processPost(block, n);
    limited = insert->limit(block, n, outputLimiter);
  }
  if (!limited) outputLimiter.process(block.channels, n);

  // 13. to 15.
  foldStageMeters(meters);
  crossfade(block, n, true, meters);
}

// The de-clip and the spectral repair run while the chain is on; their latency counts whenever
// the block asks for them, and the input delayed by it stands in for them while they do not run
// and while a started repair still fills its latency (its output is silence until then). The
// two are faded into each other over 10 ms, so a switch neither drops out nor steps.
void Engine::runRepairs(AudioBlock block, int n, Meters& meters) noexcept {
  const int32_t latency = spectralLatency + declipLatency;
  for (int c = 0; c < 2; ++c) {
    DelayRing& ring = repairRings[c];
    const float* x = block.channels[c];
    for (int i = 0; i < n; ++i) repairInput[c][i] = ring.push(x[i], latency);
  }
  if (latency == 0) {
    stopRepairs();
    return;
  }
  if (latency != repairLatencyRunning) {
    // Another set of repairs: they start afresh.
    stopRepairs();
    repairLatencyRunning = latency;
  }
  if (on && !repairsRunning) {
    if (spectralLatency > 0) spectral.reset();
    if (declipLatency > 0) declip.clear();
    repairWarm = 0;
    repairsRunning = true;
  }
  if (!repairsRunning) {
    for (int c = 0; c < 2; ++c) std::copy(repairInput[c], repairInput[c] + n, block.channels[c]);
    return;
  }
  if (declipLatency > 0) {
    declip.process(block.channels, n);
    meters.declipCount += declip.repaired;
    declip.repaired = 0;
  }
  if (spectralLatency > 0) {
    spectral.process(block, n);
    foldMax(meters.spectralResonanceCut, spectral.resonanceCutMax);
    foldMax(meters.spectralNoiseReduction, spectral.noiseReductionMax);
    foldMax(meters.spectralBreathClickReduction, spectral.breathReductionMax);
    foldMax(meters.spectralBreathClickReduction, spectral.declickReductionMax);
    meters.breathActive = meters.breathActive || spectral.breathActive;
    meters.spectralRan = true;
  }
  // Frame k of the block is repaired audio once the repairs have taken in more than their latency.
  const int64_t filledFrom = static_cast<int64_t>(latency) - repairWarm;
  repairWarm += n;
  if (repairMix >= 1.0f && on && filledFrom <= 0) return;
  float mix = repairMix;
  for (int k = 0; k < n; ++k) {
    const bool wanted = on && k >= filledFrom;
    mix = wanted ? std::min(1.0f, mix + repairStep) : std::max(0.0f, mix - repairStep);
    if (mix >= 1.0f) continue;  // the repaired sample as it is, however the blocks fall
    for (int c = 0; c < 2; ++c) {
      float* y = block.channels[c];
      y[k] = repairInput[c][k] + (y[k] - repairInput[c][k]) * mix;
    }
  }
  repairMix = mix;
  if (!on && mix <= 0.0f) stopRepairs();
}

void Engine::runStages(AudioBlock block, int n) noexcept {
  inputGain.process(block, n);
  // The guard's detector reads the input before the low cut when the block names a detector
  // corner (a pop the low cut thinned is still seen), else the audio as the rider takes it;
  // either comes out of the key ring ahead of the guard's audio by the guard's lead.
  const bool keyFromInput = settings[idx::kPlosiveDetectorFrequency] > 0.0f;
  const int32_t lead = std::min(plosiveGuard.lead, rider.lookahead);
  const int32_t keyDelay = rider.lookahead - lead + (keyFromInput ? cleanup.lookahead : 0);
  const auto takeKey = [&] {
    const float* l = block.channels[0];
    const float* r = block.channels[1];
    for (int i = 0; i < n; ++i) plosiveKey[i] = plosiveKeyRing.push((l[i] + r[i]) * 0.5f, keyDelay);
  };
  if (keyFromInput) takeKey();
  lowCut.process(block, n);
  humNotches.process(block, n);
  cleanup.process(block, n);
  if (!keyFromInput) takeKey();
  rider.process(block.channels, n);
  plosiveGuard.process(block, n, plosiveKey);
  correctiveEq.process(block, n);
  toneHold.process(block, n);
  lowBank.process(block, n);
  dynamicBand1.process(block, n);
  comp1.process(block.channels, n);
  comp2.process(block.channels, n);
  dynamicBand2.process(block, n);
  toneEq.process(block, n);
  deEsser1.process(block, n);
  highBank.process(block, n);
  saturator.process(block.channels, n);
  deEsser2.process(block, n);
  highCut.process(block, n);
  outputGain.process(block, n);
}

void Engine::foldStageMeters(Meters& m) noexcept {
  foldMax(m.cleanupReduction, cleanup.meter);
  foldMax(m.comp1Reduction, comp1.maxReduction);
  foldMax(m.comp2Reduction, comp2.maxReduction);
  foldMax(m.deEsser1Reduction, deEsser1.reductionMeter);
  foldMax(m.plosiveReduction, plosiveGuard.meter);
  foldMax(m.outputLimiterReduction, outputLimiter.maxReduction);
  float* const eq[6] = {&correctiveEq.core.reductionMeter[0], &toneEq.core.reductionMeter[0],
                        &correctiveEq.core.reductionMeter[1], &correctiveEq.core.reductionMeter[2],
                        &toneEq.core.reductionMeter[1],       &toneEq.core.reductionMeter[2]};
  for (int k = 0; k < 6; ++k) foldMax(m.eqBandReduction[k], *eq[k]);
  foldMax(m.dynamicBand1Reduction, dynamicBand1.core.reductionMeter[0]);
  foldMax(m.dynamicBand2Reduction, dynamicBand2.core.reductionMeter[0]);
  foldMax(m.deEsser2Reduction, deEsser2.reductionMeter);
  foldMax(m.lowBankReduction, lowBank.reductionMeter);
  foldMax(m.highBankReduction, highBank.reductionMeter);
  m.riderGain = rider.gain;
  m.toneHoldGain = toneHold.currentGain();
}

// 15. The chain against the equally delayed dry signal, and the bypass gain under it.
void Engine::crossfade(AudioBlock block, int n, bool audible, Meters& meters) noexcept {
  float outputPeak = meters.outputPeak;
  for (int start = 0; start < n; start += kChunk) {
    const int m = std::min(kChunk, n - start);
    const float fadeOld = fadeCurrent;
    const float fadeNew = fadeHold > 0 ? fadeOld : moveToward(fadeOld, fadeTarget, fadeStep * static_cast<float>(m));
    fadeHold = std::max(0, fadeHold - m);
    const float gainOld = bypassGainCurrent;
    float gainNew = gainOld;
    if (gainOld != bypassGainTarget) {
      gainNew = std::fabs(bypassGainTarget - gainOld) <= 1e-5f
                    ? bypassGainTarget
                    : gainOld + (bypassGainTarget - gainOld) * bypassGainCoefficient;
    }
    const float fadeSlope = (fadeNew - fadeOld) / static_cast<float>(m);
    const float gainSlope = (gainNew - gainOld) / static_cast<float>(m);
    for (int c = 0; c < 2; ++c) {
      float* y = block.channels[c] + start;
      const float* d = dry[c] + start;
      for (int k = 0; k < m; ++k) {
        const float step = static_cast<float>(k + 1);
        const float g = gainOld + step * gainSlope;
        const float dryPart = g * d[k];
        y[k] = audible ? dryPart + (y[k] - dryPart) * (fadeOld + step * fadeSlope) : dryPart;
        outputPeak = std::max(outputPeak, std::fabs(y[k]));
      }
    }
    fadeCurrent = fadeNew;
    bypassGainCurrent = gainNew;
  }
  meters.outputPeak = outputPeak;
}

}  // namespace zd::chain
