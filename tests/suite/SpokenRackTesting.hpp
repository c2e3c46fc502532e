#pragma once
// The rack on a real voice: one spoken take (espeak-ng sentences with pauses, esses and plosives
// over a quiet pink floor, made once per run with sox) and the rack driven over it as the
// chain engine drives it, in 256-frame calls or in calls of random length.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iterator>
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

// The spoken scene with a resonance put in by sox: +9 dB at 2.5 kHz, a third of an octave
// wide, as a boxy room or a close microphone gives a voice. The clean voice is kept for
// finding the voiced frames.
inline const SpokenScene& resonantSpokenScene() {
  static const SpokenScene scene = [] {
    SpokenScene sc;
    const SpokenScene& clean = spokenScene();
    if (clean.take.empty()) return sc;
    const std::string dir = zd::test::makeTempFolder("rack_resonant_scene");
    const std::string plain = dir + "/plain.f32", boxy = dir + "/boxy.f32";
    {
      std::FILE* f = std::fopen(plain.c_str(), "wb");
      if (f == nullptr) return sc;
      const bool written = std::fwrite(clean.take.data(), sizeof(float), clean.take.size(), f) == clean.take.size();
      std::fclose(f);
      if (!written) return sc;
    }
    if (zd::test::runCommand("sox -R -r 48000 -c 1 -t f32 '" + plain + "' -t f32 '" + boxy +
                             "' equalizer 2500 0.33o 9") != 0) {
      return sc;
    }
    sc.take = readRawFloats(boxy);
    sc.voice = clean.voice;
    if (sc.take.size() != sc.voice.size()) sc = {};
    return sc;
  }();
  return scene;
}

// Sung notes off the scale, made by sox: each a steady sawtooth shaped by two
// vowel formants (700 Hz and 1.2 kHz), 1.2 s long with 0.3 s of silence after it. Their
// pitches sit a known number of cents from a note of the chromatic scale.
struct SungNote {
  double noteHz;   // the nearest note of the scale
  double offCents; // where the singer is
  std::size_t from, count;  // samples of the note in the scene
};
struct SungScene : SpokenScene {
  std::vector<SungNote> notes;
};
inline const SungScene& sungScene() {
  static const SungScene scene = [] {
    SungScene sc;
    if (!zd::test::haveTool("sox")) return sc;
    const std::string dir = zd::test::makeTempFolder("rack_sung_scene");
    const struct {
      double noteHz, cents;
    } kNotes[] = {{220.0, 35.0}, {293.6648, -30.0}, {195.9977, 25.0}, {261.6256, -40.0}};
    std::string list;
    std::size_t at = 0;
    for (std::size_t i = 0; i < std::size(kNotes); ++i) {
      const double hz = kNotes[i].noteHz * std::pow(2.0, kNotes[i].cents / 1200.0);
      const std::string wav = dir + "/n" + std::to_string(i) + ".wav";
      char synth[160];
      std::snprintf(synth, sizeof synth, "synth 1.2 sawtooth %.4f vol 0.2 equalizer 700 1.5q 12 equalizer 1200 2q 8 lowpass 4000",
                    hz);
      if (zd::test::runCommand("sox -R -n -r 48000 -b 32 -e floating-point '" + wav + "' " + synth +
                               " fade h 0.03 1.2 0.05 pad 0 0.3") != 0) {
        return sc;
      }
      list += " '" + wav + "'";
      sc.notes.push_back({kNotes[i].noteHz, kNotes[i].cents, at, 57600});
      at += 57600 + 14400;
    }
    const std::string raw = dir + "/sung.f32";
    if (zd::test::runCommand("sox -R" + list + " -t f32 '" + raw + "'") != 0) return sc;
    sc.voice = readRawFloats(raw);
    sc.take = sc.voice;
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
