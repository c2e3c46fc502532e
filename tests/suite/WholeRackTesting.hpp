#pragma once
// The whole rack at once: every module on (as tests/fixtures/rack_all_on.txt has it), a
// voice-like test signal, and random in-range parameter blocks.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "RackDriverTesting.hpp"
#include "tools/rack/RackSettings.hpp"

namespace racktest {

// The suite indices of the vocal FX lane's step patterns, and of the list rows the whole-rack
// tests turn while the rack plays.
namespace lane {
inline std::vector<std::size_t> stepRows() {
  std::vector<std::size_t> rows;
  for (std::size_t i = 0; i < zd::suite::ParamBlock::kSize; ++i) {
    if (zd::kModuleParams[i].kind == zd::kKindSteps) rows.push_back(i);
  }
  return rows;
}
}  // namespace lane

inline std::size_t rowOf(const char* symbol) {
  for (std::size_t i = 0; i < zd::suite::ParamBlock::kSize; ++i) {
    if (std::string(zd::kModuleParams[i].symbol) == symbol) return i;
  }
  return zd::suite::ParamBlock::kSize;  // a test that asks for a missing row fails on the index
}

// Every module on, as tests/fixtures/rack_all_on.txt has it (multiband 16 bands, doubler 4
// voices, chorus Ensemble, room Hall, tune, every lane effect on a pattern): the file a
// developer renders or plays to hear what these tests measure.
inline zd::suite::ParamBlock everyModuleOn() {
  std::vector<std::string> lines;
  zd::suite::ParamBlock b = zd::suite::ParamBlock::defaults();
  std::string why;
  zd::FileIdentity read;
  if (!zd::racktool::readSettingsFile(std::string(ZD_FIXTURE_DIR) + "/rack_all_on.txt", lines, why, read)) return b;
  for (const std::string& line : lines) zd::racktool::applySetting(line, b, why);
  return b;
}

// A sung line: a gliding, vibrating harmonic tone in syllables, short noise bursts for the
// consonants, breaths and a quiet room between the phrases. Stereo, slightly different.
inline void voiceLike(std::vector<float>& left, std::vector<float>& right, std::size_t frames, uint32_t seed = 1,
                      double fs = 48000.0) {
  left.assign(frames, 0.0f);
  right.assign(frames, 0.0f);
  std::mt19937 rng(seed);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  double phase = 0.0;
  for (std::size_t n = 0; n < frames; ++n) {
    const double t = static_cast<double>(n) / fs;
    const double phrase = std::fmod(t, 3.0);  // 2.4 s sung, 0.6 s of room
    const double f0 = 150.0 + 60.0 * std::sin(2.0 * M_PI * 0.23 * t) + 3.0 * std::sin(2.0 * M_PI * 5.5 * t);
    phase += 2.0 * M_PI * f0 / fs;
    double tone = 0.0;
    for (int h = 1; h <= 24; ++h) tone += std::sin(h * phase) / (h * std::sqrt(static_cast<double>(h)));
    const double syllable = 0.5 - 0.5 * std::cos(2.0 * M_PI * 4.0 * phrase);
    const double sung = phrase < 2.4 ? syllable : 0.0;
    const bool consonant = phrase < 2.4 && std::fmod(phrase, 0.5) < 0.04;
    const bool breath = phrase > 2.6 && phrase < 2.9;
    const float air = noise(rng);
    const double v = 0.25 * sung * tone + (consonant ? 0.08 : 0.0) * air + (breath ? 0.01 : 0.0) * air +
                     0.0005 * noise(rng);
    left[n] = static_cast<float>(v);
    right[n] = static_cast<float>(0.9 * v + 0.0005 * noise(rng));
  }
}

// A random in-range block: continuous rows uniform over their range, integer and list rows
// rounded, switches 0 or 1, step patterns random 16-bit values; in half of them a random
// permutation as the order.
inline zd::suite::ParamBlock randomBlock(std::mt19937& rng) {
  zd::suite::ParamBlock b = zd::suite::ParamBlock::defaults();
  for (std::size_t i = 0; i < zd::suite::ParamBlock::kSize; ++i) {
    const auto& param = zd::kModuleParams[i];
    if (i >= idx::order1 && i < idx::order1 + zd::suite::kOrderLength) continue;
    const float v = std::uniform_real_distribution<float>(param.min, param.max)(rng);
    switch (param.kind) {
      case zd::kKindSwitch: b[i] = std::uniform_int_distribution<int>(0, 1)(rng); break;
      case zd::kKindSteps: b[i] = static_cast<float>(std::uniform_int_distribution<int>(0, 65535)(rng)); break;
      case zd::kKindInteger:
      case zd::kKindList: b[i] = std::round(v); break;
      default: b[i] = v;
    }
  }
  if (std::uniform_int_distribution<int>(0, 1)(rng) == 1) {
    std::vector<int> ids(std::begin(zd::suite::kDefaultOrder), std::end(zd::suite::kDefaultOrder));
    std::shuffle(ids.begin(), ids.end(), rng);
    setOrder(b, ids);
  }
  return b;
}

}  // namespace racktest
