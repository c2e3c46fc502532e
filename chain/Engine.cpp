#include "chain/Engine.hpp"

#include <algorithm>
#include <cmath>

#include "chain/fx/EchoTime.hpp"
#include "chain/StageSetup.hpp"
#include "chain/TonePlan.hpp"

namespace zd::chain {

namespace {
int32_t roundSamples(double x) { return static_cast<int32_t>(std::lround(x)); }

constexpr Settings kDefaultBlock{};

// The compressors' detector and mix glide, as the fitting's compressor renders set them: comp 1
// detects peaks, comp 2 a smoothed power.
void prepareCompressor(CompressorCore& comp, bool power, double fs) noexcept {
  comp.channels = 2;
  comp.rmsMode = power ? 1 : 0;
  comp.rmsCoef = static_cast<float>(1.0 - std::exp(-200.0 / fs));
  comp.mixCoef = static_cast<float>(1.0 - std::exp(-1066.6666666666667 / fs));
  comp.mix = comp.mixTarget = 1.0f;
  comp.clearState();
}
}  // namespace

Engine::~Engine() { destroyStageBuffers(fxSends); }

void Engine::prepare(double fs) {
  sampleRate = fs;
  inputGain.prepare(fs);
  outputGain.prepare(fs);

  // The stages in processing order.
  lowCut.prepare(2, fs, true);
  humNotches.prepare(2, fs);
  cleanup.prepare(2, fs, 1.5f);
  rider.prepare(2, fs);
  plosiveGuard.prepare(2, fs);
  plosiveKeyRing.prepare(static_cast<int64_t>(cleanup.lookahead) + rider.maxLookahead() + 8);
  correctiveEq.prepare(2, fs);
  toneHold.prepare(2, fs);
  lowBank.prepare(2, kLowBankTiming, fs);
  dynamicBand1.prepare(2, fs);
  prepareCompressor(comp1, false, fs);
  prepareCompressor(comp2, true, fs);
  dynamicBand2.prepare(2, fs);
  toneEq.prepare(2, fs);
  highCut.prepare(2, fs, false);
  deEsser1.prepare(2, fs, 0.8);
  highBank.prepare(2, kHighBankTiming, fs);
  saturator.prepare(2, fs);
  deEsser2.prepare(2, fs, 0.0);
  fxSends.prepare(fs);
  outputLimiter.prepare(2, fs, -1.0f);
  spectral.prepare(2, fs);
  declip.prepare(2, fs);

  riderLookaheadMax = std::max(0, std::min(roundSamples(0.025 * fs), roundSamples(0.03 * fs)));
  computeLatencies();
  insertAllowance = roundSamples(0.042 * fs) + kSaturatorLatency;
  insertLatency = spectralLatency = declipLatency = 0;
  declip.repaired = 0;

  // The spectral repair's latency is not in effect yet, but the rings leave room for it.
  const int64_t dryLength = static_cast<int64_t>(fixedLatency) + riderLookaheadMax + insertAllowance +
                            spectral.latency() + declip.lookahead + 268;  // 268: one 256 block + 12
  const int64_t processedLength = static_cast<int64_t>(stageLatency) + riderLookaheadMax + 268;
  for (DelayRing& ring : dryRings) ring.prepare(dryLength);
  for (DelayRing& ring : repairRings) ring.prepare(static_cast<int64_t>(spectral.latency()) + declip.lookahead + 268);
  repairStep = static_cast<float>(100.0 / fs);
  stopRepairs();
  for (DelayRing& ring : processedRings) ring.prepare(processedLength);

  bypassGainCoefficient = static_cast<float>(1.0 - std::exp(-266.6666666666667 / fs));
  fadeStep = static_cast<float>(3.3333333333333335 / fs);
  fadeCurrent = fadeTarget = 0.0f;
  snap = true;
  stageMix = 0.0f;
  insertSounding = false;
  framesRendered = 0;
  bypassGainCurrent = bypassGainTarget = 1.0f;
  prepared = true;

  on = false;
  update(true);
}

// The rider's look-ahead in use, the stage latency and the fixed latency; the same sums for
// prepare and for a Tracking switch.
void Engine::computeLatencies() {
  int32_t lookahead = tracking ? 0 : riderLookaheadMax;
  lookahead = std::min(lookahead, rider.maxLookahead());
  if (lookahead < 1) lookahead = 0;
  rider.lookahead = lookahead;
  stageLatency = cleanup.lookahead + deEsser1.lookahead + rider.lookahead + kSaturatorLatency;
  fixedLatency = outputLimiter.lookahead + stageLatency;
}

void Engine::setTracking(bool value) {
  tracking = value;
  computeLatencies();
  rider.clearState();
  updateLatency();
}

void Engine::applySettings(const Settings& block, bool force) {
  const bool wasOn = on;
  // Blocks come from stored state: a non-finite value would pass every clamp and reach the
  // audio, so the engine's copy takes that index's default instead.
  for (int i = 0; i < Settings::kSize; ++i) settings[i] = std::isfinite(block[i]) ? block[i] : kDefaultBlock[i];
  on = settings.isOn(idx::kChainOn);
  if (on && !wasOn) {
    if (framesRendered == 0) {
      snap = true;
      stageMix = 1.0f;
    }
    if (insert != nullptr && insert->isActive()) {
      force = true;
      if (stageMix <= 0.0f) clearStagesKeepInsert();
    } else {
      clearStages();
      // The repairs start again from their reset in the render, which stands in for them until
      // they have filled their latency.
      // The dry rings keep the stream: the dry path stays aligned and present through the
      // fade, while the cleared stages fill.
      for (DelayRing& ring : processedRings) ring.clear();
      fadeHoldPending = !snap;
      framesRendered = 0;
      if (insert != nullptr) insert->reset();
      insertSounding = false;
      force = true;
    }
  }
  update(force);
}

void Engine::update(bool force) {
  const Settings& s = settings;
  const double fs = sampleRate;

  // 1. The spectral repair reads its own copy of the block. A reset it takes here while the
  // repairs still fade out starts them again from their stand-in.
  const bool spectralWasEnabled = spectral.enabled;
  setSpectral(spectral, s, on);
  if (spectral.enabled && !spectralWasEnabled) stopRepairs();

  // 2., 3. De-clip threshold, then which latency-carrying stages count.
  setDeClip(declip, s);
  updateLatency();

  // 4. to 8. The front end.
  setInputGain(inputGain, s, overrides, force);
  setCleanup(cleanup, s, controls, overrides);
  setHumNotches(humNotches, s, controls, force);
  setRider(rider, s, controls, overrides);
  setPlosiveGuard(plosiveGuard, s, controls, overrides);

  // 9., 10. The tone plan to the cut filters and EQ bands; the dynamic bands.
  TonePlan plan;
  buildTonePlan(plan, s, controls, eqAdjust, fs);
  setPlanStages(lowCut, highCut, correctiveEq, toneEq, plan, controls, force);
  setDynamicBands(dynamicBand1, dynamicBand2, s, force);

  // 11. to 17. Dynamics, de-essers, banks and tone hold.
  setComp1(comp1, s, controls, overrides, fs, force);
  setComp2(comp2, s, controls, overrides, fs, force);
  setDeEsser1(deEsser1, s, controls, overrides, fs);
  setDeEsser2(deEsser2, s, controls, fs);
  setLowBank(lowBank, s, controls);
  setToneHold(toneHold, s, controls);
  setHighBank(highBank, s, controls, overrides, plan, fs);

  // 18. to 20. Saturation, output level and the FX sends, the echo time last.
  setSaturator(saturator, s, controls, overrides, force);
  setOutputGain(outputGain, s, controls, overrides, force);
  setFxSends(fxSends, s, controls, force);
  updateEchoTime(force);
}

void Engine::updateEchoTime(bool force) {
  applyEchoTiming(fxSends.echo, settings, controls.echoDivisionMode, tempo, force);
}

void Engine::reset() {
  clearStages();
  spectral.reset();
  clearRings();
  stopRepairs();
  fadeHoldPending = false;
  fadeHold = 0;
  framesRendered = 0;
  if (insert != nullptr) insert->reset();
  insertSounding = false;
  update(true);
  snap = true;
  stageMix = on ? 1.0f : 0.0f;
  bypassGainCurrent = bypassGainTarget;
}

void Engine::clearStages() {
  clearStageStates();
  outputLimiter.clear();
}

// While the insert still sounds the output limiter keeps its state, so the output path does
// not jump.
void Engine::clearStagesKeepInsert() { clearStageStates(); }

// Every stage's running state back to what its prepare leaves, parameters kept; the output
// limiter, the gains, the spectral repair and the de-clip are not touched.
void Engine::clearStageStates() {
  lowCut.clear();
  humNotches.clear();
  cleanup.clear();
  rider.clearState();
  plosiveGuard.clear();
  plosiveKeyRing.clear();
  correctiveEq.clear();
  toneHold.clear();
  lowBank.clear();
  dynamicBand1.clear();
  comp1.clearState();
  comp2.clearState();
  dynamicBand2.clear();
  toneEq.clear();
  highCut.clear();
  deEsser1.clearState();
  highBank.clear();
  saturator.clearState();
  deEsser2.clearState();
  fxSends.clear();
}

void Engine::clearRings() {
  for (DelayRing& ring : dryRings) ring.clear();
  for (DelayRing& ring : processedRings) ring.clear();
  for (DelayRing& ring : repairRings) ring.clear();
}

void Engine::stopRepairs() noexcept {
  repairsRunning = false;
  repairMix = 0.0f;
  repairWarm = 0;
}

// The latencies count from what the block asks for, whether the chain is on or off: a host
// sees one latency through the switch, and the dry signal stays where it was. Whether the
// repairs run is the render's (while the chain is on).
void Engine::updateLatency() {
  const bool spectralCounts = settings.isOn(idx::kSpectralOn) && spectral.onSwitch != 0 &&
                              spectral.anyRepairActive() && !tracking;
  spectralLatency = spectralCounts ? spectral.latency() : 0;
  declipLatency = settings[idx::kDeClipThreshold] > 0.0f && !tracking ? declip.lookahead : 0;
}

}  // namespace zd::chain
