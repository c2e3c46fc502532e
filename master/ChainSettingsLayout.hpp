#pragma once
// Index map of the 94-float master chain settings. The record is stored with the
// plug-in state, so positions never move; the static_asserts pin every group.

namespace zd::master {

inline constexpr int kToneBandCount = 8;  // TONE bands, 6 floats each
inline constexpr int kCompressorCount = 3;  // 0 low, 1 mid, 2 high

namespace settings {

inline constexpr int kOn = 0;            // the song measurement was valid
inline constexpr int kTargetLufs = 1;
inline constexpr int kCeilingDb = 2;     // dBTP
inline constexpr int kInputGainDb = 3;
inline constexpr int kToneOn = 4;

// TONE band k occupies kBandBase + kBandStride·k + field.
inline constexpr int kBandBase = 5;
inline constexpr int kBandStride = 6;
inline constexpr int kBandType = 0;       // 0 bell, 1 low shelf, 2 high shelf, 5 notch
inline constexpr int kBandHz = 1;
inline constexpr int kBandGainDb = 2;
inline constexpr int kBandQ = 3;
inline constexpr int kBandDepthDb = 4;    // dynamic depth (DE-HARSH)
inline constexpr int kBandThresholdDb = 5;  // relative to the broadband level
constexpr int band(int k, int field) { return kBandBase + kBandStride * k + field; }

inline constexpr int kDynamicsOn = kBandBase + kBandStride * kToneBandCount;  // 53
inline constexpr int kCrossover1Hz = 54;
inline constexpr int kCrossover2Hz = 55;
inline constexpr int kCompThresholdDb = 56;  // + b
inline constexpr int kCompRatio = kCompThresholdDb + kCompressorCount;   // 59 + b
inline constexpr int kCompAttackMs = kCompRatio + kCompressorCount;      // 62 + b
inline constexpr int kCompReleaseMs = kCompAttackMs + kCompressorCount;  // 65 + b
inline constexpr int kCompMakeupDb = kCompReleaseMs + kCompressorCount;  // 68 + b

inline constexpr int kLowOn = kCompMakeupDb + kCompressorCount;  // 71
inline constexpr int kLowHz = 72;          // side high-pass, 0 = none
inline constexpr int kWidthOn = 73;
inline constexpr int kWidthSideDb = 74;
inline constexpr int kGlueOn = 75;
inline constexpr int kGlueMode = 76;       // 0 Tube, 1 Tape, 2 Grit
inline constexpr int kGlueDrive = 77;
inline constexpr int kGlueMix = 78;
inline constexpr int kGainToTargetDb = 79;  // output gain before the limiter
inline constexpr int kLimiterOn = 80;
inline constexpr int kLimiterReleaseMs = 81;
inline constexpr int kLimiterAutoRelease = 82;
inline constexpr int kLimiterKneeDb = 83;
inline constexpr int kExpectedLufs = 84;
inline constexpr int kExpectedTruePeak = 85;
inline constexpr int kExpectedLimiterDb = 86;
inline constexpr int kPlannedCompDb = 87;   // + b
inline constexpr int kDeHarshOn = kPlannedCompDb + kCompressorCount;  // 90
inline constexpr int kToneAmount = 91;      // 1 = 100 %
inline constexpr int kDynamicsAmount = 92;
inline constexpr int kGlueAmount = 93;

inline constexpr int kCount = 94;

static_assert(kDynamicsOn == 53 && band(kToneBandCount - 1, kBandThresholdDb) == 52);
static_assert(kCompRatio == 59 && kCompAttackMs == 62 && kCompReleaseMs == 65 && kCompMakeupDb == 68);
static_assert(kLowOn == 71 && kPlannedCompDb == 87 && kDeHarshOn == 90);
static_assert(kGlueAmount == kCount - 1);

}  // namespace settings
}  // namespace zd::master
