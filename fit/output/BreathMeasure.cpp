/*
 * Compares the loudest breath stretches of a signal with its median voiced frame. One pass over
 * the frame classes collects voiced levels and groups neighbouring breath frames into stretches.
 * The voice median is needed next, because it decides which stretches are loud enough to keep. The
 * kept stretches are then reduced to one level each and the top few averaged. Marks let a first
 * call record its choice of frames and a later call measure the same frames again, for example
 * after the signal has been processed.
 */
#include "fit/output/BreathMeasure.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "fit/FitSwitches.hpp"

namespace zd::fit {
namespace {

using analysis::FrameClass;
using analysis::classByte;

constexpr std::size_t kMinVoiceFrames = 20;
constexpr float kQuietStretchDb = 30.0f;  // under the voice, a stretch is not a breath worth lowering

struct Stretch {
  std::vector<float> levels;
  std::vector<std::size_t> frames;
};

// Mean square of the hop-long middle of the frame, as dB.
float sliceLevel(const std::vector<float>& samples, std::size_t start, std::size_t hop) {
  double sum = 0.0;
  for (std::size_t k = start; k < start + hop; ++k) sum += static_cast<double>(samples[k]) * samples[k];
  // The floor turns digital silence into -300 dB instead of minus infinity.
  return static_cast<float>(10.0 * std::log10(std::max(1e-30, sum / static_cast<double>(hop))));
}

float mean(const float* first, std::size_t n) {
  double sum = 0.0;
  for (std::size_t k = 0; k < n; ++k) sum += first[k];
  return static_cast<float>(sum / static_cast<double>(n));
}

// The mean of the louder half of the stretch's levels.
float body(std::vector<float> levels) {
  std::sort(levels.begin(), levels.end(), std::greater<>());
  return mean(levels.data(), (levels.size() + 1) / 2);
}

void dumpStretch(const Stretch& s, float stretchBody, std::size_t hop, double rate) {
  const double start = static_cast<double>(hop) * static_cast<double>(s.frames.front()) / std::max(rate, 1.0);
  std::fprintf(stderr, "      stretch at %.2f s (%zu frames, body %.1f):", start, s.frames.size(),
               static_cast<double>(stretchBody));
  for (const float level : s.levels) std::fprintf(stderr, " %.0f", static_cast<double>(level));
  std::fprintf(stderr, "\n");
}

}  // namespace

float measureBreaths(const analysis::TakeAnalysis& take, const std::vector<float>& samples, float& voiceLevel,
                     float& breathLevel, std::size_t& frameCount, BreathMarks* marks) {
  voiceLevel = -99.0f;
  breathLevel = -99.0f;
  frameCount = 0;
  // A frame at least as long as the hop keeps the offset below from going negative before it is
  // used as an unsigned index.
  if (take.hop < 1 || take.frameLength < take.hop) return -99.0f;

  const std::size_t frames = take.frameClasses.size();
  const auto hop = static_cast<std::size_t>(take.hop);
  // Centres a hop-long slice in its frame: frames of 1024 with a hop of 256 start the slice at 512
  // - 128 = 384. Slices of successive frames therefore touch without overlapping.
  const std::size_t offset = static_cast<std::size_t>(take.frameLength / 2) - hop / 2;
  const bool useMarks = marks != nullptr && !marks->empty();
  // When the analysis found no breath events, its per-frame breath flags are not consulted and
  // each breath-class frame qualifies.
  const bool everyBreath = take.breathEvents == 0;

  std::vector<float> voice;
  std::vector<Stretch> stretches;
  Stretch current;
  // Ends the running stretch and does nothing when there is none, so it can be called on each
  // frame that is not a qualifying breath. Resetting after the move gives the next stretch empty
  // lists.
  const auto close = [&] {
    if (!current.levels.empty()) stretches.push_back(std::move(current));
    current = Stretch{};
  };
  for (std::size_t i = 0; i < frames; ++i) {
    const std::size_t start = offset + i * hop;
    // The signal may be shorter than the frame classes imply; later frames start further on, so
    // the first that does not fit ends the pass.
    if (start + hop > samples.size()) break;
    const std::uint8_t c = take.frameClasses[i];
    if (c == classByte(FrameClass::Voiced)) {
      voice.push_back(sliceLevel(samples, start, hop));
      close();
    } else if (c == classByte(FrameClass::Breath)) {
      const bool qualifies = useMarks ? i < marks->size() && (*marks)[i] != 0
                                      : everyBreath || (i < take.breathFrames.size() && take.breathFrames[i] != 0);
      if (qualifies) {
        current.levels.push_back(sliceLevel(samples, start, hop));
        current.frames.push_back(i);
      } else {
        close();
      }
    } else {
      close();
    }
  }
  // Stores a stretch that runs up to the last frame, which no following frame has closed.
  close();

  if (voice.size() < kMinVoiceFrames) return -99.0f;
  // The lower median: 20 voiced frames give index 9. Partial ordering is enough, as the list is
  // not used again.
  const auto median = voice.begin() + static_cast<std::ptrdiff_t>((voice.size() - 1) / 2);
  std::nth_element(voice.begin(), median, voice.end());
  voiceLevel = *median;

  const bool filling = marks != nullptr && marks->empty();
  if (filling) marks->assign(frames, 0);

  std::vector<const Stretch*> counted;
  for (const Stretch& s : stretches) {
    // With the voice at -20 dB, a stretch whose loudest frame is under -50 dB is dropped. Given
    // marks skip this test, so breaths that have since been lowered still count.
    if (!useMarks && *std::max_element(s.levels.begin(), s.levels.end()) < voiceLevel - kQuietStretchDb) continue;
    counted.push_back(&s);
    frameCount += s.levels.size();
    if (filling) {
      for (const std::size_t f : s.frames) (*marks)[f] = 1;
    }
  }
  // By now the voice level and frame count are set and empty marks may have been filled; the
  // breath level stays at -99.
  if (frameCount < 2) return -99.0f;

  const bool dump = kDebugSwitch && std::getenv("ZD_BREATH_STAT_DUMP") != nullptr;
  std::vector<float> bodies;
  bodies.reserve(counted.size());
  for (const Stretch* s : counted) {
    bodies.push_back(body(s->levels));
    if (dump) dumpStretch(*s, bodies.back(), hop, take.sampleRate);
  }
  std::sort(bodies.begin(), bodies.end(), std::greater<>());
  // Roughly the loudest fifth, rounded up: up to five stretches use one, six to ten use two, and
  // from eleven on the cap below holds it at three.
  const std::size_t k = bodies.size() < 6 ? 1 : (bodies.size() + 4) / 5;
  breathLevel = mean(bodies.data(), std::min<std::size_t>(k, 3));
  return breathLevel - voiceLevel;
}

}  // namespace zd::fit
