// The figures after preparation (and the voice and pause levels of the source on the same
// frames), then the 1600-point display series and the hand-over of the result.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "zuzo/prepare/PrepareCleanup.hpp"
#include "zuzo/prepare/PrepareStages.hpp"
#include "zuzo/prepare/PrepareThreads.hpp"
#include "zuzo/measure/BandEnvelope.hpp"
#include "zuzo/measure/LoudnessCurve.hpp"
#include "zuzo/measure/LowEnd.hpp"
#include "zuzo/measure/Measures.hpp"
#include "zuzo/measure/Percentile.hpp"
#include "zuzo/measure/WorkSplit.hpp"

namespace zd::prep {

namespace {

constexpr std::int64_t kDisplayPoints = 1600;
constexpr std::int64_t kDisplayChunk = 50;  // display points a chunk

// The end is cut to the channel's length and an empty range gives 0, so callers may pass a span
// that runs past the samples; `from` must not be negative.
float largestMagnitude(const std::vector<float>& samples, std::int64_t from, std::int64_t to) noexcept {
  float peak = 0.0f;
  const std::int64_t end = std::min<std::int64_t>(to, static_cast<std::int64_t>(samples.size()));
  for (std::int64_t i = from; i < end; ++i) peak = std::max(peak, std::fabs(samples[static_cast<std::size_t>(i)]));
  return peak;
}

// The source's largest magnitude in frames from .. to - 1 of one channel, read in place or,
// when the source is set aside, back into `piece`; false when it cannot be read.
bool sourcePeak(const Session& session, int channel, std::int64_t from, std::int64_t to, std::vector<float>& piece,
                float& peak) {
  if (!session.sourceAside) {
    peak = largestMagnitude(channel == 0 ? session.source.left : session.source.right, from, to);
    return true;
  }
  // The clamp and the early return come before the cast to an unsigned count: a span past the end
  // would otherwise turn into a huge size. An empty span counts as read, with a peak of 0, so
  // false is left for a failed read.
  const std::int64_t end = std::min(to, session.sourceFrames());
  peak = 0.0f;
  if (end <= from) return true;
  const auto count = static_cast<std::size_t>(end - from);
  piece.resize(count);
  if (!session.readSource(channel, static_cast<std::size_t>(from), count, piece.data())) return false;
  for (const float x : piece) peak = std::max(peak, std::fabs(x));
  return true;
}

}  // namespace

// Fills the report's figures, including the level offset that fillDisplay scales the source by, so
// it has to run first; fillDisplay also moves the audio out of the state.
void measureAfter(PrepareState& state) {
  const Session& session = state.session;
  const VoiceTrack& track = state.track();
  Report& report = state.report;
  Measures& after = report.after;
  Measures& before = report.before;

  // The mono mix is made before the tasks start, because several of them read it at the same time.
  state.refreshMono();
  // Each group of figures the loudness stage may have handed over has its own flag; where a flag
  // is off, the figure is measured here from the prepared audio.
  const KnownOutputFigures& known = state.output;
  // Every figure below reads the prepared audio or its mono mix, or the source, and writes
  // its own.
  const int h = static_cast<int>(state.hop());
  const std::vector<float>& mono = state.monoMix();
  std::vector<float> afterLevels;
  const std::vector<float>* sourceLevels = nullptr;
  sideBySide(
      [&] { sourceLevels = &sourceBlockLevels(state); },
      [&] {
        after.loudness = known.loudnessKnown ? known.loudness : integratedLoudness(state.audio, 0.0f);
        after.samplePeak = samplePeakDb(state.audio);
      },
      [&] { after.truePeak = known.truePeakKnown ? known.truePeak : truePeakDb(state.audio); },
      [&] {
        LoudnessCurve curve;
        if (known.framesKnown) {
          loudnessCurveOfFrames(known.frames, track, curve);
        } else {
          loudnessCurve(mono, track, curve, state.fs);
        }
        after.syllableSpread = curve.syllableSpreadDb;
        after.phraseSpread = curve.phraseSpreadDb;
      },
      [&] { blockLevelsDb(mono, h, afterLevels); },
      [&] {
        after.sibilanceOverVoice =
            known.sibilanceKnown
                ? sibilanceOverVoice(known.sibilanceBand, known.sibilanceOverall, state.grid, track)
                : measureSibilance(session.takeAnalysis, mono, state.grid, track, state.fs);
      },
      [&] { after.lowMids = longTermSpectrum(mono, track, session.lowEnd, state.fs); });
  // This waits until the tasks are done, since the peak and the loudness come from two different
  // ones. A true peak of -1 and a loudness of -14 give 13.
  after.peakToLoudness = after.truePeak - after.loudness;
  const std::vector<float>& beforeLevels = *sourceLevels;

  std::vector<float> afterVoiced, beforeVoiced, afterPauses, beforePauses;
  // The shortest of the four lengths bounds the loop, so each index below is valid in all of them;
  // a negative frame count becomes 0 before the cast, which would otherwise wrap.
  const std::size_t frames =
      std::min({static_cast<std::size_t>(std::max<std::int64_t>(state.frameCount(), 0)), afterLevels.size(),
                beforeLevels.size(), track.voiced.size()});
  // Source and prepared levels are taken at the same frames, so each pair of lists has equal
  // length and one size check below covers both.
  for (std::size_t t = 0; t < frames; ++t) {
    if (track.voiced[t] != 0) {
      afterVoiced.push_back(afterLevels[t]);
      beforeVoiced.push_back(beforeLevels[t]);
    }
    if (t < session.pauseBlocks.size() && session.pauseBlocks[t] != 0) {
      afterPauses.push_back(afterLevels[t]);
      beforePauses.push_back(beforeLevels[t]);
    }
  }
  // With fewer than five frames the median is not taken and the report's fields keep the values
  // they had.
  if (afterVoiced.size() >= 5) {
    after.voiceLevel = percentileRounded(std::move(afterVoiced), 50.0f);
    before.voiceLevel = percentileRounded(std::move(beforeVoiced), 50.0f);
  }
  if (afterPauses.size() >= 5) {
    after.pauseLevel = percentileRounded(std::move(afterPauses), 50.0f);
    before.pauseLevel = percentileRounded(std::move(beforePauses), 50.0f);
    after.voiceOverNoise = after.voiceLevel - after.pauseLevel;
    before.voiceOverNoise = before.voiceLevel - before.pauseLevel;
  }

  // Prepared at -14 and source at -23 give 9 dB, which fillDisplay turns into a factor of about
  // 2.82.
  report.abOffsetDb = after.loudness - before.loudness;
}

void fillDisplay(PrepareState& state, Result& result) {
  const Session& session = state.session;
  const VoiceTrack& track = state.track();
  const std::int64_t n = state.n;
  const std::int64_t h = state.hop();
  const std::int64_t frames = std::min<std::int64_t>(
      {state.frameCount(), static_cast<std::int64_t>(state.levelChange.size()),
       static_cast<std::int64_t>(track.voiceRegion.size()), static_cast<std::int64_t>(track.breath.size())});
  // Raises or lowers the source envelope by the loudness difference, so both envelopes are drawn
  // at matching loudness.
  const float k = std::pow(10.0f, state.report.abOffsetDb / 20.0f);

  std::vector<float> sourceEnvelope(kDisplayPoints, 0.0f);
  std::vector<float> preparedEnvelope(kDisplayPoints, 0.0f);
  std::vector<float> levelChange(kDisplayPoints, 0.0f);
  std::vector<std::uint8_t> kinds(kDisplayPoints, 0);
  const AudioBuffer& audio = state.audio;
  // Every point stands alone, so they go in fixed chunks side by side.
  std::atomic<bool> sourceLost{false};
  forEachChunk(kDisplayPoints, kDisplayChunk, [&](std::int64_t from, std::int64_t to) {
    std::vector<float> sourcePiece;
    // The flag only stops work early and guards no other data, so a relaxed read is enough.
    for (std::int64_t q = from; q < to && !sourceLost.load(std::memory_order_relaxed); ++q) {
      const auto qu = static_cast<std::size_t>(q);
      // With 4,800,000 samples, point 1 covers 3000 to 5999. In a take shorter than 1600 samples,
      // neighbouring points share a sample, as b is at least a + 1; only an empty take leaves the
      // span empty.
      const std::int64_t a = std::min(n * q / kDisplayPoints, n);
      const std::int64_t b = std::min(std::max(n * (q + 1) / kDisplayPoints, a + 1), n);
      float source = 0.0f;
      float prepared = 0.0f;
      for (int ch = 0; ch < audio.channels; ++ch) {
        const std::vector<float>& out = ch == 0 ? audio.left : audio.right;
        prepared = std::max(prepared, largestMagnitude(out, a, b));
        float in = 0.0f;
        if (!sourcePeak(session, ch, a, b, sourcePiece, in)) {
          sourceLost = true;
          return;
        }
        source = std::max(source, in);
      }
      sourceEnvelope[qu] = k * source;
      preparedEnvelope[qu] = prepared;

      // b is exclusive, hence b - 1: with a hop of 480, samples 3000 to 5999 touch frames 6 to 12.
      // Both ends are held to the last frame, so samples after it reuse that frame.
      const std::int64_t first = frames > 0 ? std::min(a / h, frames - 1) : 0;
      const std::int64_t last = frames > 0 ? std::min((b - 1) / h, frames - 1) : -1;
      // Without frames the point keeps a level change of 0 and gets kind 1; its envelopes are
      // already written.
      if (frames <= 0 || b <= a || last < first) {
        kinds[qu] = 1;
        continue;
      }
      float change = 0.0f;
      std::int64_t region = 0;
      std::int64_t breaths = 0;
      for (std::int64_t t = first; t <= last; ++t) {
        const auto tu = static_cast<std::size_t>(t);
        // Keeps the sign of the strongest change: -6 and 4 give -6.
        if (std::fabs(state.levelChange[tu]) > std::fabs(change)) change = state.levelChange[tu];
        region += track.voiceRegion[tu] != 0 ? 1 : 0;
        breaths += track.breath[tu] != 0 ? 1 : 0;
      }
      const std::int64_t count = last - first + 1;
      levelChange[qu] = change;
      // Voice region in at least half the frames gives 1, else breath in at least half gives 2,
      // else any voice region at all gives 1, else 0. Of 7 frames, 3 in a voice region and 4 of
      // breath give 2; 1 and 2 give 1.
      kinds[qu] = 2 * region >= count ? 1 : (2 * breaths >= count ? 2 : (region > 0 ? 1 : 0));
    }
  });
  // Checked before the first write to the result, and before the audio is moved out of the state.
  if (sourceLost) {
    state.sourceLost = true;  // the result stays untouched
    return;
  }

  result.points = static_cast<std::int32_t>(kDisplayPoints);
  result.sourceEnvelope = std::move(sourceEnvelope);
  result.preparedEnvelope = std::move(preparedEnvelope);
  result.levelChange = std::move(levelChange);
  result.pointKinds = std::move(kinds);
  result.report = state.report;
  result.audio = std::move(state.audio);
}

}  // namespace zd::prep
