// A mono song goes through the master once: every stage that takes one channel where it took
// two equal ones before (the chain, the song's loudness search and its limiter, the meter, the
// song analyzer) gives the bits of the first of the two equal channels. A stage that read or
// wrote a second channel in the one-channel runs would crash on its null pointer or differ.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dsp/AudioBlock.hpp"
#include "dsp/dynamics/Limiter.hpp"
#include "dsp/loudness/LoudnessMeter.hpp"
#include "master/ChainSettings.hpp"
#include "master/analysis/SongAnalyzer.hpp"
#include "master/engine/Engine.hpp"
#include "master/engine/MasterLimiter.hpp"
#include "master/targeting/LoudnessTargeting.hpp"
#include "tests/master/MasterSignals.hpp"
#include "tests/master/engine/EngineFixtures.hpp"

namespace {

namespace st = zd::master::settings;
using mastertest::everyStage;
using mastertest::kRate;
using mastertest::loudSong;
using zd::master::ChainSettings;

// Runs one song twice through each stage, as two equal channels and as one, and asks for identical
// bits: first the whole chain, then the limiter, the meter and the analyzer apart, and last the
// loudness search with its master. One channel is announced in different ways: by a null second
// pointer to the chain, limiter and meter, by the same pointer twice to the analyzer, and by an
// empty right vector to the search. Processing works in place, so each run has its own buffers.
// sameBits uses memcmp, which tells even 0.0 from -0.0.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(MasterMonoPath, TheChainGivesTheFirstOfTwoEqualChannels) {
  const std::vector<float> song = loudSong(3.0);
  std::vector<float> left = song, right = song, mono = song;
  zd::master::Engine stereo, single;
  stereo.prepare(kRate);
  // The channel count is fixed at prepare; the engine prepared for one channel is the one that
  // later gets the null second pointer.
  single.prepare(kRate, 1);
  for (zd::master::Engine* e : {&stereo, &single}) e->apply(everyStage(), true);
  for (std::size_t at = 0; at < song.size(); at += zd::master::Engine::kMaxFrames) {
    const auto n = static_cast<int32_t>(std::min<std::size_t>(zd::master::Engine::kMaxFrames, song.size() - at));
    stereo.process(zd::AudioBlock{{left.data() + at, right.data() + at}}, n);
    single.process(zd::AudioBlock{{mono.data() + at, nullptr}}, n);
  }
  // Equal bits would prove little if the stages had been idle, so the limiter and the split must
  // show that they worked.
  EXPECT_GT(stereo.limiter().maxReduction, 1.0f) << "the limiter worked";
  EXPECT_GT(stereo.splitPeakIn(), 0.0f) << "the split ran";
  EXPECT_TRUE(sameBits(mono, left));
}

TEST(MasterMonoPath, TheLimiterMeterAndAnalyzerReadOneChannelAsTwoEqualOnes) {
  const std::vector<float> song = loudSong(3.0);
  // The limiter, driven 6 dB into its ceiling.
  {
    std::vector<float> left = song, right = song, mono = song;
    ChainSettings s = everyStage();
    s.sanitize();
    zd::Limiter a, b;
    for (zd::Limiter* l : {&a, &b}) {
      l->prepare(144, kRate);
      l->setParameters(zd::master::masterLimiterParameters(s), true);
      l->reset();
    }
    for (std::size_t at = 0; at < song.size(); at += 4096) {
      const int n = static_cast<int>(std::min<std::size_t>(4096, song.size() - at));
      // Doubling the song is the 6 dB of drive. The buffers are filled just ahead of each call,
      // since process replaces these samples with its output.
      for (std::size_t i = at; i < at + static_cast<std::size_t>(n); ++i) left[i] = right[i] = mono[i] = song[i] * 2.0f;
      float* two[2] = {left.data() + at, right.data() + at};
      float* one[2] = {mono.data() + at, nullptr};
      a.process(two, n);
      b.process(one, n);
    }
    EXPECT_GT(a.maxReduction, 3.0f);
    EXPECT_EQ(a.maxReduction, b.maxReduction);
    EXPECT_TRUE(sameBits(mono, left)) << "limiter";
  }
  // The meter's loudness, then a stereo feed after the mono one.
  {
    zd::LoudnessMeter two, one;
    two.prepare(kRate);
    one.prepare(kRate);
    // An equal copy at another address, so the two-channel meter is handed a real second channel
    // and not the first pointer again.
    const std::vector<float> copy = song;
    two.feedLoudness(song.data(), copy.data(), static_cast<std::int64_t>(song.size()));
    one.feedLoudness(song.data(), nullptr, static_cast<std::int64_t>(song.size()));
    EXPECT_EQ(two.momentaryMax, one.momentaryMax);
    EXPECT_EQ(two.shortTermMax, one.shortTermMax);
    for (int b = 0; b < zd::LoudnessMeter::kBins; ++b) ASSERT_EQ(two.momentaryEnergy[b], one.momentaryEnergy[b]);
    // A true stereo feed now follows on both meters. It can only agree if the mono feed left the
    // right channel's filter as an equal second channel would have.
    const std::vector<float> other = mastertest::pinkNoise(song.size(), 0.1, 3);
    two.feedLoudness(song.data(), other.data(), static_cast<std::int64_t>(song.size()));
    one.feedLoudness(song.data(), other.data(), static_cast<std::int64_t>(song.size()));
    EXPECT_EQ(two.shortTermMax, one.shortTermMax) << "the right filter stood where two equal channels leave it";
  }
  // The whole-song analysis: the channel passed as both against an equal copy.
  {
    const std::vector<float> copy = song;
    const auto measureWith = [&](const float* right) {
      zd::master::SongAnalyzer analyzer;
      analyzer.prepare(kRate);
      constexpr int kBlock = 16384;
      for (std::size_t at = 0; at < song.size(); at += kBlock) {
        const int n = static_cast<int>(std::min<std::size_t>(kBlock, song.size() - at));
        // feedMeter gets pointers already moved to the block, while feedSongFrames gets the start
        // of the song and the offset. The meter comes first because its return value for the block
        // is an input of the second call.
        const auto gate = analyzer.feedMeter(song.data() + at, right + at, n);
        analyzer.feedSongFrames(song.data(), right, static_cast<std::int64_t>(at), n, gate);
      }
      float truePeak = 0.0f, samplePeak = 0.0f;
      zd::master::SongAnalyzer::songPeaks(song.data(), right, static_cast<std::int64_t>(song.size()), truePeak,
                                          samplePeak);
      analyzer.addPeaks(truePeak, samplePeak);
      zd::master::Measurement m;
      analyzer.measure(m);
      return m;
    };
    const zd::master::Measurement two = measureWith(copy.data());
    const zd::master::Measurement one = measureWith(song.data());
    EXPECT_EQ(std::memcmp(two.data(), one.data(), sizeof(float) * two.values.size()), 0);
  }
}

TEST(MasterMonoPath, TheSongSearchAndItsMasterRunOnce) {
  const std::vector<float> song = loudSong(4.0);
  ChainSettings two = everyStage(), one = everyStage();
  zd::master::Measurement measured;
  zd::master::SongMaster stereoMaster, monoMaster;
  // Both searches start from equal settings. The settings are compared afterwards along with the
  // masters, so whatever a search writes into them must agree as well.
  ASSERT_TRUE(zd::master::targetSongLoudness(two, measured, song, song, {}, kRate, stereoMaster));
  ASSERT_TRUE(zd::master::targetSongLoudness(one, measured, song, {}, {}, kRate, monoMaster));
  EXPECT_EQ(std::memcmp(two.data(), one.data(), sizeof(float) * st::kCount), 0);
  EXPECT_TRUE(sameBits(monoMaster.left, stereoMaster.left));
  EXPECT_TRUE(monoMaster.right.empty()) << "no second channel is held";
  EXPECT_EQ(stereoMaster.splitInPath, monoMaster.splitInPath);
  EXPECT_EQ(stereoMaster.largestLimiterDb, monoMaster.largestLimiterDb);
  EXPECT_GT(monoMaster.largestLimiterDb, 1.0f) << "the limiter worked";
}

}  // namespace
