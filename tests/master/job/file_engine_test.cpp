// The master file engine: which songs it refuses, and what a render gives back.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "master/job/FileEngine.hpp"
#include "master/MeasurementLayout.hpp"
#include "master/Texts.hpp"
#include "tests/master/CountingNew.hpp"
#include "tests/master/MasterSignals.hpp"
#include "zuzo/prepare/PrepareThreads.hpp"

namespace {

using zd::AudioBuffer;
using zd::master::FileEngine;
using zd::master::FileResult;
using zd::prep::Progress;

AudioBuffer song(double seconds, double rate, int channels, double rms = 0.1, bool white = false) {
  AudioBuffer b;
  b.sampleRate = rate;
  b.channels = channels;
  const auto frames = static_cast<std::size_t>(std::llround(seconds * rate));
  if (rms > 0.0) {
    b.left = white ? mastertest::whiteNoise(frames, rms, 11) : mastertest::pinkNoise(frames, rms, 11);
    if (channels == 2) b.right = white ? mastertest::whiteNoise(frames, rms, 12) : mastertest::pinkNoise(frames, rms, 12);
  } else {
    b.left.assign(frames, 0.0f);
    if (channels == 2) b.right.assign(frames, 0.0f);
  }
  return b;
}

TEST(MasterFileEngine, AnalyzeRefusesWhatCannotBeMastered) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    AudioBuffer decoded;
    const char* error;  // nullptr: accepted
  };
  AudioBuffer threeSamples = song(1.0, 48000.0, 2);
  threeSamples.left.resize(3);
  threeSamples.right.resize(3);
  AudioBuffer exactlyTwo = song(2.0, 44100.0, 2);
  ASSERT_EQ(exactlyTwo.left.size(), 88200u);
  const Case cases[] = {
      {"no channel", AudioBuffer(), zd::master::texts::kFileHoldsNoAudio},
      {"three samples", threeSamples, zd::master::texts::kFileHoldsNoAudio},
      {"7999 Hz", song(3.0, 7999.0, 2), zd::master::texts::kUnusualSampleRate},
      {"NaN rate", song(3.0, 48000.0, 1), zd::master::texts::kUnusualSampleRate},
      {"1.9 s", song(1.9, 48000.0, 2), zd::master::texts::kShorterThanTwoSeconds},
      {"one frame short of 2 s", [] {
         AudioBuffer b = song(2.0, 48000.0, 1);
         b.left.pop_back();
         return b;
       }(), zd::master::texts::kShorterThanTwoSeconds},
      {"10 s of digital silence", song(10.0, 48000.0, 2, 0.0), zd::master::texts::kTooLittleToMeasure},
      {"exactly 2 s", exactlyTwo, nullptr},
      {"8000 Hz mono", song(3.0, 8000.0, 1), nullptr},
  };
  for (const Case& c : cases) {
    AudioBuffer decoded = c.decoded;
    if (std::string(c.what) == "NaN rate") decoded.sampleRate = nan;
    FileEngine engine;
    std::string error;
    const bool ok = engine.analyze(decoded, error, Progress{});
    EXPECT_EQ(ok, c.error == nullptr) << c.what;
    EXPECT_EQ(error, c.error == nullptr ? "" : c.error) << c.what;
    EXPECT_EQ(engine.analysed(), ok) << c.what;
    if (!ok) {
      EXPECT_TRUE(engine.source().left.empty() && engine.source().right.empty()) << c.what;
      EXPECT_EQ(engine.inputMeasurement()[zd::master::measure::kValid], 0.0f) << c.what;
    } else {
      EXPECT_EQ(engine.source().channels, c.decoded.channels) << c.what;  // a mono song kept as one channel
      EXPECT_EQ(engine.source().left.size(), c.decoded.left.size()) << c.what;
      EXPECT_EQ(engine.sourceChannels(), c.decoded.channels) << c.what;
    }
  }
}

TEST(MasterFileEngine, AnalyzeReportsItsShareAndGivesUpSilentlyWhenCancelled) {
  std::atomic<float> value{0.0f};
  std::atomic<bool> cancel{false};
  std::atomic<bool> stop{false};
  {
    FileEngine engine;
    AudioBuffer decoded = song(5.0, 48000.0, 2);
    std::string error;
    ASSERT_TRUE(engine.analyze(decoded, error, Progress{&value, &cancel, &stop, 0.08f, 0.17f}));
    EXPECT_TRUE(decoded.left.empty() && decoded.right.empty()) << "the samples are taken out";
    EXPECT_FLOAT_EQ(value.load(), 0.25f);
  }
  for (const bool byStop : {false, true}) {
    (byStop ? stop : cancel).store(true);
    FileEngine engine;
    AudioBuffer decoded = song(5.0, 48000.0, 2);
    std::string error = "untouched";
    EXPECT_FALSE(engine.analyze(decoded, error, Progress{&value, &cancel, &stop, 0.0f, 1.0f}));
    EXPECT_EQ(error, "untouched");
    EXPECT_FALSE(engine.analysed());
    EXPECT_TRUE(engine.source().left.empty());
    cancel.store(false);
    stop.store(false);
  }
}

// The rendered song lines up with the source sample for sample: same length, and the
// cross-correlation of each channel with its source peaks at lag 0.
TEST(MasterFileEngine, RenderKeepsTheLengthAndTheAlignmentOfTheSource) {
  FileEngine engine;
  AudioBuffer decoded = song(8.0, 48000.0, 2, 0.1, true);
  const AudioBuffer original = decoded;
  std::string error;
  ASSERT_TRUE(engine.analyze(decoded, error, Progress{}));
  std::atomic<float> value{0.0f};
  FileResult result;
  ASSERT_TRUE(engine.render(zd::master::Prefs(), result, Progress{&value, nullptr, nullptr, 0.25f, 0.75f}));
  EXPECT_FLOAT_EQ(value.load(), 1.0f);
  ASSERT_EQ(result.rendered.channels, 2);
  ASSERT_EQ(result.rendered.left.size(), original.left.size());
  ASSERT_EQ(result.rendered.right.size(), original.left.size());
  for (int ch = 0; ch < 2; ++ch) {
    const std::vector<float>& a = ch == 0 ? original.left : original.right;
    const std::vector<float>& b = ch == 0 ? result.rendered.left : result.rendered.right;
    int bestLag = 9999;
    double best = -1.0;
    for (int lag = -400; lag <= 400; ++lag) {
      double sum = 0.0;
      for (std::size_t i = 48000; i < a.size() - 48000; ++i) sum += double(a[i]) * double(b[i + lag]);
      if (sum > best) {
        best = sum;
        bestLag = lag;
      }
    }
    EXPECT_EQ(bestLag, 0) << "channel " << ch;
  }
  EXPECT_EQ(result.sourceChannels, 2);
  EXPECT_EQ(result.sourceSampleRate, 48000.0);
  EXPECT_FALSE(result.report.empty());
  const float in = result.inputMeasurement[zd::master::measure::kIntegratedLufs];
  const float out = result.outputMeasurement[zd::master::measure::kIntegratedLufs];
  EXPECT_FLOAT_EQ(result.loudnessChange, out - in);
  EXPECT_NEAR(out, -14.0f, 0.3f) << "the default target";
}

// A mono file, and a stereo file whose channels are equal sample for sample, go through the
// master on one channel (the source is held once) and come out as two equal channels.
TEST(MasterFileEngine, MonoRendersTwoIdenticalChannels) {
  for (const int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    FileEngine engine;
    AudioBuffer decoded = song(4.0, 44100.0, 1);
    if (channels == 2) {
      decoded.right = decoded.left;
      decoded.channels = 2;
    }
    std::string error;
    ASSERT_TRUE(engine.analyze(decoded, error, Progress{}));
    EXPECT_EQ(engine.source().channels, 1);
    EXPECT_TRUE(engine.source().right.empty());
    FileResult result;
    ASSERT_TRUE(engine.render(zd::master::Prefs(), result, Progress{}));
    EXPECT_EQ(result.sourceChannels, channels);
    EXPECT_EQ(result.rendered.channels, 2);
    EXPECT_EQ(result.rendered.left, result.rendered.right);
    EXPECT_EQ(result.rendered.left.size(), 4u * 44100u);
  }
}

// A cancelled or stopped render gives up, keeps the analysed song, and the next render works.
TEST(MasterFileEngine, CancelledRenderKeepsTheSongForTheNextOne) {
  FileEngine engine;
  AudioBuffer decoded = song(4.0, 48000.0, 2);
  std::string error;
  ASSERT_TRUE(engine.analyze(decoded, error, Progress{}));
  std::atomic<bool> cancel{false};
  std::atomic<bool> stop{false};
  for (const bool byStop : {false, true}) {
    (byStop ? stop : cancel).store(true);
    FileResult result;
    EXPECT_FALSE(engine.render(zd::master::Prefs(), result, Progress{nullptr, &cancel, &stop, 0.0f, 1.0f}));
    EXPECT_TRUE(engine.analysed());
    EXPECT_EQ(engine.source().left.size(), 4u * 48000u);
    cancel.store(false);
    stop.store(false);
  }
  FileResult result;
  EXPECT_TRUE(engine.render(zd::master::Prefs(), result, Progress{nullptr, &cancel, &stop, 0.0f, 1.0f}));
  FileEngine empty;
  EXPECT_FALSE(empty.render(zd::master::Prefs(), result, Progress{}));
}

// DYNAMICS on with nothing planned for any band (amount 0: ratio above 1 but the thresholds at
// 0 dBFS, which this song's bands never near): no band's gain leaves unity over the whole
// song, so the split, whose all-pass sum would only reshape the waveform, is left out and the
// master is bit for bit the master with DYNAMICS off.
TEST(MasterFileEngine, BandsAtUnityForTheWholeSongLeaveTheSplitOut) {
  FileEngine engine;
  AudioBuffer decoded = song(4.0, 48000.0, 2, 0.05);
  std::string error;
  ASSERT_TRUE(engine.analyze(decoded, error, Progress{}));
  zd::master::Prefs resting;
  resting.dynamicsAmount = 0.0f;
  zd::master::Prefs off;
  off.dynamics = false;
  FileResult withResting, withOff;
  ASSERT_TRUE(engine.render(resting, withResting, Progress{}));
  ASSERT_TRUE(engine.render(off, withOff, Progress{}));
  EXPECT_GT(withResting.settings[zd::master::settings::kCompRatio], 1.0f) << "the compressors run";
  EXPECT_EQ(withResting.rendered.left, withOff.rendered.left);
  EXPECT_EQ(withResting.rendered.right, withOff.rendered.right);
}

// The master is the same bit for bit on one thread or many: the chain's parts and the
// limiter's passes work in fixed stretches whatever the arena's thread count. A song of a
// few dozen stretches, loud enough for the limiter to work.
TEST(MasterFileEngine, TheMasterIsTheSameOnOneThreadOrMany) {
  FileEngine engine;
  AudioBuffer decoded = song(12.0, 48000.0, 2, 0.3, true);
  std::string error;
  ASSERT_TRUE(engine.analyze(decoded, error, Progress{}));
  zd::master::Prefs loud;
  loud.targetIndex = 3;  // Club
  FileResult one, many;
  zd::prep::setPrepareThreads(1);
  ASSERT_TRUE(engine.render(loud, one, Progress{}));
  zd::prep::setPrepareThreads(4);
  ASSERT_TRUE(engine.render(loud, many, Progress{}));
  zd::prep::setPrepareThreads(0);
  EXPECT_EQ(one.rendered.left, many.rendered.left);
  EXPECT_EQ(one.rendered.right, many.rendered.right);
  EXPECT_EQ(one.settings[zd::master::settings::kGainToTargetDb], many.settings[zd::master::settings::kGainToTargetDb]);
}

// A failed allocation anywhere in a render reaches the caller as std::bad_alloc (the job words
// it), and the analysed song survives it for the next render.
//
// Only the calling thread's allocations count, and how many it makes moves with the load: a
// chunk that the calling thread runs itself, rather than a worker, allocates on it. So each try
// is judged by the render it failed: when that render reached its nth allocation it must have
// thrown; when it made fewer, nothing failed and it must have ended normally.
TEST(MasterFileEngine, FailedAllocationInARenderPropagatesAndKeepsTheSong) {
  FileEngine engine;
  AudioBuffer decoded = song(3.0, 48000.0, 2);
  std::string error;
  ASSERT_TRUE(engine.analyze(decoded, error, Progress{}));
  {  // the first render in a process also starts the shared worker threads, once
    FileResult warm;
    ASSERT_TRUE(engine.render(zd::master::Prefs(), warm, Progress{}));
  }
  long allocations = 0;
  {
    FileResult result;
    mastertest::CountedAllocations counted;
    engine.render(zd::master::Prefs(), result, Progress{});
    allocations = counted.count();
  }
  ASSERT_GT(allocations, 0);
  const long step = allocations / 25 + 1;
  long failed = 0;
  for (long n = 1; n <= allocations; n += step) {
    bool threw = false;
    long made = 0;
    {
      FileResult result;
      mastertest::FailingAllocation failing(n);
      try {
        engine.render(zd::master::Prefs(), result, Progress{});
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      made = failing.count();
    }
    EXPECT_EQ(threw, made >= n) << "allocation " << n << " of the " << made << " this render made";
    EXPECT_TRUE(engine.analysed()) << n;
    if (threw) ++failed;
  }
  // The render's first allocations come before any of its work is shared out.
  EXPECT_GT(failed, 0);
  FileResult result;
  EXPECT_TRUE(engine.render(zd::master::Prefs(), result, Progress{}));
}

}  // namespace
