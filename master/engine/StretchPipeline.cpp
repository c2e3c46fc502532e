/*
 * Runs a song through the engine's split stages so that up to seven of them, plus an optional
 * reader, work at once on neighbouring stretches. Each step starts the parts side by side and goes
 * on when all are done, so a buffer filled in one step is read in the next. The song itself is
 * changed in place, and prepare has to come before render.
 */
#include "master/engine/StretchPipeline.hpp"

#include <algorithm>
#include <utility>

#include "zuzo/measure/WorkSplit.hpp"

namespace zd::master {

void StretchPipeline::prepare(const Engine& engine) {
  for (Engine::ToneStretch& t : tone_) engine.prepareToneStretch(t, kStretch);
  for (Engine::BandStretch& b : bands_) engine.prepareBandStretch(b, kStretch);
  for (Engine::GlueStretch& g : glue_) engine.prepareGlueStretch(g, kStretch);
}

bool StretchPipeline::render(Engine& engine, AudioBlock song, int64_t frames,
                             const std::function<bool(float)>& stepDone, const Finished& finished) {
  // Rounded up so that a short tail gets its own stretch: 65537 frames make two, the second one
  // frame long.
  const int64_t stretches = (frames + kStretch - 1) / kStretch;
  const auto piece = [&](int64_t s) {
    const int64_t at = s * kStretch;
    return std::pair{
        AudioBlock{{song.channels[0] + at, song.channels[1] != nullptr ? song.channels[1] + at : nullptr}},
        std::min(kStretch, frames - at)};
  };
  // Taken once: the halves of the band stage must not both read the compressors' state.
  for (Engine::BandStretch& b : bands_) b.inPath = engine.splitInPath();
  // Part p works on stretch s - p, when there is one.
  const auto has = [&](int64_t s, int64_t p) { return s >= p && s - p < stretches; };
  const int64_t parts = finished ? 8 : 7;
  // The extra parts - 1 steps drain the pipeline: three stretches through seven parts take nine
  // steps, and the last part reaches stretch 2 at s = 8.
  for (int64_t s = 0; s < stretches + parts - 1; ++s) {
    prep::sideBySide(
        [&] {
          if (has(s, 0)) engine.processFrontDetect(piece(s).first, piece(s).second, tone_[s % 2]);
        },
        [&] {
          // The parity of s - 1 picks the buffer detection filled a step ago, never the one it is
          // filling now.
          if (has(s, 1)) engine.processFrontFilter(piece(s - 1).first, piece(s - 1).second, tone_[(s - 1) % 2]);
        },
        [&] {
          if (has(s, 2)) engine.processBandsSplit(piece(s - 2).first, piece(s - 2).second, bands_[(s - 2) % 2]);
        },
        [&] {
          if (has(s, 3)) engine.processBandsPress(piece(s - 3).first, piece(s - 3).second, bands_[(s - 3) % 2]);
        },
        [&] {
          if (has(s, 4)) engine.processMidSide(piece(s - 4).first, piece(s - 4).second);
        },
        [&] {
          if (has(s, 5)) engine.processGlueShape(piece(s - 5).first, piece(s - 5).second, glue_[(s - 5) % 2]);
        },
        [&] {
          if (has(s, 6)) engine.processGlueDecimate(piece(s - 6).first, piece(s - 6).second, glue_[(s - 6) % 2]);
        },
        [&] {
          if (finished && has(s, 7)) finished(piece(s - 7).first, piece(s - 7).second);
        });
    // A stop here leaves the song part-processed, its stretches at different stages.
    if (stepDone && !stepDone(static_cast<float>(s + 1) / static_cast<float>(stretches + parts - 1))) return false;
  }
  return true;
}

}  // namespace zd::master
