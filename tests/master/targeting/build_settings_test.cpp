// A master decided from hand-made song measurements: one table of cases, each changing a
// plain valid song (or the user's choices) and checking the fields that change should move,
// against values worked out by hand; then the neutral master of an invalid measurement and
// the promise to overwrite every field and leave the caller's record alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "master/targeting/BuildSettings.hpp"
#include "master/Tables.hpp"

namespace {

using zd::master::ChainSettings;
using zd::master::Measurement;
using zd::master::Prefs;
namespace s = zd::master::settings;
namespace m = zd::master::measure;

// Sets the deviation of every third-octave band whose centre lies in the report band.
void setDeviation(Measurement& M, int reportBand, float db) {
  const zd::master::ReportBand& b = zd::master::kReportBands[static_cast<std::size_t>(reportBand)];
  for (int k = 0; k < zd::master::kThirdOctaveBands; ++k) {
    const double f = zd::master::thirdOctaveCentreHz(k);
    if (f >= b.lowHz && f < b.highHz) M[m::kBandDeviation + k] = db;
  }
}

void setBandLevels(Measurement& M, int reportBand, float db) {
  const zd::master::ReportBand& b = zd::master::kReportBands[static_cast<std::size_t>(reportBand)];
  for (int k = 0; k < zd::master::kThirdOctaveBands; ++k) {
    const double f = zd::master::thirdOctaveCentreHz(k);
    if (f >= b.lowHz && f < b.highHz) M[m::kBandLevel + k] = db;
  }
}

// A plain valid song: on the reference curve, no spikes, a narrow image, and three regions
// whose p90 − p50 spreads of 4, 10 and 20 dB plan reductions at the low clamp (0.8 dB),
// inside it (0.3·6 = 1.8 dB) and at the high clamp (3.5 dB).
Measurement plainSong() {
  Measurement M;
  M[m::kValid] = 1.0f;
  M[m::kSeconds] = 60.0f;
  M[m::kActiveFrames] = 1000.0f;
  M[m::kIntegratedLufs] = -20.0f;
  M[m::kTruePeak] = -8.0f;
  M[m::kLra] = 8.0f;
  M[m::kPlr] = 12.0f;
  M[m::kCorrelation] = 0.6f;
  M[m::kSideToMid] = -10.0f;
  M[m::kLowSideToMid] = -40.0f;
  M[m::kMonoLoss] = -0.5f;
  for (int k = 0; k < zd::master::kThirdOctaveBands; ++k) {
    M[m::kBandLevel + k] = -20.0f;
    M[m::kBandDeviation + k] = 0.0f;
  }
  const float p50[3] = {-30.0f, -30.0f, -40.0f};
  const float p90[3] = {-26.0f, -20.0f, -20.0f};
  for (int r = 0; r < 3; ++r) {
    M[m::kRegionP50 + r] = p50[r];
    M[m::kRegionP90 + r] = p90[r];
  }
  for (int b = 0; b < zd::master::kReportBandCount; ++b) {
    M[m::kReportBandMedian + b] = -20.0f;
    M[m::kReportBandP95 + b] = -15.0f;
  }
  return M;
}

ChainSettings built(const Measurement& M, const Prefs& p) {
  ChainSettings out;
  zd::master::buildSettings(out, M, p);
  return out;
}

float gain(const ChainSettings& S, int band) { return S[s::band(band, s::kBandGainDb)]; }
float depth(const ChainSettings& S, int band) { return S[s::band(band, s::kBandDepthDb)]; }

struct Case {
  const char* name;
  std::function<void(Measurement&, Prefs&)> change;
  std::function<void(const ChainSettings&)> check;
};

// Tolerance for values carried through float arithmetic from hand-worked decimals.
constexpr float kTol = 1e-4f;

TEST(MasterBuildSettings, TableOfHandMadeMeasurements) {
  const Case cases[] = {
      {"plain song",
       [](Measurement&, Prefs&) {},
       [](const ChainSettings& S) {
         EXPECT_EQ(S[s::kOn], 1.0f);
         EXPECT_EQ(S[s::kTargetLufs], -14.0f);
         EXPECT_EQ(S[s::kCeilingDb], -1.0f);
         for (int k = 0; k < 8; ++k) {
           EXPECT_EQ(gain(S, k), 0.0f) << k;
           EXPECT_EQ(S[s::band(k, s::kBandType)], static_cast<float>(zd::master::kToneBands[k].type)) << k;
           EXPECT_EQ(S[s::band(k, s::kBandHz)], zd::master::kToneBands[k].hz) << k;
           EXPECT_EQ(S[s::band(k, s::kBandQ)], zd::master::kToneBands[k].q) << k;
         }
         EXPECT_EQ(depth(S, 5), 0.0f);
         EXPECT_EQ(depth(S, 6), 0.0f);
         EXPECT_EQ(S[s::band(5, s::kBandThresholdDb)], 100.0f);
         EXPECT_EQ(S[s::band(6, s::kBandThresholdDb)], 100.0f);
         // Planned reductions at the low clamp, inside the range and at the high clamp.
         EXPECT_NEAR(S[s::kPlannedCompDb + 0], 0.8f, kTol);
         EXPECT_NEAR(S[s::kPlannedCompDb + 1], 1.8f, kTol);
         EXPECT_NEAR(S[s::kPlannedCompDb + 2], 3.5f, kTol);
         // Ratios 1.3 + 0.08·spread: 1.3, 1.78, and 2.58 held at 2.2.
         EXPECT_NEAR(S[s::kCompRatio + 0], 1.3f, kTol);
         EXPECT_NEAR(S[s::kCompRatio + 1], 1.78f, kTol);
         EXPECT_NEAR(S[s::kCompRatio + 2], 2.2f, kTol);
         // Region 0: slope 1 − 1/1.3 = 0.230769; threshold −26 + 3 − 0.8/0.230769 = −26.4667;
         // the median sits w = −27 + 26.4667 = −0.5333 dB from it, inside the knee:
         // 0.230769·2.4667²/12 = 0.1170, 0.9× that = 0.105 → 0.1.
         EXPECT_NEAR(S[s::kCompThresholdDb + 0], -26.4667f, 1e-3f);
         EXPECT_FLOAT_EQ(S[s::kCompMakeupDb + 0], 0.1f);
         // Region 1: slope 1 − 1/1.78 = 0.438202; threshold −17 − 1.8/0.438202 = −21.1077;
         // w = −27 + 21.1077 = −5.89, under the knee: no makeup.
         EXPECT_NEAR(S[s::kCompThresholdDb + 1], -21.1077f, 1e-3f);
         EXPECT_EQ(S[s::kCompMakeupDb + 1], 0.0f);
         const float attack[3] = {30, 10, 5}, release[3] = {250, 150, 80};
         for (int b = 0; b < 3; ++b) {
           EXPECT_EQ(S[s::kCompAttackMs + b], attack[b]);
           EXPECT_EQ(S[s::kCompReleaseMs + b], release[b]);
         }
         EXPECT_EQ(S[s::kCrossover1Hz], 120.0f);
         EXPECT_EQ(S[s::kCrossover2Hz], 3000.0f);
         EXPECT_EQ(S[s::kLowHz], 0.0f);
         EXPECT_EQ(S[s::kWidthSideDb], 0.0f);
         EXPECT_EQ(S[s::kGlueMode], 1.0f);
         EXPECT_NEAR(S[s::kGlueDrive], 0.57f, kTol);  // 0.03·12 + 0.21
         EXPECT_EQ(S[s::kGlueMix], 0.25f);
         // −8 dBTP + 6 dB stays under −1: nothing over, gain 6, expectations at the target.
         EXPECT_EQ(S[s::kGainToTargetDb], 6.0f);
         EXPECT_EQ(S[s::kExpectedLufs], -14.0f);
         EXPECT_EQ(S[s::kExpectedTruePeak], -2.0f);
         EXPECT_EQ(S[s::kExpectedLimiterDb], 0.0f);
         EXPECT_EQ(S[s::kLimiterReleaseMs], 80.0f);
         EXPECT_EQ(S[s::kLimiterAutoRelease], 1.0f);
         EXPECT_EQ(S[s::kLimiterKneeDb], 1.0f);
       }},
      {"mud 2 dB above the reference, amount 1",
       [](Measurement& M, Prefs&) { setDeviation(M, 2, 2.0f); },
       [](const ChainSettings& S) {
         EXPECT_FLOAT_EQ(gain(S, 2), -0.6f);  // (2 − 1)·0.6, cut
         EXPECT_EQ(gain(S, 1), 0.0f);
         EXPECT_EQ(gain(S, 3), 0.0f);
       }},
      {"mud 2 dB above the reference, amount 1.5",
       [](Measurement& M, Prefs& p) {
         setDeviation(M, 2, 2.0f);
         p.toneAmount = 1.5f;
       },
       [](const ChainSettings& S) {
         EXPECT_FLOAT_EQ(gain(S, 2), -0.9f);
         EXPECT_EQ(S[s::kToneAmount], 1.5f);
       }},
      {"mud far above the reference: the cut stops at its maximum, times the amount",
       [](Measurement& M, Prefs& p) {
         setDeviation(M, 2, 20.0f);
         p.toneAmount = 2.0f;  // held at 1.5
       },
       [](const ChainSettings& S) {
         EXPECT_FLOAT_EQ(gain(S, 2), -4.5f);
         EXPECT_EQ(S[s::kToneAmount], 1.5f);
       }},
      {"inside the dead band",
       [](Measurement& M, Prefs&) { setDeviation(M, 2, -1.0f); },
       [](const ChainSettings& S) { EXPECT_EQ(gain(S, 2), 0.0f); }},
      {"sub 4 dB below: a lift of 1.25 rounds away from zero to 1.3",
       [](Measurement& M, Prefs&) { setDeviation(M, 0, -4.0f); },
       [](const ChainSettings& S) { EXPECT_FLOAT_EQ(gain(S, 0), 1.3f); }},
      {"sub 2 dB above: a cut of 0.25 rounds away from zero to -0.3",
       [](Measurement& M, Prefs&) { setDeviation(M, 0, 2.0f); },
       [](const ChainSettings& S) { EXPECT_FLOAT_EQ(gain(S, 0), -0.3f); }},
      {"a lift into an empty sub band is dropped",
       [](Measurement& M, Prefs&) {
         setDeviation(M, 0, -4.0f);
         setBandLevels(M, 0, -60.0f);  // four bands at −60 dB sum to −54 dB
       },
       [](const ChainSettings& S) { EXPECT_EQ(gain(S, 0), 0.0f); }},
      {"a cut in an empty sub band stays",
       [](Measurement& M, Prefs&) {
         setDeviation(M, 0, 2.0f);
         setBandLevels(M, 0, -60.0f);
       },
       [](const ChainSettings& S) { EXPECT_FLOAT_EQ(gain(S, 0), -0.3f); }},
      {"harsh and sibilant spikes set the DE-HARSH depths",
       [](Measurement& M, Prefs&) {
         M[m::kReportBandP95 + 6] = -10.0f;  // spike 10 − 5 = 5: 0.8·5 − 1.6 = 2.4
         M[m::kReportBandP95 + 7] = -10.0f;  // 0.8·5 − 2.4 = 1.6
       },
       [](const ChainSettings& S) {
         EXPECT_FLOAT_EQ(depth(S, 5), 2.4f);
         EXPECT_FLOAT_EQ(depth(S, 6), 1.6f);
         EXPECT_EQ(S[s::band(5, s::kBandThresholdDb)], 100.0f);
         EXPECT_EQ(S[s::band(6, s::kBandThresholdDb)], 100.0f);
       }},
      {"a bright presence raises the harsh depth, a dull sibilance band halves its own",
       [](Measurement& M, Prefs&) {
         M[m::kReportBandP95 + 6] = -10.0f;
         M[m::kReportBandP95 + 7] = -10.0f;
         setDeviation(M, 5, 1.6f);
         setDeviation(M, 7, -1.6f);
       },
       [](const ChainSettings& S) {
         EXPECT_FLOAT_EQ(depth(S, 5), 3.4f);
         EXPECT_FLOAT_EQ(depth(S, 6), 0.8f);
       }},
      {"a dull presence halves the harsh depth; the TONE amount scales both",
       [](Measurement& M, Prefs& p) {
         M[m::kReportBandP95 + 6] = -10.0f;
         M[m::kReportBandP95 + 7] = -10.0f;
         setDeviation(M, 5, -1.6f);
         p.toneAmount = 1.5f;
       },
       [](const ChainSettings& S) {
         EXPECT_FLOAT_EQ(depth(S, 5), 1.8f);  // 1.2 × 1.5
         EXPECT_FLOAT_EQ(depth(S, 6), 2.4f);  // 1.6 × 1.5
       }},
      {"LRA 3 and PLR 8 halve every planned reduction",
       [](Measurement& M, Prefs&) {
         M[m::kLra] = 3.0f;
         M[m::kPlr] = 8.0f;
       },
       [](const ChainSettings& S) {
         EXPECT_NEAR(S[s::kPlannedCompDb + 0], 0.4f, kTol);
         EXPECT_NEAR(S[s::kPlannedCompDb + 1], 0.9f, kTol);
         EXPECT_NEAR(S[s::kPlannedCompDb + 2], 1.75f, kTol);
       }},
      {"LRA 3 with PLR 9 keeps them",
       [](Measurement& M, Prefs&) {
         M[m::kLra] = 3.0f;
         M[m::kPlr] = 9.0f;
       },
       [](const ChainSettings& S) { EXPECT_NEAR(S[s::kPlannedCompDb + 1], 1.8f, kTol); }},
      {"DYNAMICS amount 0 plans nothing and leaves the thresholds at 0",
       [](Measurement&, Prefs& p) { p.dynamicsAmount = 0.0f; },
       [](const ChainSettings& S) {
         for (int b = 0; b < 3; ++b) {
           EXPECT_EQ(S[s::kPlannedCompDb + b], 0.0f);
           EXPECT_EQ(S[s::kCompThresholdDb + b], 0.0f);
           EXPECT_EQ(S[s::kCompMakeupDb + b], 0.0f);
         }
       }},
      {"target index 7 is Spotify Loud",
       [](Measurement&, Prefs& p) { p.targetIndex = 7; },
       [](const ChainSettings& S) {
         EXPECT_EQ(S[s::kTargetLufs], -11.0f);
         EXPECT_EQ(S[s::kCeilingDb], -2.0f);
       }},
      {"target index -1 is Streaming",
       [](Measurement&, Prefs& p) {
         p.targetIndex = -1;
         p.customLufs = -30.0f;
       },
       [](const ChainSettings& S) {
         EXPECT_EQ(S[s::kTargetLufs], -14.0f);
         EXPECT_EQ(S[s::kCeilingDb], -1.0f);
       }},
      {"Custom -30 LUFS is passed through",
       [](Measurement&, Prefs& p) {
         p.targetIndex = zd::master::kCustomTarget;
         p.customLufs = -30.0f;
         p.customCeiling = -0.5f;
       },
       [](const ChainSettings& S) {
         EXPECT_EQ(S[s::kTargetLufs], -30.0f);
         EXPECT_EQ(S[s::kCeilingDb], -0.5f);
         EXPECT_EQ(S[s::kGainToTargetDb], -10.0f);
       }},
      {"Custom beyond the ranges is held to them, as the engine and the report use it",
       [](Measurement&, Prefs& p) {
         p.targetIndex = zd::master::kCustomTarget;
         p.customLufs = -60.0f;
         p.customCeiling = 2.0f;
       },
       [](const ChainSettings& S) {
         EXPECT_EQ(S[s::kTargetLufs], -40.0f);
         EXPECT_EQ(S[s::kCeilingDb], 0.0f);
         EXPECT_EQ(S[s::kGainToTargetDb], -20.0f);
       }},
      {"gain into the ceiling: a third of the overshoot is asked for",
       [](Measurement& M, Prefs&) { M[m::kTruePeak] = -3.0f; },
       [](const ChainSettings& S) {
         // over = −3 + 1 + 6 = 4: gain 6 + 0.35·4 = 7.4, the peak expected at the ceiling.
         EXPECT_FLOAT_EQ(S[s::kGainToTargetDb], 7.4f);
         EXPECT_EQ(S[s::kExpectedTruePeak], -1.0f);
         EXPECT_EQ(S[s::kExpectedLimiterDb], 4.0f);
       }},
      {"gain limited to 40 dB",
       [](Measurement& M, Prefs&) {
         M[m::kIntegratedLufs] = -70.0f;
         M[m::kTruePeak] = -80.0f;
       },
       [](const ChainSettings& S) { EXPECT_EQ(S[s::kGainToTargetDb], 40.0f); }},
      {"the glue drive follows the PLR within 0.4..0.8, the mix a quarter of the amount",
       [](Measurement& M, Prefs& p) {
         M[m::kPlr] = 30.0f;
         p.glueAmount = 1.5f;
       },
       [](const ChainSettings& S) {
         EXPECT_EQ(S[s::kGlueDrive], 0.8f);
         EXPECT_EQ(S[s::kGlueMix], 0.375f);
       }},
      {"the switches come from the prefs",
       [](Measurement&, Prefs& p) {
         p.tone = p.low = p.deHarsh = p.limiter = false;
       },
       [](const ChainSettings& S) {
         EXPECT_EQ(S[s::kToneOn], 0.0f);
         EXPECT_EQ(S[s::kLowOn], 0.0f);
         EXPECT_EQ(S[s::kDeHarshOn], 0.0f);
         EXPECT_EQ(S[s::kLimiterOn], 0.0f);
         EXPECT_EQ(S[s::kDynamicsOn], 1.0f);
         EXPECT_EQ(S[s::kWidthOn], 1.0f);
         EXPECT_EQ(S[s::kGlueOn], 1.0f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Measurement M = plainSong();
    Prefs p;
    c.change(M, p);
    c.check(built(M, p));
  }
}

// LOW and WIDTH at and beside each edge: a strict comparison moves only past its edge.
TEST(MasterBuildSettings, LowAndWidthThresholdsAtAndBesideTheirEdges) {
  struct Row {
    float lowSideToMid;
    float lowHz;
  };
  const Row lows[] = {{-9.9f, 120}, {-10.0f, 100}, {-17.9f, 100}, {-18.0f, 80}, {-29.9f, 80}, {-30.0f, 0}};
  for (const Row& r : lows) {
    Measurement M = plainSong();
    M[m::kLowSideToMid] = r.lowSideToMid;
    EXPECT_EQ(built(M, Prefs{})[s::kLowHz], r.lowHz) << r.lowSideToMid;
  }

  struct Width {
    float monoLoss, correlation, sideToMid, sideDb;
  };
  const Width widths[] = {
      {-3.1f, 0.6f, -10.0f, -2.0f},  {-3.0f, 0.6f, -10.0f, 0.0f},   // mono loss
      {-0.5f, 0.19f, -10.0f, -2.0f}, {-0.5f, 0.2f, -10.0f, 0.0f},   // correlation
      {-0.5f, 0.6f, -3.9f, -1.5f},   {-0.5f, 0.6f, -4.0f, 0.0f},    // wide
      {-0.5f, 0.6f, -20.1f, 2.0f},   {-0.5f, 0.6f, -20.0f, 1.0f},   // very narrow
      {-0.5f, 0.6f, -15.1f, 1.0f},   {-0.5f, 0.6f, -15.0f, 0.0f},   // narrow
      {-3.1f, 0.1f, -30.0f, -2.0f},                                  // the first rule wins
  };
  for (const Width& w : widths) {
    Measurement M = plainSong();
    M[m::kMonoLoss] = w.monoLoss;
    M[m::kCorrelation] = w.correlation;
    M[m::kSideToMid] = w.sideToMid;
    EXPECT_EQ(built(M, Prefs{})[s::kWidthSideDb], w.sideDb)
        << w.monoLoss << " " << w.correlation << " " << w.sideToMid;
  }
}

// An invalid measurement (too short) gives a neutral master that still carries the user's
// switches, target and ceiling; the expected limiter reduction is worked out all the same.
TEST(MasterBuildSettings, AnInvalidMeasurementGivesANeutralMasterWithTheUsersChoices) {
  Measurement M = plainSong();
  M[m::kSeconds] = 0.5f;  // sanitising clears the valid flag
  M[m::kTruePeak] = 0.0f;
  M[m::kIntegratedLufs] = -30.0f;
  M[m::kLowSideToMid] = 0.0f;   // would ask for LOW 120 Hz
  M[m::kMonoLoss] = -6.0f;      // would narrow
  setDeviation(M, 2, 6.0f);     // would cut mud
  M[m::kReportBandP95 + 6] = 0.0f;  // would set a harsh depth
  Prefs p;
  p.targetIndex = 2;  // Loud: −9 LUFS, −1 dBTP
  p.width = false;
  p.glue = false;
  const ChainSettings S = built(M, p);
  EXPECT_EQ(S[s::kOn], 0.0f);
  EXPECT_EQ(S[s::kTargetLufs], -9.0f);
  EXPECT_EQ(S[s::kCeilingDb], -1.0f);
  EXPECT_EQ(S[s::kWidthOn], 0.0f);
  EXPECT_EQ(S[s::kGlueOn], 0.0f);
  EXPECT_EQ(S[s::kToneOn], 1.0f);
  EXPECT_EQ(S[s::kDynamicsOn], 1.0f);
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(gain(S, k), 0.0f) << k;
    EXPECT_EQ(depth(S, k), 0.0f) << k;
    EXPECT_EQ(S[s::band(k, s::kBandThresholdDb)], 0.0f) << k;
  }
  for (int b = 0; b < 3; ++b) {
    EXPECT_EQ(S[s::kPlannedCompDb + b], 0.0f);
    EXPECT_EQ(S[s::kCompThresholdDb + b], 0.0f);
    EXPECT_EQ(S[s::kCompMakeupDb + b], 0.0f);
  }
  EXPECT_EQ(S[s::kLowHz], 0.0f);
  EXPECT_EQ(S[s::kWidthSideDb], 0.0f);
  EXPECT_EQ(S[s::kGainToTargetDb], 0.0f);
  EXPECT_EQ(S[s::kExpectedLufs], -70.0f);
  EXPECT_EQ(S[s::kExpectedTruePeak], -1.0f);   // min(0 + 0, −1)
  EXPECT_EQ(S[s::kExpectedLimiterDb], 22.0f);  // 0 + 1 + (−9 + 30)
}

// Whatever out held is replaced, the caller's measurement is not touched, and every value
// used is the sanitised one.
TEST(MasterBuildSettings, OverwritesEveryFieldAndWorksOnASanitisedCopy) {
  Measurement M = plainSong();
  M[m::kMonoLoss] = std::numeric_limits<float>::quiet_NaN();     // sanitised to 0: no narrowing
  M[m::kCorrelation] = std::numeric_limits<float>::quiet_NaN();  // sanitised to 1
  M[m::kSideToMid] = -100.5f;  // held at −100: very narrow, +2
  M[m::kLra] = 99.0f;          // held at 60
  const Measurement before = M;

  ChainSettings fromNaN;
  fromNaN.values.fill(std::numeric_limits<float>::quiet_NaN());
  zd::master::buildSettings(fromNaN, M, Prefs{});
  ChainSettings fromDefaults;
  zd::master::buildSettings(fromDefaults, M, Prefs{});

  EXPECT_EQ(std::memcmp(&fromNaN, &fromDefaults, sizeof fromNaN), 0);
  EXPECT_EQ(std::memcmp(&M, &before, sizeof M), 0);
  EXPECT_EQ(fromNaN[s::kWidthSideDb], 2.0f);
  // Every value lies inside its range except the DE-HARSH placeholders (100 dB, above the
  // range, which the engine reads as no dynamic action).
  ChainSettings sanitised = fromNaN;
  sanitised.sanitize();
  for (int i = 0; i < ChainSettings::size(); ++i) {
    if (i == s::band(5, s::kBandThresholdDb) || i == s::band(6, s::kBandThresholdDb)) continue;
    EXPECT_EQ(sanitised[i], fromNaN[i]) << i;
  }
}

}  // namespace
