#pragma once
// Build-up cuts: boom (a low-pass band under about 1.5 x the singer's f0) and
// mud (a band-pass at the mud centre) are cut only where and when they build up.
// measureBuildUps follows the band against a mid-range reference band (1700 Hz,
// Q 0.5), takes out the part of that excess that follows the sung pitch (a
// regression on the pitch in octaves), and finds the take's typical excess and
// a slow per-phrase baseline. buildUpGainCurve turns that into a cut on the
// control grid: a sustained part where a phrase's baseline stands above the
// typical excess, plus a momentary part where the band jumps above its expected
// level while it is loud against the voice.
//
// Threads: called on the Vora worker; the band meter and the cut curve's points run
// side by side in fixed chunks in its arena (zuzo/measure/WorkSplit.hpp), so the
// results do not depend on the number of threads. They keep nothing and allocate only
// their outputs and working vectors.
#include <vector>

#include "zuzo/measure/BandEnvelope.hpp"
#include "zuzo/measure/GainCurves.hpp"
#include "zuzo/measure/VoiceTrack.hpp"

namespace zd::prep {

struct BuildUp {
  bool found = false;               // at least 20 voiced frames
  std::vector<float> bandLevelDb;   // per grid point: the measured band
  std::vector<float> referenceDb;   // per grid point: the 1700 Hz reference band
  std::vector<float> pitchPartDb;   // per track frame: the excess explained by the pitch
  std::vector<float> baselineDb;    // per track frame: slow per-phrase pitch-corrected excess
  float medianExcessDb = 0.0f;      // over the voiced frames
  float pitchSlopeDb = 0.0f;        // dB of excess per octave, within -24..6
};

// bandKind 0 measures a low-pass band, 1 a band-pass band, at frequencyHz and q.
// result is replaced; found stays false (the rest unspecified) with fewer than
// 20 voiced frames.
void measureBuildUps(const std::vector<float>& mono, const CurveGrid& grid, const VoiceTrack& track, int bandKind,
                     BuildUp& result, double sampleRate, double frequencyHz, double q);

// The two bands measureBuildUps follows: the measured band (bandKind, frequencyHz, q) and
// the reference. A caller that feeds the meter itself (a BandEnvelopeMeter into
// bandLevelDb and referenceDb of a cleared result) finishes with finishBuildUps.
EnvelopeBand buildUpBand(int bandKind, double frequencyHz, double q) noexcept;
EnvelopeBand buildUpReference() noexcept;

// The rest of measureBuildUps once result's two bands are measured.
void finishBuildUps(const CurveGrid& grid, const VoiceTrack& track, BuildUp& result);

// gain gets one value per grid point, <= 0 dB: -min((S + M) f, e) with the
// sustained part S = a clamp(baseline - (median + b), 0, 8) and the momentary
// part M = c clamp(band - (reference + d + pitch part + max(median, baseline)),
// 0, 8), weighted down as the band falls from 12 to 20 dB under the voice level
// (one value per track frame). Returns the largest cut (>= 0); only when it
// exceeds 0.3 dB is the curve smoothed over 8 ms. All zeros without a result.
float buildUpGainCurve(const BuildUp& result, const CurveGrid& grid, const VoiceTrack& track,
                       const std::vector<float>& voiceLevel, std::vector<float>& gain, float a, float b, float c,
                       float d, float e, float f);

}  // namespace zd::prep
