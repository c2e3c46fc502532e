#include "master/targeting/LoudnessTargeting.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "dsp/DenormalGuard.hpp"
#include "master/Tables.hpp"
#include "master/targeting/DeHarshThresholds.hpp"
#include "master/engine/Engine.hpp"
#include "master/targeting/TargetingMeasures.hpp"

namespace zd::master {
namespace {

using namespace settings;

constexpr double kShortestSeconds = 2.0;
constexpr int kSearchPasses = 7;
constexpr float kCloseEnough = 0.05f;  // LU
constexpr float kLargestStep = 12.0f;  // dB per pass
constexpr float kLargestGain = 40.0f;
// A secant slope outside this range says the limiter has stopped answering the gain in a
// useful way; the plain error is taken as the step instead.
constexpr float kSlowestSlope = 0.2f;
constexpr float kFastestSlope = 1.5f;
constexpr float kNoMove = 0.001f;
// The push limit is held to within kPushSlack dB, found to kPushStep dB of gain.
constexpr float kPushSlack = 0.25f;
constexpr float kPushStep = 0.2f;
constexpr int kPushPasses = 5;

bool report(const TargetingProgress& progress, float fraction) { return !progress || progress(fraction); }

// Copies of the excerpts through the chain up to the glue stage, each from silence with the
// settings applied at once. False when progress says stop.
// A whole song is rendered as a file master renders it, with the idle stages left out.
bool renderPreLimiter(const ChainSettings& S, const std::vector<Excerpt>& excerpts, bool wholeSong, double fs,
                      const TargetingProgress& progress, std::vector<Excerpt>& rendered, int& lookahead) {
  rendered.reserve(excerpts.size());
  for (const Excerpt& x : excerpts) rendered.push_back(Excerpt{x.left, x.right, x.start, -70.0f});

  auto engine = std::make_unique<Engine>();
  engine->prepare(fs);
  engine->preLimiterOnly = true;
  engine->idleStagesOut = wholeSong;
  lookahead = engine->lookahead();
  const auto count = static_cast<float>(rendered.size());
  for (std::size_t k = 0; k < rendered.size(); ++k) {
    Excerpt& x = rendered[k];
    engine->apply(S, true);
    engine->reset();
    const std::size_t frames = x.left.size();
    for (std::size_t at = 0; at < frames; at += Engine::kMaxFrames) {
      const auto n = static_cast<std::int32_t>(std::min<std::size_t>(Engine::kMaxFrames, frames - at));
      engine->process(AudioBlock{{x.left.data() + at, x.right.data() + at}}, n);
    }
    if (!report(progress, 0.1f + 0.4f * static_cast<float>(k + 1) / count)) return false;
  }
  return true;
}

}  // namespace

bool targetLoudness(ChainSettings& S, const Measurement& measured, const std::vector<Excerpt>& excerpts,
                    bool wholeSong, const TargetingProgress& progress, double fs) {
  DenormalGuard guard;
  if (excerpts.empty()) return false;
  std::size_t frames = 0;
  for (const Excerpt& x : excerpts) frames += x.left.size();
  if (static_cast<double>(frames) < kShortestSeconds * fs) return false;

  setDeHarshThresholds(S, excerpts, fs);
  if (!report(progress, 0.1f)) return false;

  std::vector<Excerpt> rendered;
  int lookahead = 0;
  if (!renderPreLimiter(S, excerpts, wholeSong, fs, progress, rendered, lookahead)) return false;

  const float inputLufs = integratedLoudness(excerpts, nullptr, fs);
  const float preLimiterLufs = integratedLoudness(rendered, nullptr, fs);
  const TargetingContext context{fs, lookahead, S, rendered, wholeSong, preLimiterLufs, measured,
                                 preLimiterLufs - inputLufs};

  const float target = S[kTargetLufs];
  float truePeak = 0.0f;
  float reduction = 0.0f;
  const float g0 = target - preLimiterLufs;
  float d = predictLoudness(context, &truePeak, &reduction, g0);
  float g = g0 + (target - d);
  float gPrev = g0;
  float dPrev = d;
  for (int i = 0; i < kSearchPasses; ++i) {
    if (!report(progress, 0.5f + static_cast<float>(i) / 14.0f)) return false;
    d = predictLoudness(context, &truePeak, &reduction, g);
    float e = target - d;
    if (std::fabs(e) < kCloseEnough) break;
    // The move of the prediction per dB of gain is only trusted when both moved.
    if (std::fabs(d - dPrev) > kNoMove && std::fabs(g - gPrev) > kNoMove) {
      const float slope = (d - dPrev) / (g - gPrev);
      if (slope > kSlowestSlope && slope < kFastestSlope) e /= slope;
    }
    gPrev = g;
    dPrev = d;
    g = std::clamp(g + std::clamp(e, -kLargestStep, kLargestStep), -kLargestGain, kLargestGain);
  }

  // Pushed no further than the push limit: the gain is brought back to where the limiting at
  // the loudest moments is at the limit (a step back by the excess, then halving between a
  // gain inside the limit and one past it), and the loudness there is what is expected.
  if (reduction > kPushLimitDb + kPushSlack) {
    float over = g;
    float inside = g - (reduction - kPushLimitDb);
    float dIn = 0.0f, tpIn = 0.0f, redIn = 0.0f;
    for (int i = 0; i < kPushPasses; ++i) {
      if (!report(progress, 0.5f + static_cast<float>(kSearchPasses) / 14.0f)) return false;
      dIn = predictLoudness(context, &tpIn, &redIn, inside);
      if (redIn <= kPushLimitDb + kPushSlack) break;
      over = inside;
      inside -= std::max(redIn - kPushLimitDb, 1.0f);
    }
    for (int i = 0; i < kPushPasses && over - inside > kPushStep; ++i) {
      const float mid = 0.5f * (inside + over);
      float tpMid = 0.0f, redMid = 0.0f;
      const float dMid = predictLoudness(context, &tpMid, &redMid, mid);
      if (redMid <= kPushLimitDb + kPushSlack) {
        inside = mid;
        dIn = dMid;
        tpIn = tpMid;
        redIn = redMid;
      } else {
        over = mid;
      }
    }
    g = inside;
    d = dIn;
    truePeak = tpIn;
    reduction = redIn;
  }

  S[kGainToTargetDb] = std::clamp(g, -kLargestGain, kLargestGain);
  S[kExpectedLufs] = d;
  S[kExpectedTruePeak] = truePeak;
  S[kExpectedLimiterDb] = reduction;
  return true;
}

}  // namespace zd::master
