#pragma once
// zd::chain::BandBank: up to eight narrow dynamic cuts in series. Each band measures its own
// region against a voice key (150..2500 Hz) and, when it stands above its threshold, is pulled
// down through a knee and a slope by at most its range. A sibilance-aware bank blends a second
// rule set per sample by how much the 4.2 kHz-and-up band stands against the band below 2.5 kHz.
// The chain runs a low bank (resonances and boom) and a high bank (harshness and sibilance); the
// bank fitting drives its own instances and calls detect directly.
//
// Threads: the engine (or a fit) owns the bank and makes every call; prepare, setBands and
// process neither allocate nor lock.
#include <cstdint>

#include "dsp/AudioBlock.hpp"
#include "dsp/filters/Biquad.hpp"

namespace zd::chain {

// How a bank listens and reacts. Times in ms; the fitting's filter Q is read only by the bank
// fitting, which builds its band energy filters with it.
struct BankTiming {
  float bandRise;
  float bandFall;
  float keyRise;
  float keyFall;
  float attack;
  float release;
  float knee;   // dB
  float fitQ;
  int32_t mode;  // 1: blend in the sibilant rule set
};

inline constexpr BankTiming kLowBankTiming{4.0f, 60.0f, 4.0f, 150.0f, 8.0f, 90.0f, 6.0f, 1.89f, 0};
inline constexpr BankTiming kHighBankTiming{0.5f, 25.0f, 0.5f, 150.0f, 1.5f, 60.0f, 6.0f, 3.78f, 1};

// One band: rule set A for voiced sound, B for sibilants.
struct BankBand {
  float frequency = 1000.0f;
  float q = 2.0f;
  float thresholdA = 40.0f;
  float rangeA = 0.0f;
  float slopeA = 0.6f;
  float thresholdB = 40.0f;
  float rangeB = 0.0f;
  float slopeB = 0.8f;
};

// The cut in dB a band asks for standing v dB over its threshold, through a knee of width
// kneeDb and the given slope (before its range caps it). The bank fitting replays the same rule.
inline float bankKneeCut(float v, float kneeDb, float slope) noexcept {
  const float half = kneeDb * 0.5f;
  if (v <= -half) return 0.0f;
  if (v < half) return (v + half) * (v + half) * slope / (2.0f * kneeDb);
  return v * slope;
}

struct BandBank {
  static constexpr int32_t kMaxBands = 8;
  static constexpr int32_t kBandFields = 8;  // a band as setBands reads it, in BankBand's order

  struct Filter {  // a mono section
    BiquadCoeffs c;
    double z1 = 0.0;
    double z2 = 0.0;
    double process(double x) noexcept {
      const double y = c.b0 * x + z1;
      z1 = c.b1 * x - c.a1 * y + z2;
      z2 = c.b2 * x - c.a2 * y;
      return y;
    }
  };
  struct StereoFilter {
    BiquadCoeffs c;
    double z1[2] = {0.0, 0.0};
    double z2[2] = {0.0, 0.0};
  };

  float reductionMeter = 0.0f;  // largest band reduction since the owner last zeroed it, dB
  float meanReduction = 0.0f;   // over the bands and samples of the last block, dB

  double sampleRate = 48000.0;
  int32_t channels = 2;
  int32_t count = 0;
  BankTiming timing = kHighBankTiming;
  BankBand bands[kMaxBands];
  bool designed[kMaxBands] = {};
  bool anyActive = false;
  Filter keyHighPass, keyLowPass;
  Filter sibilanceHighPass, sibilanceLowPass;
  Filter detectors[kMaxBands];
  StereoFilter bandFilters[kMaxBands];
  float bandRise = 0.0f, bandFall = 0.0f, keyRise = 0.0f, keyFall = 0.0f;
  float sibilanceRise = 0.0f, sibilanceFall = 0.0f;
  float reductionAttack = 1.0f, reductionRelease = 1.0f;
  float keyEnvelope = 0.0f;
  float highEnvelope = 0.0f;
  float lowEnvelope = 0.0f;
  float bandEnvelopes[kMaxBands] = {};
  float reductions[kMaxBands] = {};

  // Rate, channels, the timing and everything derived from it, the key and sibilance filters;
  // states, envelopes, reductions and meters 0. Band filters are designed again on the next
  // setBands, since they were made for the old rate.
  void prepare(int32_t channelCount, const BankTiming& table, double rate) noexcept;

  // bandValues holds bandCount records of kBandFields floats; at most eight are read. Ranges
  // are scaled (and floored at 0) and set B's thresholds offset as they are stored.
  void setBands(const float* bandValues, int32_t bandCount, float rangeScaleA, float rangeScaleB,
                float thresholdOffsetB) noexcept;

  // One detector step on a mono sample: each band's level against the voice key in dB, the
  // sibilance weight (0 voiced .. 1 sibilant; always 0 without sibilance mode) and, when
  // detectorOut is given, each band's detector output.
  void detect(float* levels, float& weight, float* detectorOut, float x) noexcept;

  // In place; frames <= 0 does nothing.
  void process(AudioBlock block, int32_t frames) noexcept;

  // Filter memories, envelopes, reductions and meters to 0; parameters and coefficients stay.
  void clear() noexcept;
};

}  // namespace zd::chain
