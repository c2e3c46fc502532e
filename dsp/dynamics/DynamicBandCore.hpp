#pragma once
// The dynamic band EQ core: up to eight bell, shelf or notch sections in series whose settings
// glide once per 32-frame chunk, each of which can lower its own gain while its region (heard
// through a detector filter) stands above the wideband level by more than a threshold. The
// chain's corrective EQ, dynamic bands and tone EQ and the master's tone EQ are this core with
// their own band counts and the options below.
//
// Threads: one owner calls everything. prepare, the setters and process neither allocate nor
// lock; the record is a plain value embedded in its owner.
#include <cstdint>

#include "dsp/AudioBlock.hpp"
#include "dsp/filters/Biquad.hpp"

namespace zd {

// Band types as the requests carry them; any other value is a bell.
namespace DynamicBandType {
inline constexpr int32_t bell = 0;
inline constexpr int32_t lowShelf = 1;
inline constexpr int32_t highShelf = 2;
inline constexpr int32_t notch = 5;
}  // namespace DynamicBandType

// One band's parameters, as the filter glides through them (current) or as last asked (target).
struct DynamicBandParams {
  int32_t type = DynamicBandType::bell;
  float frequency = 1000.0f;
  float gain = 0.0f;  // dB
  float q = 1.0f;
  bool on = false;
  float range = 0.0f;      // largest dynamic cut, dB
  float threshold = 0.0f;  // band level over the wideband level where cutting starts, dB
};

// A band request before clamping; on counts above 0.5.
struct DynamicBandRequest {
  float on = 0.0f;
  float type = 0.0f;
  float frequency = 1000.0f;
  float gain = 0.0f;
  float q = 1.0f;
  float range = 0.0f;
  float threshold = 0.0f;
};

// What the owners differ in when they prepare.
struct DynamicBandOptions {
  // The chain starts every prepared record with all sections bypassed; the master keeps the
  // flags (its sections keep their coefficients either way).
  bool clearActiveOnPrepare = true;
  // The master forgets the gain its sections were designed for; the chain keeps it.
  bool clearGainInUseOnPrepare = false;
  // The chain starts its detector filters from silence on prepare; the master keeps their
  // states there and clears them when its engine resets.
  bool clearDetectorsOnPrepare = true;
  // The master's largest cut counts from prepare on, through its resets; the chain's meter
  // empties on clear.
  bool clearKeepsReductionMeter = false;
};

struct DynamicBandCore {
  static constexpr int kMaxBands = 8;
  static constexpr int kChunk = 32;

  struct Section {
    BiquadCoeffs c;
    double z1[2] = {0.0, 0.0};
    double z2[2] = {0.0, 0.0};
  };
  struct Detector {
    BiquadCoeffs c;
    double z1 = 0.0;
    double z2 = 0.0;
  };

  // Per band: the dynamic cut at the last chunk start, and the largest since the owner last
  // zeroed the meter (clearMeters) or prepared the record.
  float reductionNow[kMaxBands] = {};
  float reductionMeter[kMaxBands] = {};

  int32_t bands = 1;
  DynamicBandOptions options;
  double sampleRate = 48000.0;
  int32_t channels = 2;
  float glide = 0.1f;
  float envelopeAttack = 0.0f;
  float envelopeRelease = 0.0f;
  float reductionAttack = 0.0f;
  float reductionRelease = 0.0f;

  DynamicBandParams current[kMaxBands];
  DynamicBandParams target[kMaxBands];
  bool active[kMaxBands] = {};
  bool notchWasOn[kMaxBands] = {};  // a notch stays active one chunk after it is switched off
  Section section[kMaxBands];
  Detector detector[kMaxBands];
  float bandEnvelope[kMaxBands] = {};
  float reduction[kMaxBands] = {};
  float gainInUse[kMaxBands] = {};
  float widebandEnvelope = 0.0f;
  int32_t chunkPhase = 0;
  int32_t aheadPhase = 0;  // detectAhead's own place in the chunk

  DynamicBandCore(int32_t bandCount, DynamicBandOptions opts) noexcept;

  // Rate, channels (1 or 2), the glide and follower coefficients; meters, reductions,
  // envelopes, filter states and the chunk phase zeroed; every band back to its initial
  // parameters. Section and detector coefficients stay.
  void prepare(int32_t channelCount, double rate) noexcept;

  // Clamps the request into the target band. With force, or when the type changes, the band
  // jumps there at once (section designed now); otherwise it glides there in process. The
  // detector is redesigned when the type, the frequency (by more than 0.5 Hz) or Q (by more
  // than 0.01) changed, and whenever the band jumps.
  void setBand(int32_t index, const DynamicBandRequest& request, bool force) noexcept;

  // Redesigns one band's detector from its target band; its state is kept.
  void setDetector(int32_t index) noexcept;

  // Filters block in place; frames <= 0 does nothing.
  void process(AudioBlock block, int32_t frames) noexcept;

  // process in two halves, for a pipeline whose settings stay put: detectAhead runs the side
  // chains over the frames (the block as it comes in, left alone) and records every band's cut
  // at each chunk start into cuts, kMaxBands floats a start; filterDetected filters the same
  // frames from those cuts. The side chains can run a stretch ahead of the filters: every
  // stretch through detectAhead and then filterDetected gives the bits of process. Each returns
  // the chunk starts it recorded or read (at most frames / kChunk + 1).
  int32_t detectAhead(AudioBlock block, int32_t frames, float* cuts) noexcept;
  int32_t filterDetected(AudioBlock block, int32_t frames, const float* cuts) noexcept;

  // Running state back to what prepare leaves (filter memories, envelopes, reductions,
  // meters unless the options keep them, chunk phase); parameters and coefficients stay.
  void clear() noexcept;

  void clearMeters() noexcept;

  // The band section for a type, frequency, Q and gain: a notch is a -30 dB bell with Q at
  // least 2, shelves are shelves, anything else a bell.
  static BiquadCoeffs designSection(int32_t type, double rate, float frequency, float q, float gainDb) noexcept;
  // The detector filter: a high-pass below a high shelf, a low-pass above a low shelf, a
  // 0 dB-peak band-pass around a bell or notch.
  static BiquadCoeffs designDetector(const DynamicBandParams& band, double rate) noexcept;

 private:
  void clearRunning(bool detectors) noexcept;
  void startChunk(const float* cutAtStart) noexcept;
  bool detecting() const noexcept;
  void detect(AudioBlock block, int32_t offset, int32_t count) noexcept;
  void filter(AudioBlock block, int32_t offset, int32_t count) noexcept;
};

}  // namespace zd
