#pragma once
// Alignment profiles: a recording reduced to 10 ms frames of 26 comparable numbers
// (24 spectral-shape values, loudness above the recording's gate, level slope), with
// its frame levels, active marks and a 1 ms amplitude envelope.
//
// The lead is described once (describeLead), which also yields the statistics that
// scale every later profile; each take is described against them (describeTake), so
// both profiles are in the lead's units and neither keeps its long-term tone colour.
//
// Threads: plain functions and values, used on the Vora worker only. The progress
// view's flags are polled every 256 frames. Allocation failures propagate as
// std::bad_alloc; the caller turns them into its sentence.
#include <array>
#include <cstdint>
#include <vector>

#include "zuzo/AudioBuffer.hpp"
#include "zuzo/VoraSettings.hpp"

namespace zd::prep {

inline constexpr int kAlignBands = 24;
inline constexpr int kAlignValues = 26;  // per frame: the bands, loudness, slope

struct AlignProfile {
  double sampleRate = 0.0;
  int hop = 0;                        // samples per 10 ms frame
  int frames = 0;
  std::vector<float> values;          // frames x 26, frame after frame
  std::vector<float> levels;          // frame level in dB
  std::vector<std::uint8_t> active;   // 1 where the level is above the gate
  std::vector<float> envelope;        // mean |mono| at 1 ms spacing
  float gate = -60.0f;                // dB

  AlignProfile() = default;
  AlignProfile(const AlignProfile&) = default;
  AlignProfile& operator=(const AlignProfile&) = default;
  AlignProfile(AlignProfile&&) noexcept = default;
  AlignProfile& operator=(AlignProfile&&) noexcept = default;
  ~AlignProfile();

  // Back to the empty profile, storage given back.
  void reset() noexcept;

  // At least one frame and exactly 26 values for each.
  bool valid() const noexcept {
    return frames >= 1 && values.size() == static_cast<std::size_t>(frames) * kAlignValues;
  }

  const float* frame(int i) const noexcept { return values.data() + static_cast<std::size_t>(i) * kAlignValues; }
};

// Taken from the lead's active frames. The empty record scales nothing away: means and
// band scales 0, the two last scales 1.
struct LeadStats {
  std::array<float, kAlignBands> bandMean{};   // band level relative to its frame mean, dB
  std::array<float, kAlignBands> bandScale{};  // 1 / max(std of that, 1.5 dB)
  float levelScale = 1.0f;                     // 1 / max(std of level above the gate, 2 dB)
  float slopeScale = 1.0f;                     // 1 / max(std of the level slope, 1 dB)
};

// Describes the lead and derives the statistics from it. False for audio without
// channels or samples, when the progress view asks to stop, or for an invalid result.
bool describeLead(const AudioBuffer& lead, AlignProfile& profile, LeadStats& stats, const Progress& progress);

// Describes a take in the lead's units. Same failures as describeLead.
bool describeTake(const AudioBuffer& take, const LeadStats& lead, AlignProfile& profile, const Progress& progress);

// Transform size of the frame spectra: the smallest power of two not below 16 ms.
int alignTransformSize(double sampleRate) noexcept;

// Band levels (frames x 24, dB) and frame levels (dB) of the mono mix, one frame per hop
// centred half a hop after its start. False when asked to stop (every 256 frames) or
// for a hop below 1.
bool frameSpectra(const std::vector<float>& mono, double sampleRate, int hop, std::vector<float>& bandLevels,
                  std::vector<float>& levels, const Progress& progress);

// max(90th percentile - 45 dB, 10th percentile + 12 dB) of the frame levels, with the
// percentiles at floor(0.9 m) and floor(0.1 m), m = count - 1; -60 for no frames.
float levelGate(const std::vector<float>& levels);

// The lead statistics from the unfloored band levels of the frames above the gate.
void normalizeProfile(const std::vector<float>& bandLevels, const std::vector<float>& levels, float gate,
                      LeadStats& stats);

// Fills levels, active, frames and the 26 values of each frame from the band levels, the
// frame levels and profile.gate, with the lead's scales (and the lead's mean shape when no
// frame of this profile is active).
void profileValues(const std::vector<float>& bandLevels, const std::vector<float>& levels, const LeadStats& lead,
                   AlignProfile& profile);

// Mean absolute value of the mono mix around every millisecond.
void millisecondEnvelope(const std::vector<float>& mono, double sampleRate, std::vector<float>& envelope);

}  // namespace zd::prep
