#include "chain/Engine.hpp"

#include <algorithm>
#include <cmath>

namespace zd::chain {

namespace {
int32_t roundSamples(double x) { return static_cast<int32_t>(std::lround(x)); }
}  // namespace

void Ring::allocate(int64_t atLeast) {
  uint32_t size = 16;
  while (static_cast<int64_t>(size) < atLeast) size <<= 1;
  data.assign(size, 0.0f);
  mask = size - 1;
  index = 0;
}

void Ring::clear() {
  std::fill(data.begin(), data.end(), 0.0f);
  index = 0;
}

void Engine::prepare(double fs) {
  sampleRate = fs;
  // Stage look-aheads, each as its stage's prepare sets it.
  cleanupLookahead = roundSamples(0.0015 * fs);
  rider.prepare(2, fs);
  deEsser1Lookahead = roundSamples(0.001 * fs * 0.8);
  outputLimiter.prepare(2, fs, -1.0f);
  outputLimiterLookahead = outputLimiter.lookahead;
  spectral.prepare(2, fs);
  declip.prepare(2, fs);

  riderLookaheadMax = std::max(0, std::min(roundSamples(0.025 * fs), roundSamples(0.03 * fs)));
  computeLatencies();
  insertAllowance = roundSamples(0.042 * fs) + kSaturatorLatency;
  insertLatency = spectralLatency = declipLatency = 0;
  declip.repaired = 0;

  const int64_t dryLength = static_cast<int64_t>(fixedLatency) + riderLookaheadMax + insertAllowance +
                            spectral.latency() + declip.lookahead + 268;  // 268: one 256 block + 12
  const int64_t processedLength = static_cast<int64_t>(stageLatency) + riderLookaheadMax + 268;
  for (Ring& ring : dryRings) ring.allocate(dryLength);
  for (Ring& ring : processedRings) ring.allocate(processedLength);

  bypassGainCoefficient = static_cast<float>(1.0 - std::exp(-266.6666666666667 / fs));
  fadeStep = static_cast<float>(3.3333333333333335 / fs);
  fadeCurrent = fadeTarget = 0.0f;
  snap = true;
  stageMix = 0.0f;
  insertSounding = false;
  framesRendered = 0;
  bypassGainCurrent = bypassGainTarget = 1.0f;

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
  stageLatency = cleanupLookahead + deEsser1Lookahead + rider.lookahead + kSaturatorLatency;
  fixedLatency = outputLimiterLookahead + stageLatency;
}

void Engine::setTracking(bool value) {
  tracking = value;
  computeLatencies();
  rider.clearState();
  updateLatency();
}

void Engine::applySettings(const Settings& block, bool force) {
  const bool wasOn = on;
  settings = block;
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
      spectral.reset();
      clearRings();
      framesRendered = 0;
      if (insert != nullptr) insert->reset();
      insertSounding = false;
      force = true;
    }
  }
  update(force);
}

void Engine::update(bool force) {
  (void)force;
  spectral.settings = settings;
  spectral.enabled = settings.isOn(idx::kSpectralOn) && settings.isOn(idx::kChainOn);
  spectral.update();
  updateLatency();
}

void Engine::reset() {
  clearStages();
  spectral.reset();
  clearRings();
  framesRendered = 0;
  if (insert != nullptr) insert->reset();
  insertSounding = false;
  update(true);
  snap = true;
  stageMix = on ? 1.0f : 0.0f;
  bypassGainCurrent = bypassGainTarget;
}

void Engine::clearStages() { rider.clearState(); }

void Engine::clearStagesKeepInsert() { rider.clearState(); }

void Engine::clearRings() {
  for (Ring& ring : dryRings) ring.clear();
  for (Ring& ring : processedRings) ring.clear();
}

void Engine::updateLatency() {
  if (!on) {
    spectralLatency = 0;
    declipLatency = 0;
    return;
  }
  const bool spectralRuns = spectral.enabled && spectral.onSwitch != 0 && spectral.anyRepairActive() && !tracking;
  if (spectralRuns) {
    if (spectralLatency == 0) spectral.reset();
    spectralLatency = spectral.latency();
  } else {
    spectralLatency = 0;
  }
  const bool declipRuns = settings[idx::kDeClipThreshold] > 0.0f && !tracking;
  if (declipRuns) {
    if (declipLatency == 0) declip.clear();
    declipLatency = declip.lookahead;
  } else {
    declipLatency = 0;
  }
}

}  // namespace zd::chain
