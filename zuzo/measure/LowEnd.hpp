#pragma once
// The body of the voice, the region from about 150 Hz to 2.5 kHz where boom,
// mud and boxiness live:
// - collectVoicedAudio gathers the parts of a take in or near the voice, so the
//   take analysis sees the voice and not long silences, noise or bleed;
// - lowEndProfile turns the take analysis into the voice's tone spectrum
//   relative to its mid band, its pitch and the low-mid band where mud would sit;
// - longTermSpectrum measures how far that low-mid band stands above the
//   natural-voice target compared with the mid band (the low-mids figure).
//
// Threads: plain functions on the caller's thread (the Vora worker). They keep
// no state and allocate only their outputs and working vectors; an allocation
// failure propagates to the job step that called them.
#include <vector>

#include "analysis/TakeAnalysis.hpp"

namespace zd::prep {

struct VoiceTrack;

struct LowEndProfile {
  bool valid = false;             // made from a valid analysis with a band within 630..2500 Hz
  std::vector<float> bandFreqs;   // the analysis's band centres, Hz
  std::vector<float> relLevelsDb; // tone spectrum minus its mean over the bands within 630..2500 Hz
  float f0 = 150.0f;              // the voice's pitch, Hz
  float lowF0 = 80.0f;            // the lowest useful pitch, Hz
  float upperLimit = 12000.0f;    // the highest band with tone above the noise, Hz
  float bandLoHz = 250.0f;        // the low-mid band
  float bandHiHz = 500.0f;
  bool bandFound = false;         // the low-mid band is wide enough to be measured
  float bandExcessDb = 0.0f;      // mean of relLevelsDb over kToneTarget inside the band
};

// Appends the frames within 75 frames of the voice region, run by run, each run
// faded in and out over one frame's worth of samples (half the run when it is
// shorter). False, with out unspecified, when there is nothing to collect or the
// kept frames cover 90 % of the take or more: the caller then analyses it whole.
bool collectVoicedAudio(const std::vector<float>& mono, const VoiceTrack& track, std::vector<float>& out);

// The defaults (valid false) for an invalid analysis or one without a band
// centre within 630..2500 Hz.
LowEndProfile lowEndProfile(const analysis::TakeAnalysis& analysis);

// The low-mids figure in dB: the low-mid band's mean level over the target
// minus the mid band's (630..2500 Hz), from the summed spectrum of every fourth
// voiced frame. 0 without a low-mid band or with fewer than 8 such frames.
float longTermSpectrum(const std::vector<float>& mono, const VoiceTrack& track, const LowEndProfile& profile,
                       double sampleRate);

}  // namespace zd::prep
