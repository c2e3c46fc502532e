#include "master/targeting/LoudnessTargeting.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "dsp/DenormalGuard.hpp"
#include "master/Tables.hpp"
#include "master/targeting/DeHarshThresholds.hpp"
#include "dsp/AudioBlock.hpp"
#include "master/engine/Engine.hpp"
#include "master/engine/StretchPipeline.hpp"
#include "master/targeting/TargetingMeasures.hpp"
#include "zuzo/prepare/PrepareThreads.hpp"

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

// No band of DYNAMICS plans to move by more than a little (see kLittleBandMoveDb).
bool bandsMoveLittle(const ChainSettings& S) {
  for (int b = 0; b < kCompressorCount; ++b) {
    if (S[kPlannedCompDb + b] > kLittleBandMoveDb || std::fabs(S[kCompMakeupDb + b]) > kLittleBandMoveDb) return false;
  }
  return true;
}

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

// The gain search over the rendered excerpts (a first guess, then secant passes, then the
// push limit), storing the gain and the expectations in S. False when progress says stop.
// preLimiterLufs is the gated loudness of the rendered excerpts.
bool searchGain(ChainSettings& S, const Measurement& measured, const std::vector<Excerpt>& rendered, bool wholeSong,
                float inputLufs, float preLimiterLufs, int lookahead, const TargetingProgress& progress, double fs,
                PassOutput* output) {
  TargetingContext context{fs, lookahead, S, rendered, wholeSong, preLimiterLufs, measured,
                           preLimiterLufs - inputLufs};
  context.output = output;

  const float target = S[kTargetLufs];
  float truePeak = 0.0f;
  float reduction = 0.0f;
  const float g0 = target - preLimiterLufs;
  float d = predictLoudness(context, &truePeak, &reduction, g0);
  // Where the limiter barely touches the song the first guess lands already: no pass more.
  const bool landed = std::fabs(target - d) < kCloseEnough;
  float g = landed ? g0 : g0 + (target - d);
  float gPrev = g0;
  float dPrev = d;
  for (int i = 0; i < kSearchPasses && !landed; ++i) {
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

  return searchGain(S, measured, rendered, wholeSong, integratedLoudness(excerpts, nullptr, fs),
                    integratedLoudness(rendered, nullptr, fs), lookahead, progress, fs, nullptr);
}

bool targetSongLoudness(ChainSettings& S, const Measurement& measured, const std::vector<float>& left,
                        const std::vector<float>& right, const TargetingProgress& told, double fs,
                        SongMaster& master) {
  DenormalGuard guard;
  master = SongMaster();
  // The fraction told never goes back, not even when the search runs a second time.
  float reached = 0.0f;
  const TargetingProgress progress = [&](float f) {
    reached = std::max(reached, f);
    return report(told, reached);
  };
  const std::size_t frames = left.size();
  const bool mono = right.empty();
  if (frames == 0 || (!mono && right.size() != frames) || static_cast<double>(frames) < kShortestSeconds * fs)
    return false;

  auto engine = std::make_unique<Engine>();
  engine->prepare(fs, mono ? 1 : 2);
  engine->preLimiterOnly = true;
  engine->idleStagesOut = true;
  engine->apply(S, true);
  // The chain's output trails its input by the glue's delay and then the limiter's look-ahead:
  // the song is followed by that much silence, so that its end is rendered through.
  const auto tail = static_cast<std::size_t>(engine->lookahead() + engine->glueDelay());

  // One copy of the song: measured as it is, then rendered in place.
  std::vector<Excerpt> song(1);
  const auto copySong = [&] {
    song[0].left.clear();
    song[0].right.clear();
    song[0].left.reserve(frames + tail);
    song[0].left.assign(left.begin(), left.end());
    if (mono) return;
    song[0].right.reserve(frames + tail);
    song[0].right.assign(right.begin(), right.end());
  };
  copySong();
  float inputLufs = 0.0f;
  prep::prepareArena()->execute([&] {
    setDeHarshThresholdsBeside(S, song, fs, [&] { inputLufs = integratedLoudness(song, nullptr, fs); });
  });
  if (!report(progress, 0.1f)) return false;
  engine->apply(S, true);  // with the DE-HARSH thresholds

  // The chain's parts as a pipeline over stretches of the song: the same samples as one pass
  // through the chain, measured as they come out of it. Its hand-over buffers live for the
  // render alone, not through the limiter passes that follow.
  float renderedLufs = 0.0f;
  const auto render = [&](float from, float to) {
    RunningLoudness loudness(fs);
    StretchPipeline pipeline;
    pipeline.prepare(*engine);
    song[0].left.resize(frames + tail, 0.0f);
    if (!mono) song[0].right.resize(frames + tail, 0.0f);
    engine->reset();
    const AudioBlock whole{{song[0].left.data(), mono ? nullptr : song[0].right.data()}};
    bool going = true;
    prep::prepareArena()->execute([&] {
      going = pipeline.render(
          *engine, whole, static_cast<std::int64_t>(song[0].left.size()),
          [&](float f) { return report(progress, from + (to - from) * f); },
          [&](AudioBlock done, std::int64_t n) { loudness.feed(done.channels[0], done.channels[1], n); });
    });
    renderedLufs = loudness.lufs();
    return going;
  };
  // Bands that plan to move little leave the split out from the start; bands that plan more
  // but stayed at unity over the whole song leave it out after a first render.
  engine->bandsOut = bandsMoveLittle(S);
  master.splitLeftOut = engine->bandsOut && S[kDynamicsOn] > 0.5f;
  master.splitInPath = engine->splitInPath();
  if (!render(0.1f, master.splitInPath ? 0.3f : 0.5f)) return false;
  if (master.splitInPath && engine->bandsAtUnity()) {
    // No band did anything over the whole song: the split's sum would only reshape it.
    copySong();
    engine->bandsOut = true;
    master.splitInPath = false;
    if (!render(0.3f, 0.5f)) return false;
  }
  if (master.splitInPath && engine->splitPeakIn() > 0.0f)
    master.splitPeakGrowthDb = static_cast<float>(
        20.0 * std::log10(static_cast<double>(engine->splitPeakOut()) / static_cast<double>(engine->splitPeakIn())));
  const int lookahead = engine->lookahead();

  PassOutput output;
  const ChainSettings planned = S;
  if (!searchGain(S, measured, song, true, inputLufs, renderedLufs, lookahead, progress, fs, &output)) return false;
  if (master.splitInPath && stoppedByPushLimit(S[kTargetLufs], S[kExpectedLufs], S[kExpectedLimiterDb])) {
    // The push limit stopped the whole chain, whose split raised the peaks the limiter spends
    // it on: the chain without the split is tried within the same limit and the louder kept.
    const ChainSettings withSplit = S;
    std::vector<Excerpt>().swap(output.limited);
    output.held = false;
    copySong();
    engine->bandsOut = true;
    if (!render(0.5f, 0.5f)) return false;
    S = planned;
    if (!searchGain(S, measured, song, true, inputLufs, renderedLufs, lookahead, progress, fs, &output)) return false;
    if (S[kExpectedLufs] > withSplit[kExpectedLufs]) {
      master.splitInPath = false;
      master.splitLeftOut = true;
      master.splitCostLoudness = true;
      master.splitPeakGrowthDb = 0.0f;
    } else {
      copySong();
      engine->bandsOut = false;
      if (!render(0.5f, 0.5f)) return false;
      S = withSplit;
      output.held = false;
    }
  }
  engine.reset();
  const float gain = S[kGainToTargetDb];
  if (!output.held || output.gainDb != gain) {
    const TargetingContext context{fs, lookahead, S, song, true, 0.0f, measured, 0.0f, &output};
    renderAndMeasure(context, nullptr, nullptr, gain);
  }
  std::vector<Excerpt>().swap(song);
  master.largestLimiterDb = output.largestReductionDb;
  master.left = std::move(output.limited[0].left);
  master.right = std::move(output.limited[0].right);
  master.delay = static_cast<std::int32_t>(tail);
  master.lookahead = lookahead;
  return true;
}

}  // namespace zd::master
