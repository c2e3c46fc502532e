#pragma once
// zd::chain::Engine: the fitted vocal chain. The plug-in owns one for its whole life; the
// fitting builds short-lived ones to render takes offline.
//
// Threads: the engine has no lock and no atomic member. All calls for one engine come from
// one thread at a time; its owner serialises them (the plug-in applies blocks under its
// settings mutex).
//
// The engine owns every stage in processing order, the requested settings block, the controls,
// EQ adjustments and manual overrides layered on it, the latency bookkeeping, the rings that keep
// the dry signal aligned with the processed one, the on/off crossfade and a pointer to an insert
// (the Suite rack) that runs inside the chain.
//
// Owner protocol per render block: fade target = 1 when the chain is on or the insert reports
// itself active, else 0; when snap is set, fade current = fade target and snap cleared; set the
// bypass gain target (1 for plain bypass); add the block's frames to framesRendered.
#include <cstdint>
#include <vector>

#include "chain/dynamics/BandBank.hpp"
#include "chain/front/Cleanup.hpp"
#include "chain/Controls.hpp"
#include "chain/repair/DeClip.hpp"
#include "chain/dynamics/DynamicEq.hpp"
#include "chain/fx/FxSends.hpp"
#include "chain/front/GainGlide.hpp"
#include "chain/front/HumNotches.hpp"
#include "chain/Meters.hpp"
#include "chain/dynamics/OutputLimiter.hpp"
#include "chain/Overrides.hpp"
#include "chain/front/PlosiveGuard.hpp"
#include "chain/front/Rider.hpp"
#include "chain/Settings.hpp"
#include "chain/front/SlopeFilter.hpp"
#include "chain/repair/Repair.hpp"
#include "chain/dynamics/ToneHold.hpp"
#include "dsp/DelayRing.hpp"
#include "dsp/dynamics/CompressorCore.hpp"
#include "dsp/dynamics/DeEsser.hpp"
#include "dsp/dynamics/Saturator.hpp"
#include "suite/ChainInsert.hpp"

namespace zd::chain {

// The delay of the saturator's oversampling filters, counted wherever a saturator runs.
inline constexpr int32_t kSaturatorLatency = 39;

class Engine {
 public:
  // The largest block renderBlock takes in one piece; longer spans are split internally.
  static constexpr int kMaxBlock = 256;

  Engine() = default;
  ~Engine();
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
  // The echo's times from the settings, the division mode and the tempo.
  void updateEchoTime(bool force);
  // One block in place. Allocates, locks and throws nothing; the block is left untouched
  // before the first prepare.
  void renderBlock(AudioBlock block, int frames, Meters& meters) noexcept;

  // Sum of the three latency terms the plug-in reports.
  int32_t reportedLatencyTerms() const noexcept { return fixedLatency + spectralLatency + declipLatency; }
  // What the rack's modules align to, and the rest of the fixed path latency.
  int32_t fixedDelay() const noexcept { return stageLatency; }
  int32_t fixedDelayRemainder() const noexcept { return fixedLatency - stageLatency; }

  double sampleRate = 48000.0;
  double tempo = 90.0;
  Settings settings;  // the requested block, non-finite values replaced by their defaults
  Controls controls;
  EqAdjust eqAdjust;
  Overrides overrides;
  bool on = false;
  GainGlide inputGain;
  SlopeFilter lowCut;
  HumNotches humNotches;
  Cleanup cleanup;
  Rider rider;
  PlosiveGuard plosiveGuard;
  // The plosive guard's detector signal, handed to it ahead of its audio by its lead (at most
  // the rider's look-ahead, which delays the audio after the key is taken).
  DelayRing plosiveKeyRing;
  float plosiveKey[kMaxBlock] = {};
  float sendLevels[Cleanup::kTraceLength] = {};  // the effect sends' amount per 32 frames
  static_assert(Cleanup::kTraceStep * Cleanup::kTraceLength >= kMaxBlock);
  CorrectiveEq correctiveEq;
  ToneHold toneHold;
  BandBank lowBank;
  DynamicBand dynamicBand1;
  CompressorCore comp1;
  CompressorCore comp2;
  DynamicBand dynamicBand2;
  ToneEq toneEq;
  SlopeFilter highCut;
  DeEsser deEsser1;
  BandBank highBank;
  Saturator saturator;
  DeEsser deEsser2;
  GainGlide outputGain;
  FxSends fxSends;
  OutputLimiter outputLimiter;          // ceiling -1 dB
  int32_t fixedLatency = 0;             // output limiter look-ahead + stage latency
  int32_t insertLatency = 0;            // 0..insert allowance, set by every render
  int32_t insertAllowance = 0;          // lround(0.042 fs) + 39
  // The repairs' latencies count whenever the block asks for the repair, the chain on or off,
  // so that the chain's delay does not move at the switch; they run only while it is on, and a
  // delay line of their latency stands in for them while they do not.
  int32_t spectralLatency = 0;          // in effect: 0 or the spectral repair's latency
  DeClip declip;
  int32_t declipLatency = 0;            // in effect: 0 or the de-clip look-ahead
  int32_t riderLookaheadMax = 0;        // min(lround(0.025 fs), lround(0.03 fs))
  bool tracking = false;
  Spectral spectral;
  // The repairs' stand-in: the input delayed by their latency, and the share of the repaired
  // signal in what goes on (0 until a started repair has filled its latency, then a 10 ms fade;
  // the same fade down when they stop).
  DelayRing repairRings[2];
  float repairInput[2][kMaxBlock] = {};
  float repairMix = 0.0f;
  float repairStep = 0.0f;
  int64_t repairWarm = 0;      // frames the repairs have run since they started
  int32_t repairLatencyRunning = 0;
  bool repairsRunning = false;
  DelayRing dryRings[2];
  DelayRing processedRings[2];
  float dry[2][kMaxBlock] = {};
  ChainInsert* insert = nullptr;        // never owned
  int32_t stageLatency = 0;             // cleanup + de-esser 1 + rider look-ahead + 39
  float aligned[2][kMaxBlock] = {};     // processed input delayed by the stage latency
  float stageMix = 0.0f;
  bool insertSounding = false;
  float fadeCurrent = 0.0f;
  float fadeTarget = 0.0f;
  float fadeStep = 0.0f;
  bool snap = true;
  // After a switch-on that cleared the stages, the stage path is silent until the chain's
  // total latency has passed through it: the fade waits that long at the dry signal.
  bool fadeHoldPending = false;
  int32_t fadeHold = 0;  // frames the fade still waits
  int64_t framesRendered = 0;
  float bypassGainCurrent = 1.0f;
  float bypassGainTarget = 1.0f;
  float bypassGainCoefficient = 0.0f;

 private:
  void computeLatencies();
  void clearRings();
  void clearStageStates();
  void renderPiece(AudioBlock block, int frames, Meters& meters) noexcept;
  void runRepairs(AudioBlock block, int frames, Meters& meters) noexcept;
  void stopRepairs() noexcept;
  void runStages(AudioBlock block, int frames) noexcept;
  void foldStageMeters(Meters& meters) noexcept;
  void crossfade(AudioBlock block, int frames, bool audible, Meters& meters) noexcept;
  bool prepared = false;
};

}  // namespace zd::chain
