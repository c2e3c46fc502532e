#pragma once
// Index map of the 303-float song measurement. Every reader and writer addresses
// the record through these names; the sizes are checked at compile time so a
// field added in the wrong place breaks the build instead of the stored state.

namespace zd::master {

inline constexpr int kThirdOctaveBands = 31;  // k = 0..30, centre 1000·2^((k − 17)/3) Hz
inline constexpr int kRegions = 3;            // below 120 Hz, 120 Hz..3 kHz, 3..20 kHz
inline constexpr int kReportBandCount = 9;    // sub .. air
inline constexpr int kLoudnessBins = 160;     // 0.5 LU bins from −70 LUFS

namespace measure {

inline constexpr int kValid = 0;             // 1 when the record holds a usable song
inline constexpr int kSampleRate = 1;        // Hz
inline constexpr int kSeconds = 2;           // seconds measured
inline constexpr int kGatedSeconds = 3;      // momentary blocks inside the gate × 0.1
inline constexpr int kIntegratedLufs = 4;
inline constexpr int kMaxShortTermLufs = 5;  // 3 s
inline constexpr int kMaxMomentaryLufs = 6;  // 400 ms
inline constexpr int kLra = 7;               // LU
inline constexpr int kTruePeak = 8;          // dBTP, larger channel
inline constexpr int kSamplePeak = 9;        // dBFS, larger channel
inline constexpr int kPlr = 10;              // true peak − integrated loudness
inline constexpr int kDcLeft = 11;           // dBFS
inline constexpr int kDcRight = 12;
inline constexpr int kCorrelation = 13;      // −1..1
inline constexpr int kLowSideToMid = 14;     // dB, below 120 Hz
inline constexpr int kSideToMid = 15;        // dB, whole spectrum
inline constexpr int kMonoLoss = 16;         // dB

inline constexpr int kBandLevel = 17;        // + k: band level against the total, dB
inline constexpr int kBandSideToMid = kBandLevel + kThirdOctaveBands;      // 48 + k
inline constexpr int kBandDeviation = kBandSideToMid + kThirdOctaveBands;  // 79 + k

inline constexpr int kRegionP10 = kBandDeviation + kThirdOctaveBands;      // 110 + r
inline constexpr int kRegionP50 = kRegionP10 + kRegions;                   // 113 + r
inline constexpr int kRegionP90 = kRegionP50 + kRegions;                   // 116 + r
inline constexpr int kRegionP99 = kRegionP90 + kRegions;                   // 119 + r

inline constexpr int kReportBandMedian = kRegionP99 + kRegions;                 // 122 + b
inline constexpr int kReportBandP95 = kReportBandMedian + kReportBandCount;     // 131 + b

inline constexpr int kLoudnessShare = kReportBandP95 + kReportBandCount;        // 140 + d
inline constexpr int kActiveFrames = kLoudnessShare + kLoudnessBins;            // 300
inline constexpr int kGatedFrames = 301;
inline constexpr int kMeanOffset = 302;      // mean band offset from the reference curve

inline constexpr int kCount = 303;

static_assert(kBandSideToMid == 48 && kBandDeviation == 79 && kRegionP10 == 110);
static_assert(kReportBandMedian == 122 && kReportBandP95 == 131 && kLoudnessShare == 140);
static_assert(kActiveFrames == 300 && kGatedFrames == kActiveFrames + 1);
static_assert(kMeanOffset == kGatedFrames + 1 && kCount == kMeanOffset + 1);

}  // namespace measure
}  // namespace zd::master
