#pragma once
// Constant tables of the master section: loudness targets, streaming services,
// report bands and TONE bands, one row per line; and the third-octave grid with
// its reference curve and weights that the measurement is compared against.
#include <array>

#include "master/ChainSettingsLayout.hpp"
#include "master/MeasurementLayout.hpp"

namespace zd::master {

struct MasterTarget {
  const char* name;         // also the list label of the master target parameter
  const char* description;
  float lufs;
  float truePeak;           // dBTP
};

// The band split's crossovers, Hz. The first is also where the song's low end ends: the
// measurement's low region and low-end side-to-mid lie under it, and it is the top of the LOW
// stage's mono range, so the side LOW folds to mono is the low band's and the stereo above it
// is kept.
inline constexpr float kFirstCrossoverHz = 120.0f;
inline constexpr float kSecondCrossoverHz = 3000.0f;

// The most limiting a master is pushed to, in dB of reduction at the song's loudest moments
// (see renderAndMeasure): past it a limiter audibly flattens the song, so a target that needs
// more is not reached and the report says what the song reaches instead.
inline constexpr float kPushLimitDb = 9.0f;
// A master further than this under its target is reported as not reaching it, LU.
inline constexpr float kTargetMissLu = 0.1f;
// A master that misses its target with this much limiting at its loudest moments was stopped
// by the push limit (the search stops within a fraction of a dB under it).
inline constexpr bool stoppedByPushLimit(float targetLufs, float expectedLufs, float expectedLimiterDb) {
  return targetLufs - expectedLufs > kTargetMissLu && expectedLimiterDb >= kPushLimitDb - 1.0f;
}
// While no band of DYNAMICS plans to move by more than this (its compression or its makeup,
// dB), a whole-song master leaves the band split out: the all-pass sum of its bands would
// reshape the peaks by more than the bands move them.
inline constexpr float kLittleBandMoveDb = 1.0f;

inline constexpr int kMasterTargetCount = 6;
inline constexpr int kCustomTarget = 4;

inline constexpr std::array<MasterTarget, kMasterTargetCount> kMasterTargets{{
    {"Streaming", "-14 LUFS, -1 dBTP: Spotify, YouTube, Tidal, Amazon, Deezer", -14.0f, -1.0f},
    {"Apple Music", "-16 LUFS, -1 dBTP: Apple Music Sound Check", -16.0f, -1.0f},
    {"Loud", "-9 LUFS, -1 dBTP: a hot release master; the services turn it down", -9.0f, -1.0f},
    {"Club", "-7 LUFS, -0.3 dBTP: for the DJ and the car, nothing left on the table", -7.0f, -0.3f},
    {"Custom", "your own loudness and ceiling", -14.0f, -1.0f},
    {"Spotify Loud", "-11 LUFS, -2 dBTP: Spotify's Loud setting (its -2 dBTP rule)", -11.0f, -2.0f},
}};

// How a service treats a song's loudness.
inline constexpr int kTurnsDownOnly = 0;     // only loud songs are turned down
inline constexpr int kTurnsUpToPeak = 1;     // quiet songs turned up as far as the peak limit allows
inline constexpr int kTurnsUpAndLimits = 2;  // quiet songs turned up and limited by the service

struct StreamingService {
  const char* name;
  float referenceLufs;
  int mode;                 // kTurnsDownOnly, kTurnsUpToPeak or kTurnsUpAndLimits
  float peakLimit;          // dBTP
};

inline constexpr int kStreamingServiceCount = 8;

inline constexpr std::array<StreamingService, kStreamingServiceCount> kStreamingServices{{
    {"Spotify",      -14.0f, kTurnsUpToPeak,    -1.0f},
    {"Spotify Loud", -11.0f, kTurnsUpAndLimits, -1.0f},
    {"Apple Music",  -16.0f, kTurnsUpToPeak,     0.0f},
    {"YouTube",      -14.0f, kTurnsDownOnly,    -1.0f},
    {"Amazon Music", -14.0f, kTurnsDownOnly,    -1.0f},
    {"Tidal",        -14.0f, kTurnsUpToPeak,    -1.0f},
    {"Deezer",       -15.0f, kTurnsUpToPeak,    -1.0f},
    {"SoundCloud",     0.0f, kTurnsDownOnly,    -1.0f},
}};

// The nine report bands, in the order the measurement keeps their statistics.
// Presence and harsh share 2.5..5 kHz: harsh is the same region judged for
// harshness, and has no display name and no TONE band of its own.
struct ReportBand {
  const char* key;
  float lowHz;
  float highHz;
};

inline constexpr std::array<ReportBand, kReportBandCount> kReportBands{{
    {"sub",        20.0f,    60.0f},
    {"lows",       60.0f,   150.0f},
    {"mud",       150.0f,   400.0f},
    {"box",       400.0f,   800.0f},
    {"mids",      800.0f,  2500.0f},
    {"presence", 2500.0f,  5000.0f},
    {"harsh",    2500.0f,  5000.0f},
    {"sibilance", 5000.0f, 9000.0f},
    {"air",      9000.0f, 20000.0f},
}};

inline constexpr std::array<const char*, kReportBandCount> kReportBandNames{{
    "Sub (20-60 Hz)",
    "Lows (60-150 Hz)",
    "Mud (150-400 Hz)",
    "Box (400-800 Hz)",
    "Mids (0.8-2.5 kHz)",
    "Presence (2.5-5 kHz)",
    "",
    "Sibilance (5-9 kHz)",
    "Air (9-20 kHz)",
}};

// TONE band that corrects each report band; −1 = none.
inline constexpr std::array<int, kReportBandCount> kReportBandToTone{{0, 1, 2, 3, 4, 5, -1, 6, 7}};

// Filter types of a TONE band (the values of the band type setting).
inline constexpr int kBell = 0;
inline constexpr int kLowShelf = 1;
inline constexpr int kHighShelf = 2;
inline constexpr int kNotch = 5;

// One TONE band: where it sits and how strongly it follows its report band's
// deviation (dead band, slope, largest correction). Band 5 carries the harshness
// dip and band 6 the sibilance dip of DE-HARSH.
struct ToneBand {
  int type;
  float hz;
  float q;
  int reportBand;
  float deadBandDb;
  float slope;
  float maximumDb;
};

inline constexpr std::array<ToneBand, kToneBandCount> kToneBands{{
    {kLowShelf,    55.0f, 0.75f, 0, 1.5f, 0.5f, 3.0f},
    {kBell,        95.0f, 1.0f,  1, 1.5f, 0.5f, 3.0f},
    {kBell,       260.0f, 1.0f,  2, 1.0f, 0.6f, 3.0f},
    {kBell,       560.0f, 1.1f,  3, 1.0f, 0.6f, 3.0f},
    {kBell,      1400.0f, 1.0f,  4, 1.0f, 0.6f, 2.5f},
    {kBell,      3300.0f, 1.2f,  5, 1.0f, 0.6f, 2.5f},
    {kBell,      7000.0f, 1.3f,  7, 1.2f, 0.6f, 2.5f},
    {kHighShelf, 10500.0f, 0.75f, 8, 1.5f, 0.6f, 3.0f},
}};

// The reference curve the song's band levels are compared with, dB per
// third-octave band k = 0..30.
inline constexpr std::array<float, kThirdOctaveBands> kReferenceCurve{{
    -10.0f, -6.0f, -2.0f, 2.0f, 5.0f, 7.0f, 8.0f, 8.0f, 7.0f, 6.0f,
    5.0f, 4.3f, 3.6f, 3.0f, 2.3f, 1.5f, 0.8f, 0.0f, -0.8f, -1.7f,
    -2.6f, -3.5f, -4.4f, -5.3f, -6.3f, -7.5f, -9.0f, -11.0f, -13.5f, -17.0f,
    -22.0f,
}};

// Weight of each third-octave band inside a report band: the extreme bands,
// where a song's spectrum is least reliable, count less.
inline constexpr std::array<float, kThirdOctaveBands> kBandWeights{{
    0.25f, 0.25f, 0.25f, 0.6f, 0.6f,
    1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
    1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
    0.6f, 0.6f, 0.3f, 0.3f,
}};

// Bands 7..26 (99 Hz..8 kHz) set the mean offset from the reference.
inline constexpr int kOffsetFirstBand = 7;
inline constexpr int kOffsetLastBand = 26;

// Centre of third-octave band k: 1000·2^((k − 17)/3) Hz.
double thirdOctaveCentreHz(int k);
// Edges of band k: centre·2^(∓1/6).
double thirdOctaveLowEdgeHz(int k);
double thirdOctaveHighEdgeHz(int k);

}  // namespace zd::master
