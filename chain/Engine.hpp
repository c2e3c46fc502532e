#pragma once
// zd::chain::Engine: the fitted vocal chain. The plug-in owns one for its whole life; the
// fitting builds short-lived ones to render takes offline.
//
// Threads: the engine has no lock and no atomic member. All calls for one engine come from
// one thread at a time; its owner serialises them (the plug-in applies blocks under its
// settings mutex).
//
// What is here so far: the lifecycle (prepare, applySettings, reset, updateLatency, Tracking),
// the latency bookkeeping with the look-aheads of the stages that carry latency, the dry and
// processed-input rings, the crossfade fields and the insert pointer. The stages themselves
// and the block render join it later, each in place of the look-ahead figure it stands for.
#include <cstdint>
#include <vector>

#include "chain/DeClip.hpp"
#include "chain/OutputLimiter.hpp"
#include "chain/Rider.hpp"
#include "chain/Settings.hpp"
#include "chain/Spectral.hpp"
#include "suite/ChainInsert.hpp"

namespace zd::chain {

// The delay of the saturator's oversampling filters, counted wherever a saturator runs.
inline constexpr int32_t kSaturatorLatency = 39;

struct Ring {
  std::vector<float> data;
  uint32_t mask = 0;
  uint32_t index = 0;
  void allocate(int64_t atLeast);
  void clear();
};

class Engine {
 public:
  Engine() = default;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Allocates. Must run before the first render and on every rate change; turns the chain off.
  void prepare(double sampleRate);
  // Copies the block and applies it; force updates the stages even when nothing changed.
  void applySettings(const Settings& block, bool force);
  // Turns the block into stage parameters.
  void update(bool force);
  // Clears every state and re-applies the current block with force.
  void reset();
  void clearStages();
  void clearStagesKeepInsert();
  // Decides which latency-carrying stages (spectral repair, de-clip) run.
  void updateLatency();
  // Low-latency mode: no rider look-ahead, no spectral repair, no de-clip.
  void setTracking(bool tracking);

  // Sum of the three latency terms the plug-in reports.
  int32_t reportedLatencyTerms() const noexcept { return fixedLatency + spectralLatency + declipLatency; }
  // What the rack's modules align to, and the rest of the fixed path latency.
  int32_t fixedDelay() const noexcept { return stageLatency; }
  int32_t fixedDelayRemainder() const noexcept { return fixedLatency - stageLatency; }

  double sampleRate = 48000.0;
  double tempo = 90.0;
  Settings settings;
  bool on = false;
  int32_t cleanupLookahead = 72;        // cleanup expander, 1.5 ms
  Rider rider;
  int32_t deEsser1Lookahead = 38;       // first de-esser, 0.8 ms
  OutputLimiter outputLimiter;          // ceiling -1 dB
  int32_t outputLimiterLookahead = 48;  // its look-ahead, max(8, 1 ms)
  int32_t fixedLatency = 0;             // output limiter look-ahead + stage latency
  int32_t insertLatency = 0;            // 0..insert allowance, set by every render
  int32_t insertAllowance = 0;          // lround(0.042 fs) + 39
  int32_t spectralLatency = 0;          // in effect: 0 or the spectral repair's latency
  DeClip declip;
  int32_t declipLatency = 0;            // in effect: 0 or the de-clip look-ahead
  int32_t riderLookaheadMax = 0;        // min(lround(0.025 fs), lround(0.03 fs))
  bool tracking = false;
  Spectral spectral;
  Ring dryRings[2];
  Ring processedRings[2];
  ChainInsert* insert = nullptr;        // never owned
  int32_t stageLatency = 0;             // cleanup + de-esser 1 + rider look-ahead + 39
  float stageMix = 0.0f;
  bool insertSounding = false;
  float fadeCurrent = 0.0f;
  float fadeTarget = 0.0f;
  float fadeStep = 0.0f;
  bool snap = true;
  int64_t framesRendered = 0;
  float bypassGainCurrent = 1.0f;
  float bypassGainTarget = 1.0f;
  float bypassGainCoefficient = 0.0f;

 private:
  void computeLatencies();
  void clearRings();
};

}  // namespace zd::chain
