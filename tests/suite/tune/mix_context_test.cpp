// The in-the-mix context: the vocal alone passes untouched, the manual trim, clarity bells
// where a reference masks the vocal, the automatic level's wait and range, the analysis while
// off, reset, and the Beat role in the rack.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "suite/RackTesting.hpp"
#include "suite/tone/ToneTesting.hpp"
#include "suite/tune/MixContext.hpp"

namespace {

using zd::suite::MixContext;
using zd::suite::ParamBlock;
namespace idx = zd::suite::idx;

constexpr double kFs = 48000.0;

ParamBlock contextBlock() {
  ParamBlock b = ParamBlock::defaults();
  b[idx::suiteOn] = 1.0f;
  b[MixContext::kOn] = 1.0f;
  return b;
}

// Runs a mono vocal (and a mono reference, or none) on both channels through process in blocks
// of 256; returns the left output. After each block, watch(context) runs.
template <typename Watch>
std::vector<float> render(MixContext& m, const std::vector<float>& vocal, const std::vector<float>* mix,
                          Watch watch) {
  std::vector<float> l = vocal, r = vocal;
  for (std::size_t at = 0; at < vocal.size(); at += 256) {
    const int n = static_cast<int>(std::min<std::size_t>(256, vocal.size() - at));
    zd::AudioBlock b = racktest::blockAt(l, r, at);
    const float* ref = mix != nullptr ? mix->data() + at : nullptr;
    m.process(b, ref, ref, n);
    watch(m);
  }
  return l;
}

std::vector<float> render(MixContext& m, const std::vector<float>& vocal, const std::vector<float>* mix) {
  return render(m, vocal, mix, [](const MixContext&) {});
}

// Sines at the centres of bands 6 .. 13, 0.1 each: a mix that covers the vocal's presence range.
std::vector<float> maskingMix(std::size_t frames) {
  std::vector<float> x(frames, 0.0f);
  for (int n = 6; n <= 13; ++n) {
    const std::vector<float> s = racktest::sine(MixContext::bandCentre(n), 0.1, frames);
    for (std::size_t i = 0; i < frames; ++i) x[i] += s[i];
  }
  return x;
}

TEST(MixContext, WithoutAReferenceTheVocalPassesAndClarityDecays) {
  MixContext m;
  m.prepare(kFs);
  m.applySettings(contextBlock(), true);  // level auto on, trim 0
  m.accumulatorA[9] = 5.0f;
  m.accumulatorB[9] = 5.0f;
  const std::vector<float> x = tonetest::whiteNoise(static_cast<std::size_t>(6 * kFs), 2, 0.2f);
  bool flat = true;
  const std::vector<float> y = render(m, x, nullptr, [&](const MixContext& c) {
    for (float g : c.bellGains) flat = flat && g == 0.0f;
  });
  EXPECT_TRUE(racktest::sameBits(x.data(), y.data(), x.size()));
  EXPECT_TRUE(flat);
  EXPECT_FALSE(m.referencePresent);
  EXPECT_TRUE(m.vocalActive);
  EXPECT_EQ(m.matchedBlocks, 0);
  EXPECT_EQ(m.levelGainTarget, 0.0f);
  for (float v : m.referenceLevels) EXPECT_FLOAT_EQ(v, -300.0f);
  // 300 blocks at a 0.5 s clarity speed: e^(-12) of what was there.
  EXPECT_NEAR(m.accumulatorA[9], 5.0f * std::pow(1.0f - m.clarityCoefficient, 300.0f), 1e-6f);
  EXPECT_LT(m.accumulatorA[9], 1e-4f);
}

TEST(MixContext, ManualLevel) {
  struct Row {
    float levelOn, levelAuto, trim, db;
  } rows[] = {{1.0f, 0.0f, 3.0f, 3.0f}, {1.0f, 0.0f, -6.0f, -6.0f}, {0.0f, 0.0f, 3.0f, 0.0f}, {1.0f, 1.0f, 3.0f, 0.0f}};
  for (const Row& r : rows) {
    MixContext m;
    m.prepare(kFs);
    ParamBlock b = contextBlock();
    b[MixContext::kLevelOn] = r.levelOn;
    b[MixContext::kLevelAuto] = r.levelAuto;
    b[MixContext::kLevelTrim] = r.trim;
    b[MixContext::kClarityOn] = 0.0f;
    m.applySettings(b, true);
    const std::vector<float> x = racktest::sine(1000.0, 0.1, static_cast<std::size_t>(2 * kFs));
    const std::vector<float> y = render(m, x, nullptr);
    // The level settles with a 150 ms time constant: after 1.5 s it is within 1e-4 of the trim.
    const std::size_t from = static_cast<std::size_t>(1.5 * kFs);
    const double gain = racktest::rmsDb(y.data() + from, y.size() - from) - racktest::rmsDb(x.data() + from, x.size() - from);
    EXPECT_NEAR(gain, r.db, 0.01) << r.levelOn << r.levelAuto << " trim " << r.trim;
  }
}

// The magnitude in dB of the context's bells (those in the signal path) at hz, from their
// sections' transfer functions.
double bellsDb(const MixContext& m, double hz) {
  const double w = 2.0 * M_PI * hz / kFs;
  double db = 0.0;
  for (int n = 0; n < MixContext::kBands; ++n) {
    if (m.bellGains[n] == 0.0f) continue;
    const zd::BiquadCoeffs& c = m.bellsLeft[n].coeffs;
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2.0 * w);
    const std::complex<double> h = (c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2);
    db += 20.0 * std::log10(std::abs(h));
  }
  return db;
}

// A mix loud in bands 6 .. 13 over a vocal of white noise: the bells lift only where the band
// weight allows, never past the clarity maximum, and the lift is what the vocal gets.
TEST(MixContext, ClarityLiftsMaskedBandsWithinItsMaximum) {
  MixContext m;
  m.prepare(kFs);
  ParamBlock b = contextBlock();
  b[MixContext::kClarityAmount] = 100.0f;
  b[MixContext::kClarityMax] = 2.0f;
  b[MixContext::kLevelOn] = 0.0f;
  m.applySettings(b, true);
  const std::size_t frames = static_cast<std::size_t>(5 * kFs);
  const std::vector<float> vocal = tonetest::whiteNoise(frames, 4, 0.08f);
  const std::vector<float> mix = maskingMix(frames);
  float highest = 0.0f;
  bool lowBandsFlat = true;
  render(m, vocal, &mix, [&](const MixContext& c) {
    for (float g : c.bellGains) highest = std::max(highest, g);
    lowBandsFlat = lowBandsFlat && c.bellGains[0] == 0.0f && c.bellGains[1] == 0.0f;
  });
  EXPECT_TRUE(m.referencePresent);
  EXPECT_TRUE(lowBandsFlat);
  EXPECT_LE(highest, 2.0f);
  for (int n = 6; n <= 13; ++n) EXPECT_GT(m.bellGains[n], 0.3f) << "band " << n;
  for (int n = 0; n < MixContext::kBands; ++n) {
    if (MixContext::clarityWeight(n) == 0.0f) {
      EXPECT_EQ(m.smoothedAmount[n], 0.0f) << "band " << n;
    }
  }

  // A sine at band 9's centre through one analysis block, in which the bells hold still.
  const double hz = MixContext::bandCentre(9);
  const int settle = m.blockLength - m.blockCount;  // ends on an analysis block
  const int hold = m.blockLength - 1;
  std::vector<float> tone = racktest::sine(hz, 0.05, static_cast<std::size_t>(settle + hold)), toneR = tone;
  const std::vector<float> dry = tone;
  for (int done = 0; done < settle;) {
    const int n = std::min(256, settle - done);
    zd::AudioBlock blk = racktest::blockAt(tone, toneR, static_cast<std::size_t>(done));
    m.process(blk, mix.data() + done, mix.data() + done, n);
    done += n;
  }
  const double expected = bellsDb(m, hz);
  for (int done = 0; done < hold;) {
    const int n = std::min(256, hold - done);
    const std::size_t at = static_cast<std::size_t>(settle + done);
    zd::AudioBlock blk = racktest::blockAt(tone, toneR, at);
    m.process(blk, mix.data() + at, mix.data() + at, n);
    done += n;
  }
  const auto from = static_cast<std::size_t>(settle);
  const double lift = racktest::rmsDb(tone.data() + from, static_cast<std::size_t>(hold)) -
                      racktest::rmsDb(dry.data() + from, static_cast<std::size_t>(hold));
  EXPECT_GT(expected, 1.0);
  EXPECT_NEAR(lift, expected, 0.1);  // 0.1 dB: the RMS of 25.6 periods of a sine
}

// The automatic level stays 0 until more than 75 blocks are matched, then follows the target
// less the loudness difference without leaving the range.
TEST(MixContext, AutomaticLevelWaitsAndKeepsToItsRange) {
  struct Row {
    const char* name;
    float vocalAmplitude, mixAmplitude, settled;
  } rows[] = {{"mix 20 dB louder", 0.02f, 0.2f, 2.0f}, {"vocal 20 dB louder", 0.2f, 0.02f, -2.0f}};
  for (const Row& r : rows) {
    MixContext m;
    m.prepare(kFs);
    ParamBlock b = contextBlock();
    b[MixContext::kLevelTarget] = 6.0f;
    b[MixContext::kLevelRange] = 2.0f;
    m.applySettings(b, false);  // the target follows the analysis whether on or off
    const std::size_t frames = static_cast<std::size_t>(16 * kFs);
    const std::vector<float> vocal = tonetest::whiteNoise(frames, 8, r.vocalAmplitude);
    const std::vector<float> mix = tonetest::whiteNoise(frames, 9, r.mixAmplitude);
    bool waited = true, inRange = true;
    std::int64_t firstMove = -1;
    for (std::size_t at = 0; at < frames; at += 960) {
      m.feed(vocal.data() + at, vocal.data() + at, mix.data() + at, mix.data() + at, 960);
      if (m.matchedBlocks <= 75) waited = waited && m.levelGainTarget == 0.0f;
      if (firstMove < 0 && m.levelGainTarget != 0.0f) firstMove = m.matchedBlocks;
      inRange = inRange && std::fabs(m.levelGainTarget) <= 2.0f;
    }
    EXPECT_TRUE(waited) << r.name;
    EXPECT_EQ(firstMove, 76) << r.name;
    EXPECT_TRUE(inRange) << r.name;
    EXPECT_EQ(m.levelGainTarget, r.settled) << r.name;
    EXPECT_GT(std::fabs(m.meanDifference), 10.0f) << r.name;  // the 3 s before the meters fill read 0
    EXPECT_EQ(m.meanDifference > 0.0f, r.settled < 0.0f) << r.name;

    // Reset keeps what it learned of the song and forgets the rest.
    const float mean = m.meanDifference;
    const std::int64_t matched = m.matchedBlocks;
    m.reset();
    EXPECT_EQ(m.meanDifference, mean);
    EXPECT_EQ(m.matchedBlocks, matched);
    EXPECT_EQ(m.levelGainTarget, 0.0f);
    EXPECT_EQ(m.vocalFollower, -200.0f);
    EXPECT_EQ(m.vocalMeter.shortTerm, -70.0f);
  }
}

// Fully off, process analyses and leaves the block alone.
TEST(MixContext, AnalysisRunsWhileOff) {
  MixContext m;
  m.prepare(kFs);
  m.applySettings(contextBlock(), false);
  const std::size_t frames = static_cast<std::size_t>(2 * kFs);
  const std::vector<float> vocal = tonetest::whiteNoise(frames, 4, 0.08f);
  const std::vector<float> mix = maskingMix(frames);
  const std::vector<float> y = render(m, vocal, &mix);
  EXPECT_TRUE(racktest::sameBits(y.data(), vocal.data(), frames));
  EXPECT_GT(m.matchedBlocks, 0);
  EXPECT_NE(m.accumulatorA[9], 0.0f);
  EXPECT_NE(m.smoothedAmount[9], 0.0f);
  EXPECT_GT(m.vocalMeter.totalSamples, 0);
}

// A lift left to fall: each redesign moves the bell by more than 0.02 dB, and at the end the
// bell is removed (gain 0, identity section).
TEST(MixContext, BellsMoveInStepsAndAreRemovedAtZero) {
  MixContext m;
  m.prepare(kFs);
  m.applySettings(contextBlock(), true);
  m.smoothedAmount[8] = 1.0f;
  m.analyseBlock();  // silence: no reference, so the lift only falls from here
  std::vector<float> seen = {m.bellGains[8]};
  for (int k = 0; k < 400 * m.blockLength; ++k) {
    m.control(0.0f, 0.0f);
    if (m.bellGains[8] != seen.back()) seen.push_back(m.bellGains[8]);
  }
  ASSERT_GT(seen.size(), 3u);
  EXPECT_NEAR(seen.front(), 1.0f - m.clarityCoefficient, 1e-6f);
  for (std::size_t k = 1; k + 1 < seen.size(); ++k) EXPECT_GT(seen[k - 1] - seen[k], 0.02f) << k;
  EXPECT_EQ(seen.back(), 0.0f);
  EXPECT_EQ(m.bellsLeft[8].coeffs.b0, 1.0);
  EXPECT_EQ(m.bellsLeft[8].coeffs.a1, 0.0);
}

// With the role Beat the rack leaves the context alone: no analysis, no audio, and the context
// does not keep the rack active.
TEST(MixContext, BeatRoleInTheRackLeavesBlockAndStateUntouched) {
  for (float role : {1.0f, 0.0f}) {
    racktest::PreparedRack p;
    ParamBlock b = racktest::allOff();
    b[idx::ctxOn] = 1.0f;
    b[idx::ctxRole] = role;
    b[MixContext::kLevelAuto] = 0.0f;
    b[MixContext::kLevelTrim] = 3.0f;
    p.rack.setParameters(b);
    const std::vector<float> mix = maskingMix(48000);
    p.rack.attachMixReference(mix.data(), mix.data(), 48000);
    const std::vector<float> x = tonetest::whiteNoise(24000, 6, 0.1f);
    std::vector<float> l = x, r = x;
    for (std::size_t at = 0; at < 12000; at += 240) {
      zd::AudioBlock blk = racktest::blockAt(l, r, at);
      p.rack.processPre(blk, 240);
    }
    for (std::size_t at = 12000; at < 24000; at += 240) p.rack.listen(l.data() + at, r.data() + at, 240);
    const MixContext& m = p.rack.mixContext();
    if (role > 0.5f) {
      EXPECT_FALSE(p.rack.isActive());
      EXPECT_TRUE(racktest::sameBits(l.data(), x.data(), x.size()));
      EXPECT_EQ(m.vocalMeter.totalSamples, 0);
      EXPECT_EQ(m.blockCount, 0);
      EXPECT_EQ(m.matchedBlocks, 0);
      EXPECT_EQ(m.fade.current, 0.0f);
    } else {
      EXPECT_TRUE(p.rack.isActive());
      EXPECT_FALSE(racktest::sameBits(l.data(), x.data(), x.size()));
      EXPECT_EQ(m.vocalMeter.totalSamples, 24000);
      EXPECT_GT(m.matchedBlocks, 0);
    }
  }
}

TEST(MixContext, AnalysisStagesAndBlockLength) {
  const struct {
    double fs;
    int block;
  } rows[] = {{48000.0, 960}, {44100.0, 882}, {22050.0, 441}, {1000.0, 32}};
  for (const auto& r : rows) {
    MixContext m;
    m.prepare(r.fs);
    EXPECT_EQ(m.blockLength, r.block) << r.fs;
    for (int n = 0; n < MixContext::kBands; ++n) {
      const double f = std::max(5.0, std::min(MixContext::bandCentre(n), 0.45 * r.fs));
      EXPECT_FLOAT_EQ(m.vocalStages[n].g, static_cast<float>(std::tan(M_PI * f / r.fs))) << r.fs << " " << n;
      EXPECT_EQ(m.vocalStages[n].k, 0.71428573f);
    }
  }
  EXPECT_NEAR(MixContext::bandCentre(15), 80.0 * std::pow(2.0, 7.5), 1e-9);
}

}  // namespace
