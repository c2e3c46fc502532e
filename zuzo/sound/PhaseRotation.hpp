#pragma once
// Phase rotation for headroom: a few low-frequency all-pass cascades, which
// leave the magnitude spectrum alone, are tried on the take; the one that lowers
// its peaks enough with the least added low-frequency delay is kept, so the
// final limiter has less to do.
//
// The peak measure is the mean, in dB, of the sample peak and of the level that
// only the loudest 0.01 % of samples exceed, read from a 2048-bin histogram
// spanning 0 .. 2 x a reference amplitude (no sorting).
//
// Threads: plain functions on the caller's thread (the Vora worker). They keep
// no state and allocate only their own working vectors; an allocation failure
// propagates to the job step that called them. applyRotation runs its sections
// as a pipeline in the arena the caller is in (zuzo/measure/WorkSplit.hpp).
#include <cstdint>
#include <functional>
#include <vector>

#include "dsp/filters/BiquadSection.hpp"
#include "zuzo/AudioBuffer.hpp"

namespace zd::prep {

// Candidate all-pass frequencies, tried in this order.
inline constexpr double kRotationFrequencies[4] = {100.0, 150.0, 220.0, 330.0};

// A cascade may add at most this much low-frequency delay.
inline constexpr double kRotationMaxDelayMs = 6.2;

// Low-frequency group delay of one section at f Hz, in ms: 1 / (pi Q f) with Q 0.7071.
constexpr double rotationSectionDelayMs(double frequencyHz) noexcept { return 450.1538410411167 / frequencyHz; }

struct PeakPercentile {
  float measureDb = 0.0f;     // (sample peak dB + 0.01 % level dB) / 2
  float samplePeakDb = 0.0f;  // 20 log10 of the largest magnitude (floor 1e-15)
};

// The peak measure of a signal; reference is a positive amplitude that maps to
// the middle of the histogram (levels above about 2 x reference share the top bin).
PeakPercentile peakPercentileDb(const std::vector<float>& signal, float reference);

// One tried cascade.
struct RotationTrial {
  double frequencyHz = 0.0;
  std::int32_t sections = 0;
  float headroomDb = 0.0f;  // peak measure of the excerpt minus that of the filtered excerpt
  float delayMs = 0.0f;     // sections x rotationSectionDelayMs
};

// The signal the trials are judged on. Up to 70 s (at an integral rate) it is
// the whole mono signal; a longer one is cut into whole one-second blocks and the
// 60 with the largest sample peaks are appended in descending order of their
// peaks, each with the 0.1 s before it and a 10 ms fade-in.
void headroomExcerpt(const std::vector<float>& mono, double sampleRate, std::vector<float>& excerpt);

// Every cascade of kRotationFrequencies within kRotationMaxDelayMs (ten in all),
// in trial order, each judged against the excerpt's own peak measure with the
// excerpt's sample peak as reference. Empty when the excerpt is silent.
void measureRotationTrials(const std::vector<float>& excerpt, double sampleRate, std::vector<RotationTrial>& trials);

// The trial to keep for `neededDb` of headroom, or -1 when the best one wins
// under 1 dB: among the trials that win at least min(needed + 0.2, best - 0.3),
// the one with the smallest delay (the earliest on equal delays).
int chooseRotationTrial(const std::vector<RotationTrial>& trials, float neededDb);

// What follows a rotation piece by piece: the next `count` rotated samples, in order.
using RotatedPiece = std::function<void(const float* samples, std::int64_t count)>;

// Runs `sections` all-pass sections at frequencyHz over one channel in place,
// each from a zero state; `rotated`, when given, then sees every rotated piece in order
// (beside the sections still working on later ones).
void applyRotation(std::vector<float>& samples, double sampleRate, double frequencyHz, int sections,
                   const RotatedPiece& rotated = {});

// The cascade a rotation keeps: sections all-pass sections at frequencyHz, and the
// headroom they win in dB; 0 sections when none is kept.
struct ChosenRotation {
  double frequencyHz = 0.0;
  int sections = 0;
  float headroomDb = 0.0f;
};

// The chosen cascade over one channel a section at a time, for a caller's pipeline: each
// section takes the channel's pieces in order, one after another, and hands them on to
// the next; the bits are those applyChosenRotation gives.
class RotationSections {
 public:
  RotationSections(const ChosenRotation& rotation, double sampleRate);
  int count() const noexcept { return static_cast<int>(cascade_.size()); }
  // Section `section` over the next n samples of the channel, in place.
  void run(int section, float* samples, std::int64_t n) noexcept;

 private:
  std::vector<BiquadSection> cascade_;
};

// Judges the cascades on the mono mix (or the single channel) of audio, which it
// leaves as it is: the cascade phaseRotateForHeadroom keeps.
ChosenRotation chooseRotation(const AudioBuffer& audio, float neededDb);
// chooseRotation in two steps: the trials of the cascades on audio, which need no
// headroom to aim at, and the cascade kept from them for `neededDb`.
std::vector<RotationTrial> judgeRotations(const AudioBuffer& audio);
ChosenRotation pickRotation(const std::vector<RotationTrial>& trials, float neededDb);
// Filters every channel with the chosen cascade (nothing for 0 sections).
void applyChosenRotation(AudioBuffer& audio, const ChosenRotation& rotation);
// The same, and for a one-channel buffer `rotated` sees the rotated pieces as
// applyRotation hands them on (with other channel counts it is not called).
void applyChosenRotation(AudioBuffer& audio, const ChosenRotation& rotation, const RotatedPiece& rotated);

// Judges the cascades on the mono mix (or the single channel) and, when one is
// kept, filters every channel with it. Returns the headroom won in dB, 0 when
// the audio was left unchanged (empty, silent, or no cascade winning 1 dB).
float phaseRotateForHeadroom(AudioBuffer& audio, float neededDb);

}  // namespace zd::prep
