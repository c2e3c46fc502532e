// The vocal-in-mix match: the correlator's lag and gain, the K-weighted level difference,
// the song side's records and their condensed form, the vocal side's differences, and the
// fingerprint and match of the user's master choices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "master/MasterSignals.hpp"
#include "dsp/loudness/Loudness.hpp"
#include "master/ChainSettings.hpp"
#include "master/analysis/Correlator.hpp"
#include "master/EntryList.hpp"
#include "master/service/PrefsFromParameters.hpp"
#include "master/analysis/SongListener.hpp"
#include "master/Tables.hpp"
#include "master/service/VocalMatcher.hpp"

namespace {

using namespace zd::master;

constexpr double kRate = 12000.0;
constexpr int kWindow = 48000;
constexpr int kMaxLag = 6000;

// mix[i] = scale · vocal[i − delay] + noise, over the vocal's length.
std::vector<float> delayed(const std::vector<float>& vocal, int delay, float scale, const std::vector<float>& noise) {
  std::vector<float> mix(vocal.size(), 0.0f);
  for (std::size_t i = 0; i < mix.size(); ++i) {
    const auto from = static_cast<std::ptrdiff_t>(i) - delay;
    if (from >= 0 && from < static_cast<std::ptrdiff_t>(vocal.size())) mix[i] = scale * vocal[static_cast<std::size_t>(from)];
    if (!noise.empty()) mix[i] += noise[i];
  }
  return mix;
}

TEST(Correlator, FftSizeIsTheSmallestPowerOfTwoHoldingWindowAndBothLags) {
  Correlator c;
  c.init(kWindow, kMaxLag);
  EXPECT_EQ(c.fftSize(), 65536);
  c.init(10, 1);  // needs 14
  EXPECT_EQ(c.fftSize(), 64);
  c.init(32766, 0);  // needs exactly 32768
  EXPECT_EQ(c.fftSize(), 32768);
  c.init(32767, 0);
  EXPECT_EQ(c.fftSize(), 65536);
}

TEST(Correlator, FindsTheDelayAndGainOfAVocalInAMix) {
  Correlator c;
  c.init(kWindow, kMaxLag);
  const auto vocal = mastertest::whiteNoise(kWindow, 0.3, 11);
  // Noise 40 dB under the scaled vocal.
  const auto noise = mastertest::whiteNoise(kWindow, 0.3 * 0.5 * 0.01, 12);
  const auto mix = delayed(vocal, 100, 0.5f, noise);

  const LagResult r = c.findLag(mix, vocal, true);
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.lag, 100);
  // The overlap is N − 100 of N samples: 20·log10(0.5 · (N − 100)/N).
  EXPECT_NEAR(r.gainDb, 20.0 * std::log10(0.5 * (kWindow - 100.0) / kWindow), 0.05);
  EXPECT_NEAR(r.gainDb, -6.02, 0.05);
  EXPECT_GT(r.correlation, 0.99f);

  // The sign of the lag: the vocal earlier than the mix gives a negative lag.
  const auto early = delayed(vocal, -250, 0.5f, {});
  EXPECT_EQ(c.findLag(early, vocal, false).lag, -250);

  // Only the last N samples count: a longer vector is read from its end.
  std::vector<float> longMix(5000, 0.9f);
  longMix.insert(longMix.end(), mix.begin(), mix.end());
  EXPECT_EQ(c.findLag(longMix, vocal, true).lag, 100);
}

TEST(Correlator, EnergyGuardsAndShortInputsFindNothing) {
  Correlator c;
  c.init(kWindow, kMaxLag);
  const auto loud = mastertest::whiteNoise(kWindow, 0.3, 5);
  const auto constant = [](double meanSquare) { return std::vector<float>(kWindow, static_cast<float>(std::sqrt(meanSquare))); };
  struct Case {
    const char* what;
    std::vector<float> mix, vocal;
    bool found;
  };
  const Case cases[] = {
      {"vocal under 1e-6 mean square", constant(0.9e-6), constant(0.9e-6), false},
      {"vocal just above 1e-6", constant(1.1e-6), constant(1.1e-6), true},
      {"mix under 1e-9 mean square", constant(0.9e-9), constant(1e-2), false},
      {"mix just above 1e-9", constant(1.1e-9), constant(1e-2), true},
      {"vocal shorter than the window", loud, std::vector<float>(loud.begin(), loud.end() - 1), false},
      {"mix shorter than the window", std::vector<float>(loud.begin(), loud.end() - 1), loud, false},
  };
  for (const Case& k : cases) {
    const LagResult r = c.findLag(k.mix, k.vocal, true);
    EXPECT_EQ(r.found, k.found) << k.what;
    if (!k.found) {
      EXPECT_EQ(r.gainDb, 0.0f) << k.what;
    }
  }
}

TEST(Correlator, TheRefinementRaisesAnInnerPeakAndLeavesOneAtTheLagLimitAlone) {
  Correlator c;
  c.init(kWindow, kMaxLag);
  const auto vocal = mastertest::whiteNoise(kWindow + 2 * kMaxLag, 0.3, 21);
  // A delay between two samples: 0.7 of the vocal delayed by D and 0.3 delayed by D − 1, so
  // the peak at D has one high neighbour and a parabola through them lifts its value.
  for (int lag : {300, kMaxLag, -kMaxLag}) {
    const auto a = delayed(vocal, lag, 0.7f, {});
    const auto b = delayed(vocal, lag - 1, 0.3f, {});
    std::vector<float> mix(a.size());
    for (std::size_t i = 0; i < mix.size(); ++i) mix[i] = a[i] + b[i];
    const LagResult plain = c.findLag(mix, vocal, false);
    const LagResult refined = c.findLag(mix, vocal, true);
    EXPECT_EQ(plain.lag, lag);
    EXPECT_EQ(refined.lag, lag);
    if (lag == 300) {
      EXPECT_GT(refined.gainDb, plain.gainDb + 0.01f);
      EXPECT_GT(refined.correlation, plain.correlation);
    } else {
      EXPECT_EQ(refined.gainDb, plain.gainDb) << lag;
      EXPECT_EQ(refined.correlation, plain.correlation) << lag;
    }
  }
}

TEST(Correlator, OfTwoEqualMaximaTheFirstIsKept) {
  Correlator c;
  c.init(kWindow, kMaxLag);
  // One click in the vocal, two equal clicks in the mix 40 samples either side of it.
  std::vector<float> vocal(kWindow, 0.0f), mix(kWindow, 0.0f);
  vocal[20000] = 1.0f;
  mix[20000 - 40] = mix[20000 + 40] = 1.0f;
  const LagResult r = c.findLag(mix, vocal, false);
  const auto& corr = c.correlation();
  ASSERT_EQ(corr[static_cast<std::size_t>(c.fftSize() - 40)], corr[40]) << "the two maxima differ in rounding";
  EXPECT_EQ(r.lag, -40);
}

// Level difference: the vocal part against the mix in K-weighted blocks.
struct LevelRig {
  VocalMatcher m;
  LevelRig(int window = kWindow) { m.init(window, kMaxLag); }
  LevelDifference run(const std::vector<float>& vocal, const std::vector<float>& mix, LagResult lag) {
    m.ownWindow() = vocal;
    m.otherWindow() = mix;
    return m.levelDifference(lag, kRate);
  }
};

TEST(VocalMatcherLevelDifference, AVocalAtAQuarterOfTheMixPowerSitsSixDecibelsUnder) {
  LevelRig rig;
  const auto a = mastertest::pinkNoise(kWindow, 0.1, 31);
  // B has three times the power of 0.5·A: the vocal part is a quarter of the mix.
  const auto b = mastertest::pinkNoise(kWindow, std::sqrt(3.0) * 0.05, 32);
  const auto mix = delayed(a, 0, 0.5f, b);
  // The vocal's true gain in the mix; the correlator's estimate on pink noise wanders with
  // the low end's chance correlation between A and B.
  LagResult lag;
  lag.found = true;
  lag.gainDb = static_cast<float>(20.0 * std::log10(0.5));
  const LevelDifference d = rig.run(a, mix, lag);
  EXPECT_TRUE(d.valid);
  EXPECT_NEAR(d.levelDifference, -6.02, 0.3);
  // Four seconds of pink noise keep some chance correlation between A and B at the low end,
  // so the exact figure is the K-weighted power ratio of these very signals over the
  // measured span (50 ms skipped, nine whole 400 ms blocks), from the whole-signal weighting.
  const auto kv = zd::kWeight(std::vector<float>(a.begin(), a.end()), kRate);
  const auto km = zd::kWeight(mix, kRate);
  double pv = 0.0, pm = 0.0;
  for (std::size_t i = 600; i < 600 + 9 * 4800; ++i) {
    pv += 0.25 * kv[i] * kv[i];
    pm += static_cast<double>(km[i]) * km[i];
  }
  EXPECT_NEAR(d.levelDifference, 10.0 * std::log10(pv / pm), 0.02);
  EXPECT_NEAR(d.ratio, pv / pm, 0.005);
  EXPECT_NEAR(10.0 * std::log10(d.vocalMeanSquare / d.mixMeanSquare), d.levelDifference, 1e-3);
}

TEST(VocalMatcherLevelDifference, BlocksTwentyDecibelsUnderTheLoudestAreLeftOut) {
  LevelRig rig;
  // Vocal loud in its first half, 30 dB down in the second; the mix steady at the loud level.
  auto vocal = mastertest::whiteNoise(kWindow, 0.1, 41);
  for (std::size_t i = kWindow / 2; i < vocal.size(); ++i) vocal[i] *= 0.0316f;
  const auto mix = mastertest::whiteNoise(kWindow, 0.1, 42);
  LagResult lag;
  lag.found = true;
  const LevelDifference d = rig.run(vocal, mix, lag);
  EXPECT_TRUE(d.valid);
  // Counted blocks: the loud ones (one straddles the step), about level with the mix; with
  // the quiet half counted it would be 3 dB lower.
  EXPECT_NEAR(d.levelDifference, 0.0, 0.3);
  // The ratio takes every block.
  EXPECT_NEAR(d.ratio, 0.5, 0.05);
}

TEST(VocalMatcherLevelDifference, NoWholeBlockOrASilentVocalIsNotValid) {
  // 2,000 samples at 12 kHz hold no 400 ms block.
  LevelRig shortRig(2000);
  LagResult lag;
  lag.found = true;
  const auto noise = mastertest::whiteNoise(2000, 0.1, 51);
  LevelDifference d = shortRig.run(noise, noise, lag);
  EXPECT_FALSE(d.valid);
  EXPECT_EQ(d.ratio, 1.0f);
  EXPECT_EQ(d.levelDifference, 0.0f);
  EXPECT_EQ(d.vocalMeanSquare, 0.0);

  LevelRig rig;
  d = rig.run(std::vector<float>(kWindow, 0.0f), mastertest::whiteNoise(kWindow, 0.1, 52), lag);
  EXPECT_FALSE(d.valid);
  EXPECT_EQ(d.mixMeanSquare, 0.0);
}

// ----- the choices' fingerprint and match -----

MasterParameterValues defaultParameters() { return {0, -14, -1, 1, 100, 1, 100, 1, 1, 1, 1, 100, 1}; }

TEST(PrefsFromParameters, ParametersBecomeChoices) {
  MasterParameterValues v = {3.6f, -20, -2, 0.4f, 50, 0.6f, 150, 0, 1, 0.51f, 0.5f, 0, 1};
  const Prefs p = prefsFromParameters(v);
  EXPECT_EQ(p.targetIndex, 4);
  EXPECT_EQ(p.customLufs, -20.0f);
  EXPECT_EQ(p.customCeiling, -2.0f);
  EXPECT_FALSE(p.tone);
  EXPECT_TRUE(p.dynamics);
  EXPECT_FALSE(p.low);
  EXPECT_TRUE(p.width);
  EXPECT_TRUE(p.deHarsh);
  EXPECT_FALSE(p.glue);  // 0.5 is not above 0.5
  EXPECT_TRUE(p.limiter);
  EXPECT_FLOAT_EQ(p.toneAmount, 0.5f);
  EXPECT_FLOAT_EQ(p.dynamicsAmount, 1.5f);
  EXPECT_EQ(p.glueAmount, 0.0f);
}

TEST(PrefsFromParameters, HashOfTheExplicitImage) {
  // Worked out by hand from the 32-byte image.
  EXPECT_EQ(prefsHash(prefsFromParameters(defaultParameters())), 0xc992b58du);
  MasterParameterValues custom = defaultParameters();
  custom[0] = 4;
  EXPECT_EQ(prefsHash(prefsFromParameters(custom)), 0x4d8cc849u);
  // Every choice reaches the hash, and the lowest bit is always set.
  for (std::size_t i = 0; i < custom.size(); ++i) {
    MasterParameterValues v = defaultParameters();
    v[i] = i == 0 ? 1.0f : (i == 1 || i == 2 ? v[i] - 1.0f : (v[i] > 50 ? 50.0f : 0.0f));
    const std::uint32_t h = prefsHash(prefsFromParameters(v));
    EXPECT_NE(h, 0xc992b58du) << i;
    EXPECT_EQ(h & 1u, 1u) << i;
  }
}

TEST(PrefsFromParameters, SettingsMatchTheChoicesWithinTheirTolerances) {
  ChainSettings s;  // −14 LUFS, −1 dBTP, every stage on, amounts 1
  for (int at : {settings::kToneAmount, settings::kDynamicsAmount, settings::kGlueAmount}) s[at] = 1.0f;
  const Prefs base = prefsFromParameters(defaultParameters());
  ASSERT_TRUE(settingsMatchPrefs(s, base));

  struct Case {
    const char* what;
    void (*edit)(Prefs&, ChainSettings&);
    bool match;
  };
  const Case cases[] = {
      {"target row 1 against -14", [](Prefs& p, ChainSettings&) { p.targetIndex = 1; }, false},
      {"custom loudness ignored unless Custom", [](Prefs& p, ChainSettings&) { p.customLufs = -20; }, true},
      {"custom within 0.01", [](Prefs& p, ChainSettings&) { p.targetIndex = 4; p.customLufs = -14.009f; }, true},
      {"custom beyond 0.01", [](Prefs& p, ChainSettings&) { p.targetIndex = 4; p.customLufs = -14.02f; }, false},
      {"custom ceiling beyond 0.01", [](Prefs& p, ChainSettings&) { p.targetIndex = 4; p.customCeiling = -1.02f; }, false},
      {"index above the table is the last row",
       [](Prefs& p, ChainSettings& c) { p.targetIndex = 9; c[settings::kTargetLufs] = -11; c[settings::kCeilingDb] = -2; }, true},
      {"glue switched off", [](Prefs& p, ChainSettings&) { p.glue = false; }, false},
      {"limiter switched off", [](Prefs& p, ChainSettings&) { p.limiter = false; }, false},
      {"de-harsh off in the chain", [](Prefs&, ChainSettings& c) { c[settings::kDeHarshOn] = 0; }, false},
      {"glue amount within 0.005", [](Prefs& p, ChainSettings&) { p.glueAmount = 1.004f; }, true},
      {"glue amount beyond 0.005", [](Prefs& p, ChainSettings&) { p.glueAmount = 1.006f; }, false},
      {"tone amount limited to 1.5", [](Prefs& p, ChainSettings& c) { p.toneAmount = 2.0f; c[settings::kToneAmount] = 1.5f; }, true},
  };
  for (const Case& k : cases) {
    Prefs p = base;
    ChainSettings c = s;
    k.edit(p, c);
    EXPECT_EQ(settingsMatchPrefs(c, p), k.match) << k.what;
  }
}

// ----- the song side -----

// A listener at 8 kHz (no decimation: the song ring is the mid signal) and an entry list of
// its own; vocal entries are filled by hand alongside the song.
struct SongRig {
  static constexpr double kFs = 8000.0;
  static constexpr int kN = 32000;  // four seconds
  SongListener listener;
  EntryList list;
  std::shared_ptr<Entry> self = list.add();
  std::int64_t songWritten = 0;

  SongRig() {
    listener.prepare(kFs);
    EXPECT_TRUE(listener.beginListen());
  }
  std::shared_ptr<Entry> vocal(float level, bool preferred) {
    auto e = list.add();
    e->prepare(kFs);
    e->level.store(level);
    e->preferredFlag.store(preferred ? 1 : 0);
    return e;
  }
  // Appends a mono song chunk; returns the song ring's newest position.
  std::int64_t song(const std::vector<float>& x) {
    listener.appendBlock(x.data(), x.data(), static_cast<int>(x.size()));
    songWritten += static_cast<std::int64_t>(x.size());
    return songWritten - 1;
  }
  void match() {
    std::lock_guard<std::mutex> lock(listener.mutex());
    listener.matchVocals(list, self.get());
  }
};

// The instance's ring gets the same audio as the song, scaled, its newest sample `behind`
// full-rate samples before the song's.
void feed(SongRig& rig, Entry& e, const std::vector<float>& x, float scale, std::int64_t behind) {
  const std::int64_t newest = rig.song(x);
  std::vector<float> y(x);
  for (float& v : y) v *= scale;
  e.append(y.data(), static_cast<int>(y.size()), newest - behind);
}

TEST(SongListenerMatch, OnlyInstancesNearTheSongAndNotMastersAreMatched) {
  struct Case {
    const char* what;
    std::int64_t behind;  // full-rate samples
    bool master;
    bool recorded, seen;
  };
  const Case cases[] = {
      {"level with the song", 0, false, true, true},
      {"half a second behind", 4000, false, true, true},
      {"a master instance", 0, true, false, false},
      {"ahead of the song", -8, false, false, false},
      {"just over a second behind", 8001, false, false, false},
      {"more than two seconds behind", 2 * 8000 + 1, false, false, false},
      {"more than two seconds ahead", -(2 * 8000 + 1), false, false, false},
  };
  for (const Case& k : cases) {
    SongRig rig;
    auto e = rig.vocal(-20, false);
    e->masterFlag.store(k.master ? 1 : 0);
    feed(rig, *e, mastertest::whiteNoise(SongRig::kN + 8000, 0.2, 61), 1.0f, k.behind);
    rig.match();
    EXPECT_EQ(rig.listener.matchRecords().size(), k.recorded ? 1u : 0u) << k.what;
    EXPECT_EQ(rig.listener.seenInstances(), k.seen ? 1u : 0u) << k.what;
  }
}

TEST(SongListenerMatch, AnInstanceIsMatchedAgainOnlyAfterHalfAWindowOfNewAudio) {
  SongRig rig;
  auto e = rig.vocal(-20, false);
  feed(rig, *e, mastertest::whiteNoise(SongRig::kN, 0.2, 71), 1.0f, 0);
  rig.match();
  ASSERT_EQ(rig.listener.matchRecords().size(), 1u);
  feed(rig, *e, mastertest::whiteNoise(SongRig::kN / 2 - 1, 0.2, 72), 1.0f, 0);
  rig.match();
  EXPECT_EQ(rig.listener.matchRecords().size(), 1u);
  feed(rig, *e, mastertest::whiteNoise(1, 0.2, 73), 1.0f, 0);
  rig.match();
  EXPECT_EQ(rig.listener.matchRecords().size(), 2u);
  // A ring that restarted counts from zero again.
  e->prepare(SongRig::kFs);
  feed(rig, *e, mastertest::whiteNoise(SongRig::kN, 0.2, 74), 1.0f, 0);
  rig.match();
  EXPECT_EQ(rig.listener.matchRecords().size(), 3u);
}

TEST(SongListenerMatch, KeepsTheNewestFourHundredRecords) {
  SongRig rig;
  auto e = rig.vocal(-20, false);
  feed(rig, *e, mastertest::whiteNoise(SongRig::kN, 0.2, 81), 1.0f, 0);
  rig.match();
  // Each further half window is a new match; the last one at a different scale.
  for (int i = 0; i < 400; ++i) {
    feed(rig, *e, mastertest::whiteNoise(SongRig::kN / 2, 0.2, 82 + static_cast<std::uint32_t>(i)), i == 399 ? 2.0f : 1.0f, 0);
    rig.match();
  }
  const auto& records = rig.listener.matchRecords();
  ASSERT_EQ(records.size(), SongListener::kMaxMatchRecords);
  EXPECT_EQ(rig.listener.seenInstances(), 1u);
  // The vocal window is half at scale 2: the newest record is the last one appended.
  EXPECT_LT(records.back().gainDb, -1.0f);
  EXPECT_NEAR(records.front().gainDb, 0.0f, 0.1f);
}

TEST(SongListenerMatch, ThePreferredInstanceAndTheUpperMedianOfItsGains) {
  SongRig rig;
  auto preferred = rig.vocal(-30, true);
  auto louder = rig.vocal(-20, false);
  // Two matches each: the preferred one's ring at the song's level, then at twice it.
  for (float scale : {1.0f, 2.0f}) {
    const auto x = mastertest::whiteNoise(SongRig::kN, 0.2, scale > 1.0f ? 92 : 91);
    const std::int64_t newest = rig.song(x);
    std::vector<float> y(x);
    for (float& v : y) v *= scale;
    preferred->append(y.data(), static_cast<int>(y.size()), newest);
    louder->append(x.data(), static_cast<int>(x.size()), newest);
    rig.match();
  }
  ASSERT_EQ(rig.listener.matchRecords().size(), 4u);
  const VocalInMix v = rig.listener.vocalInMix(-12.0f);
  EXPECT_EQ(v.heard, 1);
  EXPECT_EQ(v.instancesHeard, 2);
  EXPECT_EQ(v.matched, 1);
  EXPECT_EQ(v.vocalLevel, -30.0f);
  // Gains {−6.02, 0}: the upper median is 0.
  EXPECT_NEAR(v.medianGain, 0.0f, 0.05f);
  EXPECT_FLOAT_EQ(v.levelInMix, -30.0f + 12.0f + v.medianGain);

  SongRig quiet;
  const VocalInMix none = quiet.listener.vocalInMix(-12.0f);
  EXPECT_EQ(none.heard, 0);
  EXPECT_EQ(none.matched, 0);
  EXPECT_EQ(none.vocalLevel, -70.0f);
}

// ----- the vocal side -----

// Two instances at 8 kHz (no decimation): this vocal and a master whose ring holds the
// vocal plus a steady bed. Times are a fake steady clock in nanoseconds.
struct VocalRig {
  static constexpr double kFs = 8000.0;
  static constexpr int kN = 32000;
  EntryList list;
  std::shared_ptr<Entry> own = list.add();
  std::shared_ptr<Entry> master = list.add();
  VocalMatcher matcher;
  std::int64_t position = -1;
  std::uint32_t seed = 100;

  VocalRig() {
    for (Entry* e : {own.get(), master.get()}) {
      e->prepare(kFs);
      e->activeFlag.store(1);
    }
    master->masterFlag.store(1);
    master->outputLevel.store(-10.0f);
  }
  // N new samples on both rings: the vocal, and in the master the vocal at `scale` over a bed.
  void write(float scale, std::int64_t masterAhead = 0, float bed = 0.1f) {
    const auto v = mastertest::pinkNoise(kN, 0.1, seed++);
    const auto b = mastertest::pinkNoise(kN, bed, seed++);
    std::vector<float> mix(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) mix[i] = scale * v[i] + b[i];
    position += kN;
    own->append(v.data(), kN, position);
    master->append(mix.data(), kN, position + masterAhead);
  }
  void match(double seconds) { matcher.matchAsVocal(list, own.get(), static_cast<std::int64_t>(seconds * 1e9)); }
};

TEST(VocalMatcher, StoresADifferenceEveryFourSecondsOfMovedAudio) {
  VocalRig rig;
  rig.write(1.0f);
  rig.match(100.0);
  MasterMatch r = rig.matcher.result();
  EXPECT_EQ(r.matched, 1);
  EXPECT_EQ(r.masterFlag, 1);
  EXPECT_EQ(r.candidates, 1);
  EXPECT_EQ(r.storedDifferences, 1);
  EXPECT_EQ(r.masterOutputLevel, -10.0f);
  // Equal powers of vocal and bed: the vocal is half the mix.
  EXPECT_NEAR(r.levelInMix, -3.0f, 0.5f);
  EXPECT_GT(r.correlation, 0.5f);

  rig.write(1.0f);
  rig.match(103.9);  // audio moved on, but under 4 s
  EXPECT_EQ(rig.matcher.result().storedDifferences, 1);
  rig.match(104.0);
  EXPECT_EQ(rig.matcher.result().storedDifferences, 2);
  rig.match(110.0);  // time passed, the audio did not move
  EXPECT_EQ(rig.matcher.result().storedDifferences, 2);
}

TEST(VocalMatcher, SpreadIsHalfTheQuartileDistanceFromFourDifferences) {
  VocalRig rig;
  const float scales[] = {1.0f, 0.5f, 2.0f, 0.7f};
  double t = 100.0;
  for (int i = 0; i < 4; ++i) {
    rig.write(scales[i]);
    rig.match(t);
    t += 4.0;
    const MasterMatch r = rig.matcher.result();
    ASSERT_EQ(r.storedDifferences, i + 1);
    std::vector<float> d;
    for (const auto& x : rig.matcher.differences()) d.push_back(x.levelDifference);
    std::sort(d.begin(), d.end());
    if (i < 3) {
      EXPECT_EQ(r.spread, 0.0f);
    } else {
      EXPECT_GT(d[3] - d[1], 1.0f);  // the four differ
      EXPECT_FLOAT_EQ(r.spread, (d[3] - d[1]) * 0.5f);
    }
  }
}

TEST(VocalMatcher, KeepsAtMostFortyDifferences) {
  VocalRig rig;
  for (int i = 0; i < 42; ++i) {
    rig.write(1.0f);
    rig.match(100.0 + 4.0 * i);
  }
  EXPECT_EQ(rig.matcher.result().storedDifferences, 40);
  EXPECT_EQ(rig.matcher.differences().size(), 40u);
}

TEST(VocalMatcher, AnEntryMoreThanOneSecondAwayIsNeverMatched) {
  // The master has written `ahead` samples more (or fewer) of the same timeline than this
  // vocal, so the rings line up at their positions.
  for (int ahead : {8001, -8001, 8000, -8000}) {
    VocalRig rig;
    const int n = 2 * VocalRig::kN;
    const auto v = mastertest::pinkNoise(static_cast<std::size_t>(n + 8001), 0.1, 7);
    const auto bed = mastertest::pinkNoise(static_cast<std::size_t>(n + 8001), 0.1, 8);
    std::vector<float> mix(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) mix[i] = v[i] + bed[i];
    rig.own->append(v.data(), n, n - 1);
    rig.master->append(mix.data(), n + ahead, n + ahead - 1);
    rig.match(100.0);
    const MasterMatch r = rig.matcher.result();
    EXPECT_EQ(r.candidates, 1) << ahead;
    EXPECT_EQ(r.matched, std::abs(ahead) <= 8000 ? 1 : 0) << ahead;
  }
}

TEST(VocalMatcher, AVocalAboveTheShareIsPassedOverUnlessTheEntryIsAMaster) {
  for (std::uint8_t flag : {0, 1}) {
    VocalRig rig;
    rig.master->masterFlag.store(flag);
    rig.write(1.0f, 0, 0.001f);  // the mix is almost only this vocal
    rig.match(100.0);
    const MasterMatch r = rig.matcher.result();
    EXPECT_EQ(r.shareHigh, 1) << int(flag);
    EXPECT_EQ(r.matched, flag) << int(flag);
  }
}

TEST(VocalMatcher, AnInactiveInstanceReportsNoCandidatesAndANewMasterEmptiesTheQueue) {
  VocalRig rig;
  rig.write(1.0f);
  rig.match(100.0);
  ASSERT_EQ(rig.matcher.result().storedDifferences, 1);
  rig.own->activeFlag.store(0);
  rig.match(104.0);
  EXPECT_EQ(rig.matcher.result().candidates, 0);
  EXPECT_EQ(rig.matcher.result().matched, 1);  // the rest stays as it was

  // A louder master appears: the queue starts again against it.
  rig.own->activeFlag.store(1);
  auto other = rig.list.add();
  other->prepare(VocalRig::kFs);
  other->activeFlag.store(1);
  other->masterFlag.store(1);
  other->outputLevel.store(-5.0f);
  const auto v = mastertest::pinkNoise(VocalRig::kN, 0.1, 999);
  std::vector<float> mix(v);
  const auto bed = mastertest::pinkNoise(VocalRig::kN, 0.1, 998);
  for (std::size_t i = 0; i < mix.size(); ++i) mix[i] += bed[i];
  rig.position += VocalRig::kN;
  rig.own->append(v.data(), VocalRig::kN, rig.position);
  other->append(mix.data(), VocalRig::kN, rig.position);
  rig.match(200.0);
  const MasterMatch r = rig.matcher.result();
  EXPECT_EQ(r.candidates, 2);
  EXPECT_EQ(r.masterOutputLevel, -5.0f);
  EXPECT_EQ(r.storedDifferences, 1);
}

}  // namespace
