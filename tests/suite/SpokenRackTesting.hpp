#pragma once
// The rack on a real voice: one spoken take (espeak-ng sentences with pauses, esses and plosives
// over a quiet pink floor, made once per run with sox) and the rack driven over it as the
// chain engine drives it, in 256-frame calls or in calls of random length.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "RackDriverTesting.hpp"
#include "support/SpokenTake.hpp"
#include "support/TestSupport.hpp"

namespace racktest {

inline constexpr double kSpokenRate = 48000.0;

// A file of raw 32-bit floats (sox -t f32); empty when it cannot be read.
inline std::vector<float> readRawFloats(const std::string& path) {
  std::vector<float> x;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    float v = 0.0f;
    while (std::fread(&v, sizeof v, 1, f) == 1) x.push_back(v);
    std::fclose(f);
  }
  return x;
}

// The take, mono at 48 kHz; empty when espeak-ng or sox is missing.
inline const std::vector<float>& spokenTake() {
  static const std::vector<float> take = [] {
    std::vector<float> samples;
    if (!zd::test::haveTool("espeak-ng") || !zd::test::haveTool("sox")) return samples;
    const std::string dir = zd::test::makeTempFolder("rack_spoken");
    const std::string wav = zd::test::makeSpokenTake(dir, 6, 0.6, 0.0005);
    if (wav.empty()) return samples;
    const std::string raw = dir + "/take.f32";
    if (zd::test::runCommand("sox '" + wav + "' -t f32 '" + raw + "'") != 0) return samples;
    return readRawFloats(raw);
  }();
  return take;
}

// A spoken scene for the purpose checks: six sentences at different levels (so there are
// phrases to even out) with 0.6 s pauses, over a pink floor about 66 dB under full scale. The
// clean voice comes with it, so voiced frames, pauses and esses are found on the voice itself.
struct SpokenScene {
  std::vector<float> take;   // voice + floor, mono 48 kHz
  std::vector<float> voice;  // the voice alone, sample-aligned with the take
};
inline const SpokenScene& spokenScene() {
  static const SpokenScene scene = [] {
    SpokenScene sc;
    if (!zd::test::haveTool("espeak-ng") || !zd::test::haveTool("sox")) return sc;
    const std::string dir = zd::test::makeTempFolder("rack_scene");
    static const char* kGainsDb[] = {"0", "-7", "-2", "-5", "0", "-3"};
    std::string list;
    for (int i = 0; i < 6; ++i) {
      const std::string raw = dir + "/raw" + std::to_string(i) + ".wav";
      const std::string padded = dir + "/s" + std::to_string(i) + ".wav";
      if (zd::test::runCommand("espeak-ng -v en-us -s 150 -p " + std::to_string(35 + (i * 7) % 30) + " -w '" + raw +
                               "' '" + zd::test::spokenSentence(i) + "'") != 0 ||
          zd::test::runCommand("sox -R '" + raw + "' -r 48000 -b 32 -e floating-point '" + padded + "' vol 0.5 gain " +
                               kGainsDb[i] + " pad 0 0.6") != 0) {
        return sc;
      }
      list += " '" + padded + "'";
    }
    const std::string voice = dir + "/voice.f32", noise = dir + "/noise.f32";
    if (zd::test::runCommand("sox -R" + list + " -t f32 '" + voice + "'") != 0) return sc;
    sc.voice = readRawFloats(voice);
    if (zd::test::runCommand("sox -R -r 48000 -n -t f32 '" + noise + "' synth " + std::to_string(sc.voice.size()) +
                             "s pinknoise vol 0.0005") != 0) {
      sc.voice.clear();
      return sc;
    }
    const std::vector<float> floor = readRawFloats(noise);
    sc.take = sc.voice;
    for (std::size_t i = 0; i < sc.take.size() && i < floor.size(); ++i) sc.take[i] += floor[i];
    return sc;
  }();
  return scene;
}

// The same voice 21 dB quieter over a pink floor 18 dB louder: a quiet take in a noisy room,
// the voice's syllables only about 19 dB over the floor the gate's key hears.
inline const SpokenScene& noisySpokenScene() {
  static const SpokenScene scene = [] {
    SpokenScene sc;
    const SpokenScene& clean = spokenScene();
    if (clean.voice.empty()) return sc;
    const std::string noise = zd::test::makeTempFolder("rack_noisy_scene") + "/noise.f32";
    if (zd::test::runCommand("sox -R -r 48000 -n -t f32 '" + noise + "' synth " + std::to_string(clean.voice.size()) +
                             "s pinknoise vol 0.004") != 0) {
      return sc;
    }
    const std::vector<float> floor = readRawFloats(noise);
    sc.voice = clean.voice;
    for (float& x : sc.voice) x *= 0.09f;
    sc.take = sc.voice;
    for (std::size_t i = 0; i < sc.take.size() && i < floor.size(); ++i) sc.take[i] += floor[i];
    return sc;
  }();
  return scene;
}

// Skips the test (fails it under CI) when the take cannot be made.
#define ZD_REQUIRE_SPOKEN_TAKE()          \
  do {                                    \
    ZD_REQUIRE_TOOL("espeak-ng");         \
    ZD_REQUIRE_TOOL("sox");               \
    ASSERT_FALSE(spokenTake().empty());   \
  } while (0)

// A stereo signal through the driven rack. seed 0: 256-frame calls; else calls of 1..256
// frames drawn from the seed. The output is the stream as rendered, the driver's delay in it.
struct Rendered {
  std::vector<float> left, right;
};
inline Rendered renderThroughRack(const zd::suite::ParamBlock& block, const std::vector<float>& left,
                                  const std::vector<float>& right, unsigned seed = 0) {
  zd::DenormalGuard guard;
  DrivenRack d(block, kSpokenRate);
  Rendered out{left, right};
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> length(1, zd::suite::kMaxBlockFrames);
  for (std::size_t at = 0; at < out.left.size();) {
    const std::size_t want = seed == 0 ? 256 : static_cast<std::size_t>(length(rng));
    const std::size_t n = std::min(want, out.left.size() - at);
    d.driver.process(out.left.data() + at, out.right.data() + at, static_cast<int64_t>(n));
    at += n;
  }
  return out;
}

}  // namespace racktest
