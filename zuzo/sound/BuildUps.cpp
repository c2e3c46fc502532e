/*
 * Turns the level of one frequency band, taken relative to a reference band, into a curve of cuts
 * in dB. The work has two steps that share a BuildUp: the measuring step splits the excess, per
 * track frame, into a pitch-driven part, a median and a slow baseline, and the gain step reads
 * these back at each control-grid point. Grid points and track frames are spaced differently, so
 * both steps convert between them through sample centres. The two band series must be filled
 * before finishBuildUps runs, and the gain step yields zeros until found is set.
 */
#include "zuzo/sound/BuildUps.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "zuzo/measure/BandEnvelope.hpp"
#include "zuzo/measure/LoudnessCurve.hpp"
#include "zuzo/measure/Percentile.hpp"
#include "zuzo/measure/VoiceLevel.hpp"
#include "zuzo/measure/WorkSplit.hpp"

namespace zd::prep {
namespace {

constexpr int kMinVoicedFrames = 20;
constexpr float kEnvelopeMs = 12.0f;
constexpr float kMaxCutApplied = 0.3f;  // a deepest cut of this much or less is left alone
constexpr std::int64_t kPointChunk = 16384;  // grid points a chunk of the cut curve

// A frame series read at a fractional frame position: linear between frames,
// held at both ends.
float atFrame(const std::vector<float>& v, double u) noexcept {
  // The order of these checks keeps i + 1 in range below: a single-frame series has last = 0 and
  // returns its only value for every u.
  if (v.empty()) return 0.0f;
  const auto last = static_cast<std::int64_t>(v.size()) - 1;
  if (u <= 0.0) return v.front();
  const auto i = static_cast<std::int64_t>(u);
  if (i >= last) return v.back();
  const float w = static_cast<float>(u - static_cast<double>(i));
  const float lo = v[static_cast<std::size_t>(i)];
  return lo + w * (v[static_cast<std::size_t>(i) + 1] - lo);
}

}  // namespace

EnvelopeBand buildUpBand(int bandKind, double frequencyHz, double q) noexcept {
  return {bandKind, 1, frequencyHz, q, kEnvelopeMs};
}

EnvelopeBand buildUpReference() noexcept { return {kEnvelopeBand, 1, 1700.0, 0.5, kEnvelopeMs}; }

void measureBuildUps(const std::vector<float>& mono, const CurveGrid& grid, const VoiceTrack& track, int bandKind,
                     BuildUp& result, double sampleRate, double frequencyHz, double q) {
  // finishBuildUps leaves fields untouched when it stops early or the pitch hardly varies, so they
  // must start at their defaults.
  result = BuildUp{};
  bandEnvelopes(mono, grid, sampleRate, buildUpBand(bandKind, frequencyHz, q), result.bandLevelDb,
                buildUpReference(), result.referenceDb);
  finishBuildUps(grid, track, result);
}

// Both band series need a value for every grid point, and grid.hop must not be 0, as neither is
// checked here.
void finishBuildUps(const CurveGrid& grid, const VoiceTrack& track, BuildUp& result) {
  const auto frames = static_cast<std::size_t>(std::max(track.frameCount, 0));
  if (track.voiced.size() < frames || track.f0Hz.size() < frames || track.phraseIndex.size() < frames) return;
  std::vector<float> pitches;
  for (std::size_t j = 0; j < frames; ++j) {
    if (track.voiced[j] != 0) pitches.push_back(track.f0Hz[j]);
  }
  if (pitches.size() < kMinVoicedFrames || grid.points < 1) return;
  const float median = percentileRounded(pitches, 50.0f);

  // Band excess per frame, and octaves from the median pitch on the voiced frames.
  std::vector<float> excess(frames);
  std::vector<float> octaves(frames, 0.0f);
  const std::int64_t hop = track.hop;
  for (std::size_t j = 0; j < frames; ++j) {
    const std::int64_t centre = static_cast<std::int64_t>(j) * hop + hop / 2;
    // Track frames whose centre lies past the grid read its last point.
    const auto k = static_cast<std::size_t>(std::min(centre / grid.hop, grid.points - 1));
    excess[j] = result.bandLevelDb[k] - result.referenceDb[k];
    if (track.voiced[j] != 0) octaves[j] = std::clamp(std::log2(track.f0Hz[j] / median), -1.5f, 1.5f);
  }

  // Least-squares line of excess over octaves, voiced frames only. With half the frames at -0.5
  // octave and 6 dB, half at +0.5 and 0 dB, the variance is 0.25, the covariance -1.5 and the
  // slope -6 dB per octave.
  double sx = 0.0, sxx = 0.0, sxe = 0.0, se = 0.0;
  for (std::size_t j = 0; j < frames; ++j) {
    if (track.voiced[j] == 0) continue;
    sx += octaves[j];
    sxx += static_cast<double>(octaves[j]) * octaves[j];
    sxe += static_cast<double>(octaves[j]) * excess[j];
    se += excess[j];
  }
  const double n = static_cast<double>(pitches.size());
  const double meanX = sx / n;
  const double variance = sxx / n - meanX * meanX;
  // A spread of 0.08 octave or less, about one semitone, is too narrow to give a steady slope, so
  // the slope stays as it was.
  if (variance > 0.0064) {
    result.pitchSlopeDb = static_cast<float>(std::clamp((sxe - meanX * se) / (n * variance), -24.0, 6.0));
  }

  result.pitchPartDb.assign(frames, 0.0f);
  for (std::size_t j = 0; j < frames; ++j) {
    if (track.voiced[j] != 0) result.pitchPartDb[j] = octaves[j] * result.pitchSlopeDb;
  }
  widenMask(result.pitchPartDb, track.voiced, 0.0f);
  smoothLevels(result.pitchPartDb, nullptr, 2.0f);
  std::vector<float> voicedExcess;
  voicedExcess.reserve(pitches.size());
  // The part subtracted is the smoothed one, the same series the gain step adds back to the
  // expected level.
  for (std::size_t j = 0; j < frames; ++j) {
    excess[j] -= result.pitchPartDb[j];
    if (track.voiced[j] != 0) voicedExcess.push_back(excess[j]);
  }
  result.medianExcessDb = percentileRounded(std::move(voicedExcess), 50.0f);

  // The slow baseline follows the pitch-corrected excess phrase by phrase, as the
  // phrase ride follows loudness, and holds the nearest phrase over the pauses.
  LoudnessCurve series;
  series.momentaryDb = std::move(excess);
  phraseLevelCurve(series, track, 60, result.baselineDb, 15.0f, result.medianExcessDb);
  std::vector<std::uint8_t> inPhrase(frames);
  for (std::size_t j = 0; j < frames; ++j) inPhrase[j] = track.phraseIndex[j] >= 0;
  widenMask(result.baselineDb, inPhrase, result.medianExcessDb);
  smoothLevels(result.baselineDb, nullptr, 3.0f);
  // Set last, so a result that stopped early is never used for a cut.
  result.found = true;
}

float buildUpGainCurve(const BuildUp& result, const CurveGrid& grid, const VoiceTrack& track,
                       const std::vector<float>& voiceLevel, std::vector<float>& gain, float a, float b, float c,
                       float d, float e, float f) {
  const auto points = static_cast<std::size_t>(std::max<std::int64_t>(grid.points, 0));
  // Zeroed before the checks, so each early return still leaves one value per grid point.
  gain.assign(points, 0.0f);
  if (!result.found || points == 0 || result.bandLevelDb.size() < points || result.referenceDb.size() < points) {
    return 0.0f;
  }
  const auto frames = static_cast<std::size_t>(std::max(track.frameCount, 0));
  std::vector<float> sustained(std::min(frames, result.baselineDb.size()));
  for (std::size_t j = 0; j < sustained.size(); ++j) {
    // With a = 0.5, b = 2, a median of 3 dB and a baseline of 9 dB, the sustained cut is 0.5 * 4 =
    // 2 dB.
    sustained[j] = a * std::clamp(result.baselineDb[j] - (result.medianExcessDb + b), 0.0f, 8.0f);
  }

  const double trackHop = std::max(track.hop, 1);
  // Every point stands alone, so the points go in fixed chunks side by side; the largest
  // cut is the largest of the chunks' largest, which no order changes.
  const auto chunks = static_cast<std::size_t>((static_cast<std::int64_t>(points) + kPointChunk - 1) / kPointChunk);
  std::vector<float> largestOfChunk(chunks, 0.0f);
  forEachChunk(static_cast<std::int64_t>(points), kPointChunk, [&](std::int64_t first, std::int64_t last) {
    float largestHere = 0.0f;
    for (auto i = static_cast<std::size_t>(first); i < static_cast<std::size_t>(last); ++i) {
      const std::int64_t centre = std::min(static_cast<std::int64_t>(i) * grid.hop + grid.hop / 2, grid.frames - 1);
      // Frame j is centred at (j + 0.5) hops, hence the half frame taken off: with a hop of 480,
      // sample 480 gives u of about 0.5, midway between frames 0 and 1.
      const double u = (static_cast<double>(centre) + 0.5) / trackHop - 0.5;
      const float baseline = atFrame(result.baselineDb, u);
      const float pitchPart = atFrame(result.pitchPartDb, u);
      const float voice = atFrame(voiceLevel, u);
      const float s = atFrame(sustained, u);

      // A raised baseline already earns the sustained cut, so a jump counts only from above it; a
      // low baseline does not lower the threshold under the median.
      const float floorLevel = std::max(result.medianExcessDb, baseline);
      const float band = result.bandLevelDb[i];
      const float jump = band - (result.referenceDb[i] + d + pitchPart + floorLevel);
      float m = c * std::clamp(jump, 0.0f, 8.0f);
      if (m > 0.0f) {
        // No momentary cut while the band is 20 dB or more under the voice, all of it from 12 dB under.
        const float g = std::clamp((band + 20.0f - voice) / 8.0f, 0.0f, 1.0f);
        // Smoothstep, so the weight has no corners at either end: 16 dB under the voice gives g =
        // 0.5 and half the cut.
        m *= g * g * (3.0f - 2.0f * g);
      }
      const float cut = std::min((s + m) * f, e);
      // The test keeps a negative cut from becoming a boost.
      gain[i] = cut > 0.0f ? -cut : 0.0f;
      largestHere = std::max(largestHere, cut);
    }
    // Each chunk writes its own slot, so the threads share no maximum.
    largestOfChunk[static_cast<std::size_t>(first / kPointChunk)] = largestHere;
  });
  float largest = 0.0f;
  for (const float v : largestOfChunk) largest = std::max(largest, v);
  // The value returned is the largest cut before smoothing; at or under the threshold, gain keeps
  // its unsmoothed cuts.
  if (largest > kMaxCutApplied) smoothCurve(gain, 8.0f, grid.rate);
  return largest;
}

}  // namespace zd::prep
