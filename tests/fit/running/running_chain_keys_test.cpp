// The running chain's fingerprints and intent nudge: the controls hash and the learned-block
// hash against an FNV-1a written here over the same bytes, the intent key, and the nudge's
// moves on band records, sends and compressors.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "chain/Controls.hpp"
#include "chain/Settings.hpp"
#include "fit/running/ChainCacheKey.hpp"
#include "fit/running/ControlsHash.hpp"
#include "fit/running/IntentNudge.hpp"

namespace {

namespace idx = zd::chain::idx;
using zd::chain::Controls;
using zd::chain::EqAdjust;
using zd::chain::Settings;

// FNV-1a as published: offset basis 2166136261, prime 16777619, xor then multiply.
uint32_t referenceFnv(const std::vector<unsigned char>& bytes) {
  uint32_t h = 2166136261u;
  for (unsigned char b : bytes) {
    h ^= b;
    h *= 16777619u;
  }
  return h;
}

template <typename T>
void append(std::vector<unsigned char>& out, const T& value) {
  unsigned char raw[sizeof(T)];
  std::memcpy(raw, &value, sizeof(T));
  out.insert(out.end(), raw, raw + sizeof(T));
}

uint32_t referenceControlsHash(const Controls& c, const EqAdjust& a) {
  std::vector<unsigned char> bytes;
  for (float v : {c.toneAmount, c.intentFactor, c.deEssFactor, c.airOffsetDb, c.saturationFactor, c.repairAmount,
                  c.riderRangeScale})
    append(bytes, v);
  bytes.insert(bytes.end(), 16, 0);
  append(bytes, c.shelfSwitch);
  append(bytes, int32_t{1});
  append(bytes, int32_t{1});
  EXPECT_EQ(bytes.size(), 56u);
  for (int b = 0; b < EqAdjust::kBands; ++b) append(bytes, a.onMode[b]);
  for (int b = 0; b < EqAdjust::kBands; ++b) append(bytes, a.typeOrSlope[b]);
  for (int b = 0; b < EqAdjust::kBands; ++b) append(bytes, a.frequencyShift[b]);
  for (int b = 0; b < EqAdjust::kBands; ++b) append(bytes, a.gainOffset[b]);
  for (int b = 0; b < EqAdjust::kBands; ++b) append(bytes, a.qShift[b]);
  for (int b = 0; b < EqAdjust::kBands; ++b) append(bytes, a.dynamicsOff[b]);
  return referenceFnv(bytes) | 1u;
}

TEST(RunningChainKeys, ControlsHashIsFnv1aOverTheImageAndAdjustments) {
  struct Case {
    const char* name;
    void (*change)(Controls&, EqAdjust&);
    bool moves;  // whether the hash must differ from the default records'
  };
  const Case cases[] = {
      {"defaults", [](Controls&, EqAdjust&) {}, false},
      {"tone", [](Controls& c, EqAdjust&) { c.toneAmount = 0.4f; }, true},
      {"intent", [](Controls& c, EqAdjust&) { c.intentFactor = 1.7f; }, true},
      {"de-ess", [](Controls& c, EqAdjust&) { c.deEssFactor = 0.2f; }, true},
      {"air", [](Controls& c, EqAdjust&) { c.airOffsetDb = 3.0f; }, true},
      {"warmth", [](Controls& c, EqAdjust&) { c.saturationFactor = 0.0f; }, true},
      {"cleanup", [](Controls& c, EqAdjust&) { c.repairAmount = 1.5f; }, true},
      {"rider", [](Controls& c, EqAdjust&) { c.riderRangeScale = 0.5f; }, true},
      {"shelf switch", [](Controls& c, EqAdjust&) { c.shelfSwitch = 0; }, true},
      {"eq gain", [](Controls&, EqAdjust& a) { a.gainOffset[5] = 2.0f; }, true},
      {"eq dynamics", [](Controls&, EqAdjust& a) { a.dynamicsOff[7] = 1; }, true},
      {"plate", [](Controls& c, EqAdjust&) { c.plateSendFactor = 0.8f; }, false},
      {"echo", [](Controls& c, EqAdjust&) { c.echoSendFactor = 0.5f; }, false},
      {"output", [](Controls& c, EqAdjust&) { c.outputOffsetDb = -6.0f; }, false},
      {"echo division", [](Controls& c, EqAdjust&) { c.echoDivisionMode = 3; }, false},
      {"cut gate", [](Controls& c, EqAdjust&) { c.cutGate = 0; }, false},
  };
  const int32_t base = zd::fit::hashControls(Controls{}, EqAdjust{});
  for (const Case& k : cases) {
    Controls c;
    EqAdjust a;
    k.change(c, a);
    const int32_t h = zd::fit::hashControls(c, a);
    EXPECT_EQ(static_cast<uint32_t>(h), referenceControlsHash(c, a)) << k.name;
    EXPECT_EQ(h != base, k.moves) << k.name;
  }
}

TEST(RunningChainKeys, LearnedHashIsFnv1aOverTheBlockWithBitZeroSet) {
  Settings s;
  s[idx::kChainOn] = 1.0f;
  s[idx::kOutputGain] = -3.25f;
  s[682] = 7.0f;
  std::vector<unsigned char> bytes;
  for (int i = 0; i < Settings::kSize; ++i) append(bytes, s[i]);
  EXPECT_EQ(zd::fit::learnedHash(s), referenceFnv(bytes) | 1u);
  Settings t = s;
  t[682] = 7.5f;
  EXPECT_NE(zd::fit::learnedHash(t), zd::fit::learnedHash(s));
}

TEST(RunningChainKeys, IntentKeysNeverCollideAndNeverZero) {
  EXPECT_EQ(zd::fit::intentKey(-100.0f, -100.0f, -100.0f), 1);
  EXPECT_EQ(zd::fit::intentKey(0.0f, 0.0f, 0.0f), 4060301);
  // Base 200 digits would give these the same key.
  EXPECT_NE(zd::fit::intentKey(0.0f, 0.0f, 100.0f), zd::fit::intentKey(0.0f, 1.0f, -100.0f));
  EXPECT_NE(zd::fit::intentKey(0.0f, 100.0f, 0.0f), zd::fit::intentKey(1.0f, -100.0f, 0.0f));
  EXPECT_EQ(zd::fit::intentKey(12.4f, 0.0f, 0.0f), zd::fit::intentKey(12.0f, 0.0f, 0.0f));
}

// A block with the five nudged band records on at 0 dB, except corrective band 1 (off).
Settings nudgeBlock() {
  Settings s;
  s[idx::kChainOn] = 1.0f;
  for (int record : {21, 29, 53, 61}) {
    s[record + idx::kEqOn] = 1.0f;
    s[record + idx::kEqGain] = 0.0f;
  }
  s[37 + idx::kEqOn] = 0.0f;
  s[37 + idx::kEqGain] = 0.0f;
  return s;
}

TEST(RunningChainNudge, ToneAndDistanceMoveTheBandsAndSends) {
  struct Case {
    const char* name;
    zd::fit::IntentOffsets intent;
    float gain21, gain37, on37, gain29, gain53, gain61, plate;
  };
  // Plate at -20 dB, echo off (-100).
  const Case cases[] = {
      // +0.5 tone: air +0.9, corrective 0 -0.6; corrective 1 (off) would move -0.3: stays off.
      {"tone +0.5", {0.5f, 0.0f, 0.0f}, -0.6f, 0.0f, 0.0f, -0.2f, 0.6f, 0.9f, -20.0f},
      // +1 tone: corrective 1 moves -0.6 and is switched on with that gain.
      {"tone +1", {1.0f, 0.0f, 0.0f}, -1.2f, -0.6f, 1.0f, -0.4f, 1.2f, 1.8f, -20.0f},
      // Moves under 0.05 dB do nothing: at tone 0.04 only the air band's 0.072 dB counts.
      {"tiny tone", {0.04f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.072f, -20.0f},
      // Out of range clamps to 1.
      {"tone 3", {3.0f, 0.0f, 0.0f}, -1.2f, -0.6f, 1.0f, -0.4f, 1.2f, 1.8f, -20.0f},
      {"distance +0.5", {0.0f, 0.0f, 0.5f}, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, -0.75f, -18.5f},
  };
  for (const Case& k : cases) {
    Settings s = nudgeBlock();
    s[idx::kPlateSend] = -20.0f;
    s[idx::kEchoSend] = -100.0f;
    zd::fit::nudgeToIntent(s, k.intent);
    EXPECT_NEAR(s[21 + idx::kEqGain], k.gain21, 1e-5) << k.name;
    EXPECT_NEAR(s[37 + idx::kEqGain], k.gain37, 1e-5) << k.name;
    EXPECT_EQ(s[37 + idx::kEqOn], k.on37) << k.name;
    EXPECT_NEAR(s[29 + idx::kEqGain], k.gain29, 1e-5) << k.name;
    EXPECT_NEAR(s[53 + idx::kEqGain], k.gain53, 1e-5) << k.name;
    EXPECT_NEAR(s[61 + idx::kEqGain], k.gain61, 1e-5) << k.name;
    EXPECT_NEAR(s[idx::kPlateSend], k.plate, 1e-5) << k.name;
    EXPECT_EQ(s[idx::kEchoSend], -100.0f) << k.name;
    EXPECT_FLOAT_EQ(s[idx::kIntentTone], std::fmax(-1.0f, std::fmin(1.0f, k.intent.tone))) << k.name;
    EXPECT_EQ(s[idx::kRefitWanted], 1.0f) << k.name;
  }
}

TEST(RunningChainNudge, NudgesFromTheRecordedIntentOnly) {
  // A block fitted for tone +0.5 nudged to +0.5 moves nothing but the re-fit flag.
  Settings s = nudgeBlock();
  s[idx::kIntentTone] = 0.5f;
  Settings before = s;
  zd::fit::nudgeToIntent(s, {0.5f, 0.0f, 0.0f});
  before[idx::kRefitWanted] = 1.0f;
  EXPECT_EQ(std::memcmp(s.data(), before.data(), sizeof(Settings)), 0);
}

TEST(RunningChainNudge, DensityMovesThresholdsMakeUpsAndRanges) {
  Settings s = nudgeBlock();
  s[idx::kComp1Ratio] = 4.0f;  // slope 0.75
  s[idx::kComp1TypicalReduction] = 5.0f;
  s[idx::kComp1Threshold] = -20.0f;
  s[idx::kComp1Makeup] = 3.0f;
  s[idx::kComp1MakeupPerDb] = 0.5f;
  s[idx::kComp2Ratio] = 1.0f;  // slope held at 0.1
  s[idx::kComp2TypicalReduction] = 1.0f;  // at least 2
  s[idx::kComp2Threshold] = -10.0f;
  s[idx::kComp2Makeup] = 23.0f;
  s[idx::kComp2MakeupPerDb] = 1.0f;
  s[idx::kCleanupRange] = 10.0f;
  s[idx::kRiderRange] = 6.0f;
  zd::fit::nudgeToIntent(s, {0.0f, 1.0f, 0.0f});
  // r1 = 0.6 x 5 = 3 dB at slope 0.75; r2 = 0.5 x 2 = 1 dB at slope 0.1.
  EXPECT_NEAR(s[idx::kComp1Threshold], -24.0f, 1e-5);
  EXPECT_NEAR(s[idx::kComp1Makeup], 4.5f, 1e-5);
  EXPECT_NEAR(s[idx::kComp2Threshold], -20.0f, 1e-4);
  EXPECT_NEAR(s[idx::kComp2Makeup], 24.0f, 1e-5);  // held at 24
  EXPECT_NEAR(s[idx::kCleanupRange], 13.0f, 1e-5);
  EXPECT_NEAR(s[idx::kRiderRange], 7.8f, 1e-5);
}

TEST(RunningChainNudge, HugeFiniteValuesStayFinite) {
  // A damaged but finite block: the threshold move would overflow a float.
  Settings s = nudgeBlock();
  s[idx::kComp1Ratio] = 1.0f;
  s[idx::kComp1TypicalReduction] = 3e38f;
  s[idx::kComp1Threshold] = -3e38f;
  s[idx::kCleanupRange] = 3e38f;
  zd::fit::nudgeToIntent(s, {0.0f, 1.0f, 0.0f});
  for (int i = 0; i < Settings::kSize; ++i) ASSERT_TRUE(std::isfinite(s[i])) << i;
  EXPECT_EQ(s[idx::kComp1Threshold], -FLT_MAX);
  EXPECT_EQ(s[idx::kCleanupRange], FLT_MAX);
}

}  // namespace
