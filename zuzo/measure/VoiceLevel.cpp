/*
 * Turns a mono take and its voice track into one level in dB per track frame. The loudness curve
 * and the block levels are measured side by side from the same take, and their median gap over the
 * voiced frames becomes a single offset for all of it. The syllable levels of the phrase frames
 * are first spread over the pauses, then shifted and smoothed, so the smoothing runs over held
 * levels instead of the pauses' own.
 */
#include "zuzo/measure/VoiceLevel.hpp"

#include <algorithm>
#include <cstddef>

#include "zuzo/measure/GainCurves.hpp"
#include "zuzo/measure/Measures.hpp"
#include "zuzo/measure/Percentile.hpp"
#include "zuzo/measure/WorkSplit.hpp"

namespace zd::prep {

void widenMask(std::vector<float>& values, const std::vector<std::uint8_t>& marks, float fill) {
  const std::int64_t n = static_cast<std::int64_t>(std::min(values.size(), marks.size()));
  // nearest[i]: the last marked position at or before i (forward pass), then
  // replaced by the next one after i where that is strictly nearer (backward pass).
  std::vector<std::int64_t> nearest(static_cast<std::size_t>(n), -1);
  std::int64_t lastMarked = -1;
  for (std::int64_t i = 0; i < n; ++i) {
    if (marks[i]) lastMarked = i;
    nearest[i] = lastMarked;
  }
  // The fill runs to the end of values, also past n when marks is the shorter list.
  if (lastMarked < 0) {
    std::fill(values.begin(), values.end(), fill);
    return;
  }
  std::int64_t nextMarked = -1;
  for (std::int64_t i = n - 1; i >= 0; --i) {
    if (marks[i]) {
      nextMarked = i;
      continue;
    }
    const std::int64_t before = nearest[i];
    // With marks at 2 and 6, position 4 is as near to both and keeps 2, while position 5 takes 6.
    if (nextMarked >= 0 && (before < 0 || nextMarked - i < i - before)) nearest[i] = nextMarked;
  }
  for (std::int64_t i = 0; i < n; ++i) {
    // Reads go to marked positions and writes to unmarked ones, so working in place cannot pass a
    // filled value on.
    if (!marks[i]) values[i] = values[nearest[i]];
  }
}

void holdPhraseLevels(const std::vector<float>& values, const VoiceTrack& track, std::vector<float>& out,
                      float fill) {
  out = values;
  std::vector<std::uint8_t> marks(static_cast<std::size_t>(std::max(track.frameCount, 0)), 0);
  for (std::size_t t = 0; t < marks.size(); ++t) marks[t] = track.phraseIndex[t] >= 0 ? 1 : 0;
  widenMask(out, marks, fill);
}

void voiceLevelCurve(const std::vector<float>& mono, double sampleRate, const VoiceTrack& track,
                     LoudnessCurve& curve, std::vector<float>& out) {
  voiceLevelCurveFrom(mono, nullptr, sampleRate, track, curve, out);
}

void voiceLevelCurveFrom(const std::vector<float>& mono, const std::vector<double>* meanSquares, double sampleRate,
                         const VoiceTrack& track, LoudnessCurve& curve, std::vector<float>& out) {
  std::vector<float> blocks;
  sideBySide(
      [&] {
        if (meanSquares != nullptr) {
          loudnessCurveOfFrames(*meanSquares, track, curve);
        } else {
          loudnessCurve(mono, track, curve, sampleRate);
        }
      },
      [&] { blockLevelsDb(mono, track.hop, blocks); });

  // Moves the K-weighted loudness onto the RMS scale of the block levels.
  std::vector<float> differences;
  const std::size_t n = std::min({blocks.size(), curve.momentaryDb.size(), track.voiced.size()});
  for (std::size_t t = 0; t < n; ++t) {
    // A voiced frame at -20 dB in blocks and -23 dB in momentaryDb gives +3, the amount the curve
    // must rise.
    if (track.voiced[t]) differences.push_back(blocks[t] - curve.momentaryDb[t]);
  }
  const float offset = differences.size() >= 5 ? percentileRounded(std::move(differences), 50.0f) : 0.0f;

  holdPhraseLevels(curve.syllableLevelDb, track, out, curve.referenceLevelDb);
  for (float& v : out) v += offset;
  smoothLevels(out, nullptr, 3.0f);
}

}  // namespace zd::prep
