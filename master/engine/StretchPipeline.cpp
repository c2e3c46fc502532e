#include "master/engine/StretchPipeline.hpp"

#include <algorithm>
#include <utility>

#include "zuzo/measure/WorkSplit.hpp"

namespace zd::master {

void StretchPipeline::prepare(const Engine& engine) {
  for (Engine::GlueStretch& g : glue_) engine.prepareGlueStretch(g, kStretch);
  engine.prepareBandStretch(bands_, kStretch);
}

bool StretchPipeline::render(Engine& engine, AudioBlock song, int64_t frames,
                             const std::function<bool(float)>& stepDone) {
  const int64_t stretches = (frames + kStretch - 1) / kStretch;
  const auto piece = [&](int64_t s) {
    const int64_t at = s * kStretch;
    return std::pair{
        AudioBlock{{song.channels[0] + at, song.channels[1] != nullptr ? song.channels[1] + at : nullptr}},
        std::min(kStretch, frames - at)};
  };
  // Part p works on stretch s - p, when there is one.
  const auto has = [&](int64_t s, int64_t p) { return s >= p && s - p < stretches; };
  constexpr int64_t kParts = 5;
  for (int64_t s = 0; s < stretches + kParts - 1; ++s) {
    prep::sideBySide(
        [&] {
          if (has(s, 0)) engine.processFront(piece(s).first, piece(s).second);
        },
        [&] {
          if (has(s, 1)) engine.processBandsSideBySide(piece(s - 1).first, piece(s - 1).second, bands_);
        },
        [&] {
          if (has(s, 2)) engine.processMidSide(piece(s - 2).first, piece(s - 2).second);
        },
        [&] {
          if (has(s, 3)) engine.processGlueShape(piece(s - 3).first, piece(s - 3).second, glue_[(s - 3) % 2]);
        },
        [&] {
          if (has(s, 4)) engine.processGlueDecimate(piece(s - 4).first, piece(s - 4).second, glue_[(s - 4) % 2]);
        });
    if (stepDone && !stepDone(static_cast<float>(s + 1) / static_cast<float>(stretches + kParts - 1))) return false;
  }
  return true;
}

}  // namespace zd::master
