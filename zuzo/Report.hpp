#pragma once
// The WHAT IT DID record of one prepared take, its before/after measures, its
// tone-EQ items, and the result one preparation hands back to the runner.
//
// Plain values without locks. A Report is trivially copyable and is copied
// byte for byte (the runner copies it into its status under its own mutex);
// a fresh one holds its listed defaults and zero in every other byte,
// padding included, so two reports compare equal byte for byte when their
// fields do.
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "zuzo/AudioBuffer.hpp"

namespace zd::prep {

// Eleven figures with one definition for the source take and the prepared one.
struct Measures {
  float loudness = -70.0f;          // LUFS, integrated
  float samplePeak = -120.0f;       // dBFS
  float truePeak = -120.0f;         // dBTP
  float voiceLevel = -120.0f;       // dB, median 10 ms level over voiced frames
  float pauseLevel = -120.0f;       // dB, the same over pause blocks
  float voiceOverNoise = 0.0f;      // dB, voiceLevel - pauseLevel
  float syllableSpread = 0.0f;      // dB
  float phraseSpread = 0.0f;        // dB
  float sibilanceOverVoice = 0.0f;  // dB
  float lowMids = 0.0f;             // dB
  float peakToLoudness = 0.0f;      // dB, truePeak - loudness

  static constexpr int kCount = 11;

  // The figure at its index in the order above (0 loudness .. 10 peakToLoudness).
  float& at(int index) noexcept { return this->*kFields[index]; }
  float at(int index) const noexcept { return this->*kFields[index]; }

 private:
  static constexpr float Measures::*kFields[kCount] = {
      &Measures::loudness,       &Measures::samplePeak,     &Measures::truePeak,
      &Measures::voiceLevel,     &Measures::pauseLevel,     &Measures::voiceOverNoise,
      &Measures::syllableSpread, &Measures::phraseSpread,   &Measures::sibilanceOverVoice,
      &Measures::lowMids,        &Measures::peakToLoudness};
};
static_assert(sizeof(Measures) == Measures::kCount * sizeof(float));

// One tone-EQ band as applied.
struct EqItem {
  static constexpr int kNameBytes = 12;

  char name[kNameBytes] = {};  // NUL-terminated, at most 11 characters
  std::int32_t kind = 0;       // filter kind of zd::designBiquad
  float frequencyHz = 0.0f;
  float gainDb = 0.0f;         // negative for a cut
  float q = 0.0f;

  // Stores the name cut to its first 11 characters; the rest of the field is zeroed.
  void setName(const char* text) noexcept {
    std::memset(name, 0, sizeof name);
    if (text == nullptr) return;
    for (int i = 0; i < kNameBytes - 1 && text[i] != '\0'; ++i) name[i] = text[i];
  }
};

struct Report {
  static constexpr int kMaxEqItems = 8;
  static constexpr float kMinEqGainDb = 0.5f;  // a smaller band is never listed

  bool voiceFound;
  double sampleRate;
  std::int32_t fileChannels;
  std::int32_t channels;
  std::int32_t channelMode;  // 0 mono or real stereo, 1 dual mono, 2 left only, 3 right only
  float seconds;
  float voicedSeconds;
  float voiceSeconds;
  std::int32_t clippedSamples;
  float medianF0;
  float lowCutHz;
  float humHz;
  std::int32_t humNotches;
  bool noiseProfileLearned;
  bool pausesSilent;
  bool backgroundUnsteady;
  float noiseCutDb;
  std::int32_t steadyTones;
  float steadyToneHz;
  std::int32_t clicks;
  std::int32_t pops;
  EqItem eq[kMaxEqItems];
  std::int32_t eqCount;
  std::int32_t rings;
  float boomHz;
  float boomCutDb;
  float mudHz;
  float mudCutDb;
  float sibilanceHz;
  float deEssTypicalDb;
  float deEssMaxDb;
  std::int32_t sibilants;
  std::int32_t phrases;
  float rideMinDb;
  float rideMaxDb;
  float peakCutTypicalDb;
  float peakCutMaxDb;
  std::int32_t breaths;
  float breathCutDb;
  float pauseCutDb;
  float phaseHeadroomDb;
  float totalGainDb;
  float limiterMaxDb;
  float targetLufs;
  float ceilingDb;
  float abOffsetDb;
  Measures before;
  Measures after;

  // A fresh report: every byte zero, then the few fields whose fresh value is not.
  Report() noexcept { reset(); }

  void reset() noexcept {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    sampleRate = 48000.0;
    fileChannels = 1;
    channels = 1;
    targetLufs = -18.0f;
    ceilingDb = -2.0f;
    before = Measures{};
    after = Measures{};
  }

  // How far (LU) the prepared loudness stays under the target: the peaks' share of the
  // gain the loudness stage could not give. 0 when it reached the target.
  float loudnessShortfallLu() const noexcept {
    const float under = targetLufs - after.loudness;
    return under > 0.0f ? under : 0.0f;
  }

  // Lists a tone-EQ band. A ninth band, or one under 0.5 dB either way, is not
  // listed; the result says whether it was.
  bool addEqItem(const char* name, int kind, float frequencyHz, float gainDb, float q) noexcept {
    if (eqCount >= kMaxEqItems || !(gainDb >= kMinEqGainDb || gainDb <= -kMinEqGainDb)) return false;
    EqItem& item = eq[eqCount++];
    item.setName(name);
    item.kind = kind;
    item.frequencyHz = frequencyHz;
    item.gainDb = gainDb;
    item.q = q;
    return true;
  }
};
static_assert(std::is_trivially_copyable_v<Report>);
static_assert(std::is_trivially_destructible_v<Report>);

// What one preparation hands back: the prepared take, its report and the four
// display series of the waveform view.
struct Result {
  AudioBuffer audio;                     // rate and channels of the session's working copy
  Report report;
  std::int32_t points = 0;               // 1600 after a successful run
  std::vector<float> sourceEnvelope;     // source peaks, scaled to the prepared loudness
  std::vector<float> preparedEnvelope;   // prepared peaks
  std::vector<float> levelChange;        // dB of the largest ride/leveling change per point
  std::vector<std::uint8_t> pointKinds;  // 1 voice region, 2 breath, 0 other
};

}  // namespace zd::prep
