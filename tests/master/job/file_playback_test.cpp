// The master and its source handed to the audio side at one loudness.
#include <gtest/gtest.h>

#include <cmath>

#include "master/job/Playback.hpp"

namespace {

TEST(MasterFilePlayback, BothVersionsMeetAtOneLoudnessUnderThePeak) {
  struct Case {
    float truePeak;
    float change;
    float renderedDb;
    float sourceDb;
  };
  const Case cases[] = {
      {-1.0f, 3.0f, -2.3f, 0.7f},     // the source raised 3 LU would pass -0.3 dBTP
      {-12.0f, 6.0f, 0.0f, 6.0f},     // room to spare: nothing lowered
      {-0.3f, 0.0f, 0.0f, 0.0f},      // exactly at the line
      {-2.0f, -4.0f, 0.0f, -4.0f},    // a master quieter than its source
  };
  for (const Case& c : cases) {
    const zd::master::PlaybackGains g = zd::master::playbackGains(c.truePeak, c.change);
    EXPECT_NEAR(g.renderedDb, c.renderedDb, 1e-5f) << c.truePeak << " " << c.change;
    EXPECT_NEAR(g.sourceDb, c.sourceDb, 1e-5f) << c.truePeak << " " << c.change;
  }
  zd::AudioBuffer source;
  source.channels = 2;
  source.left.assign(1000, 0.0f);
  source.right.assign(1000, 0.0f);
  zd::AudioBuffer rendered = source;
  rendered.sampleRate = 44100.0;
  rendered.left.resize(900);
  rendered.right.resize(900);
  zd::master::Playback* p = zd::master::makePlayback(std::move(rendered), &source, -1.0f, 3.0f);
  EXPECT_EQ(p->frames, 900);
  EXPECT_EQ(p->fileRate, 44100.0);
  EXPECT_EQ(p->source, &source);
  EXPECT_NEAR(p->gainPrepared, std::pow(10.0, -2.3 / 20.0), 1e-6);
  EXPECT_NEAR(p->gainSource, std::pow(10.0, 0.7 / 20.0), 1e-6);
  delete p;
}

}  // namespace
