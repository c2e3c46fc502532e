#pragma once
// Small records the master section passes between its listener, its loudness
// targeting, its report and the published result.
#include <cstdint>
#include <array>
#include <string>
#include <vector>

#include "master/MeasurementLayout.hpp"

namespace zd::master {

// One loud moment of a song kept for loudness targeting (or a whole song file).
struct Excerpt {
  std::vector<float> left;
  std::vector<float> right;
  double start = 0.0;    // seconds from the start of the listen history
  float level = -70.0f;  // level of the moment that chose it
};

// How the vocals sit in a heard song; stored with the master result.
struct VocalInMix {
  std::uint8_t heard = 0;      // some vocal instance reached the correlator
  int instancesHeard = 0;
  float vocalLevel = -70.0f;   // LUFS of the chosen vocal at its insert
  std::uint8_t matched = 0;    // a vocal was found in the mix
  float medianGain = 0.0f;     // dB of the vocal inside the mix
  float levelInMix = 0.0f;     // LU of the vocal in the mix against the song's loudness
};

// What the vocal side of the match found: the master that hears this vocal, how loud the
// vocal sits in its mix, and the song data that master published.
struct MasterMatch {
  std::uint8_t matched = 0;
  std::uint8_t masterFlag = 0;       // of the matched master
  std::uint8_t shareHigh = 0;        // this vocal is more than 85 % of the master's mix energy
  int storedDifferences = 0;
  float levelInMix = 0.0f;           // LU, the vocal against the mix
  float spread = 0.0f;               // half the interquartile range of the differences
  float correlation = 0.0f;
  float masterOutputLevel = -70.0f;  // LUFS
  float ownOutputLevel = -70.0f;     // LUFS
  // The matched master's published block.
  std::uint8_t glueActive = 0;
  std::uint8_t resultValid = 0;
  float targetLufs = -14.0f;
  float glueAmount = 0.0f;
  float plr = 0.0f;
  float lra = 0.0f;
  std::array<float, kReportBandCount> bandDeviations{};
  int candidates = 0;                // active instances seen in the last pass
};

// One line of the song report; a report is a vector of them.
struct ReportLine {
  static constexpr std::uint32_t kPlain = 0;
  static constexpr std::uint32_t kAdvice = 1;
  static constexpr std::uint32_t kProblem = 2;

  std::uint32_t severity = kPlain;
  std::string text;
};

}  // namespace zd::master
