/*
 * Condenses a take's frame classes into one pace value from 0 to 1 and reshapes the plate, the
 * echo and both wanted send levels around it. measurePace gathers runs of sounding frames, paceOf
 * blends their rate and length, and fitSpace applies the result, leaving the echo's times and
 * feedback to fitEcho. The block must already hold kEssOverVoiceBefore, which steers the high
 * cuts. The send levels are adjusted in place, so a second call would shift them again.
 */
#include "fit/output/SpaceFit.hpp"

#include <algorithm>
#include <cstdio>

#include "chain/SettingsLayout.hpp"
#include "fit/FitSwitches.hpp"

namespace zd::fit {
namespace {

using namespace chain::idx;
using analysis::FrameClass;

constexpr int kMinRuns = 6;
constexpr float kNoSend = -99.0f;

// Crossed bounds give hi, and a NaN value gives lo, because the comparison inside std::max fails.
float clampf(float v, float lo, float hi) noexcept { return std::min(hi, std::max(lo, v)); }

bool sounding(std::uint8_t c) noexcept {
  return c == analysis::classByte(FrameClass::Voiced) || c == analysis::classByte(FrameClass::Sibilant);
}

// 0 for long sustained lines at a relaxed rate, 1 for many short runs.
float paceOf(const Pace& pace) noexcept {
  // Goes from 0 at 1 run per second to 1 at 5, while the next line goes from 0 at a sustain of 0.9
  // s to 1 at 0.2 s. With 3 runs per second and 0.55 s both come to 0.5, and so does the pace.
  const float busy = clampf(0.25f * pace.runsPerSecond - 0.25f, 0.0f, 1.0f);
  const float clipped = clampf(1.2857143f - 1.4285715f * pace.sustain, 0.0f, 1.0f);
  return clampf((busy + clipped) / 2.0f, 0.0f, 1.0f);
}

// The echo as a slap for a busy delivery in a short space, else a note of the beat.
void fitEcho(chain::Settings& s, float p, bool shortSpace, double tempo) noexcept {
  const float q = 1.0f - p;
  if (p > 0.75f && shortSpace) {
    // p is above 0.75 here, so the slap stays between 95 and about 101 ms. A positive free time
    // wins over the beat times set next.
    s[kEchoFreeTime] = 95.0f + 25.0f * q;
    s[kEchoTimeLeft] = s[kEchoTimeRight] = 0.5f;
    s[kEchoFeedback] = 0.1f;
    s[kEchoCrossFeed] = 0.0f;
    return;
  }
  // Below 75 BPM a beat lasts more than 0.8 s, so 1 becomes 0.75 and 0.75 becomes 0.5 in the step
  // that follows.
  float w = p > 0.55f ? 0.5f : (p > 0.3f ? 0.75f : 1.0f);
  // A slow beat makes a long note longer still: shorten it by a step.
  if (w > 0.5f && 60.0 / tempo > 0.8) w = w == 1.0f ? 0.75f : 0.5f;
  // Without this zero, a free time already in the block would override the beat times.
  s[kEchoFreeTime] = 0.0f;
  s[kEchoTimeLeft] = s[kEchoTimeRight] = w;
  s[kEchoCrossFeed] = shortSpace ? 0.25f : 0.5f;
  s[kEchoFeedback] = shortSpace ? 0.15f + 0.1f * q : 0.22f + 0.16f * q;
}

const char* spaceKind(float size) noexcept {
  return size < 0.7f ? "room" : (size < 0.92f ? "chamber" : (size < 1.2f ? "plate" : "hall"));
}

const char* delayKind(const chain::Settings& s) noexcept {
  if (s[kEchoFreeTime] > 0.0f) return "slap";
  const float b = s[kEchoTimeLeft];
  return b < 0.3f ? "1/16" : b < 0.6f ? "1/8" : b < 0.9f ? "1/8 dotted" : b < 1.3f ? "1/4" : b < 1.8f ? "1/4 dotted" : "1/2";
}

}  // namespace

Pace measurePace(const analysis::TakeAnalysis& take) {
  const std::vector<std::uint8_t>& classes = take.frameClasses;
  const double frameSeconds = static_cast<double>(take.hop) / std::max(take.sampleRate, 1.0);
  std::vector<float> durations;
  std::size_t run = 0;
  // Goes one index past the last frame so that a run reaching the end of the take is closed and
  // counted too.
  for (std::size_t i = 0; i <= classes.size(); ++i) {
    if (i < classes.size() && sounding(classes[i])) {
      ++run;
      continue;
    }
    if (run >= 2) durations.push_back(static_cast<float>(static_cast<double>(run) * frameSeconds));
    run = 0;
  }
  Pace pace;
  if (durations.empty()) return pace;
  std::sort(durations.begin(), durations.end());
  const std::size_t n = durations.size();
  // Eight runs give trunc(0.75 * 8) = 6, the seventh shortest duration.
  pace.sustain = durations[percentileTruncatedIndex(n, 0.75f)];
  pace.runsPerSecond = take.soundingSeconds > 1.0f ? static_cast<float>(n) / take.soundingSeconds : 0.0f;
  pace.runs = static_cast<std::int32_t>(n);
  return pace;
}

void fitSpace(const analysis::TakeAnalysis& take, const GenreProfile& genre, chain::Settings& s, float& plateLevel,
              float& echoLevel, double tempo) {
  const GenreStyle& g = genre.style;
  if (g.plateSendLevel <= kNoSend && g.echoSendLevel <= kNoSend) return;
  const Pace pace = measurePace(take);
  if (pace.runs < kMinRuns) return;

  const float p = paceOf(pace);
  const float q = 1.0f - p;
  const bool shortSpace = g.plateDecay < 1.0f;
  s[kPlateDecay] = (shortSpace ? 0.65f : 1.3f) * (1.0f + q);
  if (shortSpace)
    s[kPlateSize] = p > 0.6f ? 0.62f : 0.85f;
  else
    s[kPlateSize] = p > 0.6f ? 0.9f : (p > 0.3f ? 1.05f : 1.3f);
  // The two cases move in opposite directions: 16 to 30 ms, rising with the pace, in a short
  // space, and 22 to 44 ms, rising as the pace falls, in a long one.
  s[kPlatePreDelay] = shortSpace ? 14.0f * p + 16.0f : 22.0f * q + 22.0f;

  // Bright sibilance closes the plate (and the echo) a little; dull sibilance opens it.
  const float ess = s[kEssOverVoiceBefore] <= -90.0f ? -8.0f : s[kEssOverVoiceBefore];
  // The -8 taken for a reading of -90 or lower lies between both limits, so such a take gets a
  // neutral tilt.
  const float plateTilt = ess > -6.0f ? 0.75f : (ess < -12.0f ? 1.2f : 1.0f);
  s[kPlateHighCut] = clampf(g.plateHighCut * plateTilt, 4500.0f, 11000.0f);
  s[kPlateLowCut] = clampf(std::max(1.3f * take.f0Median, g.plateLowCut), 200.0f, 600.0f);

  // Outside this range the echo keeps its times, feedback and cross feed; its high cut and send
  // level below change regardless of tempo.
  if (tempo > 40.0 && tempo < 240.0) fitEcho(s, p, shortSpace, tempo);
  s[kEchoHighCut] = clampf(g.echoHighCut * (ess > -6.0f ? 0.8f : 1.0f), 3000.0f, 9000.0f);

  // Ranges from +1.5 dB at pace 0 to -1.5 dB at pace 1. Levels at -99 or below skip the clamp,
  // which would otherwise raise a send marked as absent to -45 dB.
  const float v = 1.5f - 3.0f * p;
  if (plateLevel > kNoSend) plateLevel = clampf(plateLevel + v, -45.0f, -12.0f);
  if (echoLevel > kNoSend) echoLevel = clampf(echoLevel + v, -45.0f, -12.0f);

  if (kDebugSwitch)
    std::fprintf(stderr,
                 "    space: %.1f runs/s, sustain %.2f s -> pace %.2f: %s %.1f s pre %.0f ms lpf %.0f | delay %s fb "
                 "%.2f | rev %+.0f LU dly %+.0f LU\n",
                 pace.runsPerSecond, pace.sustain, p, spaceKind(s[kPlateSize]), s[kPlateDecay], s[kPlatePreDelay],
                 s[kPlateHighCut], delayKind(s), s[kEchoFeedback], plateLevel, echoLevel);
}

}  // namespace zd::fit
