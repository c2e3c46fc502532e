#pragma once
// Small records the master section passes between its listener, its loudness
// targeting, its report and the published result.
#include <cstdint>
#include <string>
#include <vector>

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

// One line of the song report; a report is a vector of them.
struct ReportLine {
  static constexpr std::uint32_t kPlain = 0;
  static constexpr std::uint32_t kAdvice = 1;
  static constexpr std::uint32_t kProblem = 2;

  std::uint32_t severity = kPlain;
  std::string text;
};

}  // namespace zd::master
