// The player on a fake audio loop: blocks of 64 frames rendered one after the other on the
// test thread, with the control atomics changed between blocks as the user interface would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "zuzo/Playback.hpp"

namespace zd {
namespace {

using prep::makePlaybackBlock;
using prep::PlaybackBlock;
using prep::Player;
using prep::Report;

constexpr double kOut = 48000.0;

float smoothstep(double x) {
  x = std::clamp(x, 0.0, 1.0);
  return static_cast<float>(x * x * (3.0 - 2.0 * x));
}

// A mono take whose right side stays empty. With a constant signal, any change in the output comes
// from a gain or a fade, not from the take.
AudioBuffer constantTake(float value, std::size_t frames, double rate = 48000.0) {
  AudioBuffer b;
  b.sampleRate = rate;
  b.channels = 1;
  b.left.assign(frames, value);
  return b;
}

// s[i] = i / rate: at full level the output equals the play position in seconds.
AudioBuffer rampTake(std::size_t frames, double rate = 48000.0) {
  AudioBuffer b;
  b.sampleRate = rate;
  b.channels = 1;
  b.left.resize(frames);
  for (std::size_t i = 0; i < frames; ++i) b.left[i] = static_cast<float>(static_cast<double>(i) / rate);
  return b;
}

// The right side is a cosine, a quarter cycle from the left's sine, so swapped or mixed sides
// cannot pass for correct ones.
AudioBuffer sineTake(double hz, std::size_t frames, double rate, int channels = 1) {
  AudioBuffer b;
  b.sampleRate = rate;
  b.channels = channels;
  b.left.resize(frames);
  if (channels == 2) b.right.resize(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const double w = 2.0 * M_PI * hz * static_cast<double>(i) / rate;
    b.left[i] = static_cast<float>(0.5 * std::sin(w));
    if (channels == 2) b.right[i] = static_cast<float>(0.5 * std::cos(w));
  }
  return b;
}

Report gainsReport(float abOffsetDb, float samplePeakDb) {
  Report r;
  r.abOffsetDb = abOffsetDb;
  r.before.samplePeak = samplePeakDb;
  return r;
}

// A player with one published block. A peak of -20 dBFS and no offset give both gains 1.
struct Rig {
  // Declared before the player, so it is ready when the constructor body passes its address on and
  // is destroyed after the player. The block refers to this very object, so it must stay in place
  // while the block is in use.
  AudioBuffer source;
  Player player;

  Rig(AudioBuffer prepared, AudioBuffer sourceTake, Report report = gainsReport(0.0f, -20.0f))
      : source(std::move(sourceTake)) {
    player.publish(makePlaybackBlock(std::move(prepared), &source, report));
  }

  // Renders `frames` more frames in blocks of 64 and appends them to the capture.
  void run(std::size_t frames, double rate = kOut) {
    std::vector<float> l(64), r(64);
    for (std::size_t done = 0; done < frames;) {
      // The last block is cut to what is left: 100 frames are rendered as 64 and then 36.
      const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::size_t>(64, frames - done));
      // A callback with nothing to play leaves its buffers untouched, so without this clearing the
      // previous block would be captured a second time as if it had been rendered.
      std::fill(l.begin(), l.end(), 0.0f);
      std::fill(r.begin(), r.end(), 0.0f);
      player.renderPlayback(l.data(), r.data(), n, rate);
      left.insert(left.end(), l.begin(), l.begin() + n);
      right.insert(right.end(), r.begin(), r.begin() + n);
      done += n;
    }
  }

  std::vector<float> left, right;
};

// Largest jump between neighbouring samples inside [from, to). The step into `from` itself is not
// counted, and a range of fewer than two samples gives 0.
float largestStep(const std::vector<float>& x, std::size_t from, std::size_t to) {
  float m = 0.0f;
  for (std::size_t i = from + 1; i < to; ++i) m = std::max(m, std::fabs(x[i] - x[i - 1]));
  return m;
}

TEST(VoraRunnerPlayer, StartFadesInOverEightMillisecondsAtAnyRate) {
  for (double rate : {44100.0, 48000.0, 96000.0}) {
    SCOPED_TRACE(rate);
    Rig rig(constantTake(0.5f, 48000, rate), constantTake(0.25f, 48000, rate));
    rig.player.playing = true;
    // 1/125 s is 8 ms: 352 frames at 44.1 kHz (352.8 cut down), 384 at 48 kHz and 768 at 96 kHz.
    const std::size_t fadeFrames = static_cast<std::size_t>(rate / 125.0);
    rig.run(2 * fadeFrames, rate);
    for (std::size_t k = 0; k < 2 * fadeFrames; ++k) {
      // frame k has taken k + 1 steps of 125 / rate
      ASSERT_NEAR(rig.left[k], 0.5f * smoothstep(static_cast<double>(k + 1) * 125.0 / rate), 2e-5f) << k;
    }
    // These two lines pin the fade's length from both sides. At 48 kHz frame 374 is at x =
    // 375/384, about 0.499 and still short of full level, while frame 386 lies past the end and
    // must be exactly 0.5.
    EXPECT_LT(rig.left[fadeFrames - 10], 0.5f);
    EXPECT_EQ(rig.left[fadeFrames + 2], 0.5f);
    EXPECT_EQ(rig.left, rig.right);
  }
}

TEST(VoraRunnerPlayer, SourceSwitchPassesThroughSilenceAndKeepsThePosition) {
  // The two takes differ in level, so the output tells which one is sounding: 0.5 for the prepared
  // take, 0.25 for the source.
  Rig rig(constantTake(0.5f, 48000), constantTake(0.25f, 48000));
  rig.player.playing = true;
  rig.run(1024);
  const double before = rig.player.positionSeconds.load();
  rig.player.requestedSource = 1;
  // Fading out and in again takes about 2 x 384 = 768 frames, so the last of these 1024 is at the
  // new take's full level.
  rig.run(1024);
  const auto zero = std::find(rig.left.begin() + 1024, rig.left.end(), 0.0f);
  ASSERT_NE(zero, rig.left.end());
  const std::size_t at = static_cast<std::size_t>(zero - rig.left.begin());
  EXPECT_NEAR(static_cast<double>(at - 1024), 384.0, 2.0);  // 8 ms fade-out
  for (std::size_t k = 1024; k < at; ++k) ASSERT_GT(rig.left[k], 0.0f);
  EXPECT_EQ(rig.left.back(), 0.25f);
  // The steepest step a fade may make: level 0.5 x slope 1.5 x 125/48000 per frame, about 0.00195.
  // Switching without a fade would jump by 0.25.
  EXPECT_LT(largestStep(rig.left, 1024, rig.left.size()), 0.5f * 1.5f * 125.0f / 48000.0f + 1e-5f);
  EXPECT_GT(rig.player.positionSeconds.load(), before);
}

TEST(VoraRunnerPlayer, SeekJumpsInSilenceWhetherPlayingOrStopped) {
  // While playing: fade out, jump, fade in at the new point.
  Rig rig(rampTake(48000), rampTake(48000));
  rig.player.playing = true;
  rig.run(4800);
  rig.player.seekSeconds = 0.5;
  rig.run(2048);
  // -1 means that no seek is waiting; the player puts it back once it has taken the request.
  EXPECT_EQ(rig.player.seekSeconds.load(), -1.0);
  const double pos = rig.player.positionSeconds.load();
  EXPECT_NEAR(rig.left.back(), pos, 2.0 / 48000.0);
  EXPECT_GT(pos, 0.5);
  // The fade-out before the jump uses up some of the 2048 frames, so the position cannot have
  // advanced by all of them from 0.5.
  EXPECT_LT(pos, 0.5 + 2048.0 / 48000.0);
  // 0.55 lies just above the ramp's highest value here, about 0.543. The extra 1e-4 leaves room
  // for the ramp's own rise of 1/48000 per frame; a bare jump from 0.1 to 0.5 would be a step of
  // about 0.4.
  EXPECT_LT(largestStep(rig.left, 4800, rig.left.size()), 0.55f * 1.5f * 125.0f / 48000.0f + 1e-4f);

  // While stopped: the interface stores the seek, then starts.
  Rig stopped(rampTake(48000), rampTake(48000));
  stopped.player.seekSeconds = 0.25;
  stopped.player.playing = true;
  stopped.run(1024);
  // Checking starts at 400 to be clear of the 384-frame fade-in. Frame 400 reads file frame 399
  // after the jump point, so it is 0.25 + 399/48000, about 0.2583.
  for (std::size_t k = 400; k < 1024; ++k) ASSERT_NEAR(stopped.left[k], 0.25 + (k - 1) / 48000.0, 1e-5) << k;  // frame 0 makes the jump
}

TEST(VoraRunnerPlayer, TheEndOrASeekPastItStopsAndRewinds) {
  struct Case {
    const char* name;
    double seek;
  } cases[] = {{"play to the end", -1.0}, {"seek past the end", 100.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(constantTake(0.5f, 4800), constantTake(0.5f, 4800));  // 0.1 s
    rig.player.playing = true;
    rig.run(1024);
    if (c.seek >= 0.0) rig.player.seekSeconds = c.seek;
    // Playing to the end gets the take's whole length plus 1024 frames, more than enough after the
    // 1024 already played; a seek needs only its fade-out.
    const std::size_t budget = c.seek >= 0.0 ? 1024 : 4800 + 1024;
    rig.run(budget);
    EXPECT_FALSE(rig.player.playing.load());
    EXPECT_EQ(rig.player.positionSeconds.load(), 0.0);
    // The end has to be faded as well: a take at 0.5 that simply ran out would make a step of 0.5.
    EXPECT_LT(largestStep(rig.left, 0, rig.left.size()), 0.5f * 1.5f * 125.0f / 48000.0f + 1e-5f);
    EXPECT_EQ(rig.left.back(), 0.0f);
    // The idle flag is checked only after further blocks have been rendered with `playing` already
    // false.
    rig.run(256);
    EXPECT_TRUE(rig.player.audioIdle.load());
  }
}

TEST(VoraRunnerPlayer, MonoFeedsBothOutputsAndStereoKeepsItsSides) {
  Rig mono(sineTake(300.0, 9600, 48000.0, 1), sineTake(300.0, 9600, 48000.0, 1));
  mono.player.playing = true;
  mono.run(2048);
  EXPECT_EQ(mono.left, mono.right);

  Rig stereo(sineTake(300.0, 9600, 48000.0, 2), sineTake(300.0, 9600, 48000.0, 2));
  stereo.player.playing = true;
  stereo.run(2048);
  for (std::size_t k = 400; k < 2048; ++k) {
    const double w = 2.0 * M_PI * 300.0 * static_cast<double>(k) / 48000.0;
    ASSERT_NEAR(stereo.left[k], 0.5 * std::sin(w), 1e-5) << k;
    ASSERT_NEAR(stereo.right[k], 0.5 * std::cos(w), 1e-5) << k;
  }
}

TEST(VoraRunnerPlayer, TakesPlayAtTheirOwnRateOnAnyOutput) {
  // The read step is fileRate / outputRate: a tone keeps its pitch. Against the tone's
  // closed form at the output rate; 4-point interpolation of a tone at 100 samples a cycle
  // or more stays within 1e-4 of it.
  struct Case {
    double fileRate;
    double hz;
  } cases[] = {{96000.0, 1000.0}, {44100.0, 441.0}, {48000.0, 250.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileRate);
    // One second of frames at the file's own rate. The read step is 2 for 96 kHz, 0.91875 for 44.1
    // kHz and 1 for 48 kHz, so 4800 output frames use a tenth of it in each case.
    Rig rig(sineTake(c.hz, static_cast<std::size_t>(c.fileRate), c.fileRate),
            sineTake(c.hz, static_cast<std::size_t>(c.fileRate), c.fileRate));
    rig.player.playing = true;
    rig.run(4800);
    for (std::size_t k = 400; k < 4800; ++k) {
      const double expected = 0.5 * std::sin(2.0 * M_PI * c.hz * static_cast<double>(k) / kOut);
      ASSERT_NEAR(rig.left[k], expected, 1e-4) << k;
    }
    // The position is in seconds of the take, so it is 0.1 whatever the file rate: at 96 kHz, 9600
    // file frames over 96000.
    EXPECT_NEAR(rig.player.positionSeconds.load(), 4800.0 / kOut, 1e-9);
  }
}

TEST(VoraRunnerPlayer, BothTakesPlayAtEqualLoudnessBelowTheCeiling) {
  // (abOffsetDb d, source peak p) -> gains in dB: g = min(0, -0.5 - (p + d)) for the
  // prepared take, g + d for the source.
  struct Case {
    // With d = 6 and p = -3 the prepared gain is min(0, -0.5 - 3) = -3.5 dB and the source gain
    // -3.5 + 6 = 2.5 dB, which puts the source's peak at -0.5. With d = -6 and p = -1 the limit
    // would allow +6.5 dB, but the prepared take is not raised above 0.
    float d, p, preparedDb, sourceDb;
  } cases[] = {
      {0.0f, -20.0f, 0.0f, 0.0f},    {6.0f, -3.0f, -3.5f, 2.5f},    {-6.0f, -1.0f, 0.0f, -6.0f},
      {3.0f, -3.0f, -0.5f, 2.5f},    {10.0f, -0.1f, -10.4f, -0.4f},
  };
  for (const Case& c : cases) {
    AudioBuffer source = constantTake(0.1f, 1000);
    PlaybackBlock* b = makePlaybackBlock(constantTake(0.1f, 1000), &source, gainsReport(c.d, c.p));
    EXPECT_NEAR(20.0 * std::log10(b->gainPrepared), c.preparedDb, 1e-4) << c.d << " " << c.p;
    EXPECT_NEAR(20.0 * std::log10(b->gainSource), c.sourceDb, 1e-4) << c.d << " " << c.p;
    EXPECT_LE(c.p + 20.0 * std::log10(b->gainSource), -0.5 + 1e-4);
    // This block was not published to a player, so the test still owns it and has to free it.
    delete b;
  }

  Rig rig(constantTake(0.1f, 48000), constantTake(0.1f, 48000), gainsReport(6.0f, -3.0f));
  rig.player.requestedSource = 1;
  rig.player.playing = true;
  rig.run(1024);
  EXPECT_NEAR(rig.left.back(), 0.1f * std::pow(10.0f, 2.5f / 20.0f), 1e-6f);
}

TEST(VoraRunnerPlayer, PlayableLengthIsTheShorterTake) {
  AudioBuffer source = constantTake(0.1f, 800);
  AudioBuffer empty;
  AudioBuffer stereo = constantTake(0.1f, 1000);
  stereo.channels = 2;
  // The right side is shorter than the left, so a stereo take must be limited by its shorter side:
  // 900 frames, not 1000.
  stereo.right.assign(900, 0.1f);
  struct Case {
    AudioBuffer prepared;
    const AudioBuffer* source;
    std::int64_t frames;
  } cases[] = {
      {constantTake(0.1f, 1000), &source, 800},
      {constantTake(0.1f, 500), &source, 500},
      {constantTake(0.1f, 1000), &empty, 0},
      {constantTake(0.1f, 1000), nullptr, 0},
      {stereo, &source, 800},
      {stereo, &stereo, 900},
  };
  // Not const, because each case's prepared take is moved into its block. An empty or null source
  // gives a length of 0, even though the prepared take has frames.
  for (Case& c : cases) {
    PlaybackBlock* b = makePlaybackBlock(std::move(c.prepared), c.source, Report{});
    EXPECT_EQ(b->frames, c.frames);
    EXPECT_EQ(b->fileRate, 48000.0);
    delete b;
  }
}

TEST(VoraRunnerPlayer, NothingPlayableStopsAndLeavesTheOutputAlone) {
  struct Case {
    const char* name;
    std::size_t frames;
    double rate;
  } cases[] = {{"three frames", 3, kOut}, {"no output rate", 4800, 0.0}};
  // Three frames are fewer than the four points the interpolation works on, and an output rate of
  // 0 leaves no read step to compute.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(constantTake(0.5f, c.frames), constantTake(0.5f, c.frames));
    rig.player.playing = true;
    // Filled with 0.3 rather than 0, so that a callback that cleared the buffers would be noticed
    // too.
    std::vector<float> l(64, 0.3f), r(64, 0.3f);
    EXPECT_FALSE(rig.player.renderPlayback(l.data(), r.data(), 64, c.rate));
    EXPECT_FALSE(rig.player.playing.load());
    EXPECT_TRUE(rig.player.audioIdle.load());
    EXPECT_EQ(l, std::vector<float>(64, 0.3f));
  }

  // No block at all.
  Player player;
  player.playing = true;
  std::vector<float> l(64, 0.0f), r(64, 0.0f);
  player.renderPlayback(l.data(), r.data(), 64, kOut);
  EXPECT_FALSE(player.playing.load());
  EXPECT_EQ(l, std::vector<float>(64, 0.0f));
}

TEST(VoraRunnerPlayer, PublishingNullSilencesTheNextCallback) {
  Rig rig(constantTake(0.5f, 48000), constantTake(0.5f, 48000));
  rig.player.playing = true;
  // 512 frames take the player past its fade-in, so it is at full level when the block is
  // withdrawn.
  rig.run(512);
  // No audio thread answers, so the publish goes on after its wait and frees the old block.
  rig.player.publish(nullptr);
  rig.run(128);
  EXPECT_FALSE(rig.player.playing.load());
  // Silence is expected from the first frame after the publish, with no fade-out: there is no
  // block left to read one from.
  for (std::size_t k = 512; k < rig.left.size(); ++k) ASSERT_EQ(rig.left[k], 0.0f);
}

}  // namespace
}  // namespace zd
