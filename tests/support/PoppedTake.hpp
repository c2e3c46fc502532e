#pragma once
// A spoken take as hard as a real one: espeak-ng phrases at levels from 6 dB under to 6 dB over
// the first, pauses of 0.25, 0.5, 1 and 2 s, a pop opening every phrase (a thump rising in 2 ms and
// decaying in 14 ms while its pitch falls from 75 to 40 Hz) and pink room rumble, low-passed at
// 120 Hz, at -65 dBFS under the whole take. Where each phrase and pop lies is known from the
// making, not from anything the program computes. Mono, 48 kHz.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "SpeechBands.hpp"
#include "SpokenTake.hpp"
#include "TestSupport.hpp"

namespace zd::test {

struct PoppedTake {
  static constexpr double kRate = 48000.0;
  static constexpr std::size_t kPopLength = 2160;  // 45 ms
  static constexpr std::size_t kPopLead = 720;     // a pop starts 15 ms before its phrase

  std::vector<float> take;    // voice, pops and rumble
  std::vector<float> voice;   // the phrases alone, at their levels
  std::vector<float> rumble;  // the room alone
  std::vector<std::size_t> phraseStarts, phraseEnds;  // where each phrase's voice begins and ends
  std::vector<std::size_t> popStarts;
  std::vector<double> phraseGainsDb;
  std::vector<double> pausesAfter;  // seconds of pause after each phrase
  bool empty() const { return take.empty(); }
};

// One real-shaped pop of the given peak, added at `at`: a sine whose frequency falls as
// 40 + 35 e^(-t / 12 ms) Hz under (1 - e^(-t / 2 ms)) e^(-t / 14 ms), 45 ms long.
inline void addRealPop(std::vector<float>& x, std::size_t at, double peak) {
  constexpr double kRise = 0.002, kDecay = 0.014, kGlide = 0.012;
  // The shape's own peak, at t = rise ln(1 + decay / rise).
  const double tPeak = kRise * std::log(1.0 + kDecay / kRise);
  const double shapePeak = (1.0 - std::exp(-tPeak / kRise)) * std::exp(-tPeak / kDecay);
  for (std::size_t i = 0; i < PoppedTake::kPopLength && at + i < x.size(); ++i) {
    const double t = static_cast<double>(i) / PoppedTake::kRate;
    const double phase = 2.0 * std::numbers::pi * (40.0 * t + 35.0 * kGlide * (1.0 - std::exp(-t / kGlide)));
    const double shape = (1.0 - std::exp(-t / kRise)) * std::exp(-t / kDecay);
    x[at + i] += static_cast<float>(peak * shape / shapePeak * std::sin(phase));
  }
}

// Made once per test program; empty when espeak-ng or sox is missing or failed.
inline const PoppedTake& poppedTake() {
  static const PoppedTake made = [] {
    PoppedTake t;
    if (!haveTool("espeak-ng") || !haveTool("sox")) return t;
    const std::string dir = makeTempFolder("popped-take");
    constexpr int kPhrases = 12;
    // A performance's own rise and fall over 12 dB: a line at a time 2 or 3 dB up or down.
    constexpr double kGainsDb[kPhrases] = {0.0, -2.0, 1.0, 3.0, 6.0, 4.0, 1.0, -2.0, -4.0, -6.0, -3.0, 0.0};
    constexpr double kPauses[4] = {0.25, 0.5, 1.0, 2.0};
    constexpr double kPopShare[6] = {0.5, 0.75, 1.0, 0.6, 0.9, 0.8};
    const std::size_t lead = static_cast<std::size_t>(0.5 * PoppedTake::kRate);
    t.voice.assign(lead, 0.0f);
    std::vector<double> popPeaks;
    for (int i = 0; i < kPhrases; ++i) {
      const std::string raw = dir + "/raw" + std::to_string(i) + ".wav";
      const std::string speak = "espeak-ng -v en-us -s 150 -p " + std::to_string(35 + (i * 7) % 30) + " -w '" + raw +
                                "' '" + spokenSentence(i) + "'";
      if (runCommand(speak) != 0) return PoppedTake{};
      std::vector<float> clip = readMono48k(raw);
      if (clip.empty()) return PoppedTake{};
      // The phrase from its first to its last 5 ms frame at 0.005 RMS or more.
      std::size_t first = clip.size(), last = 0;
      for (std::size_t at = 0; at + 240 <= clip.size(); at += 240) {
        double e = 0.0;
        for (std::size_t k = at; k < at + 240; ++k) e += static_cast<double>(clip[k]) * clip[k];
        if (std::sqrt(e / 240.0) >= 0.005) {
          first = std::min(first, at);
          last = at + 240;
        }
      }
      if (first >= last) return PoppedTake{};
      const double gain = 0.5 * std::pow(10.0, kGainsDb[i] / 20.0);
      t.phraseStarts.push_back(t.voice.size());
      float peak = 0.0f;
      for (std::size_t k = first; k < last; ++k) {
        t.voice.push_back(static_cast<float>(gain * clip[k]));
        peak = std::max(peak, std::fabs(t.voice.back()));
      }
      t.phraseEnds.push_back(t.voice.size());
      t.phraseGainsDb.push_back(kGainsDb[i]);
      t.pausesAfter.push_back(kPauses[i % 4]);
      t.popStarts.push_back(t.phraseStarts.back() - PoppedTake::kPopLead);
      t.voice.resize(t.voice.size() + static_cast<std::size_t>(kPauses[i % 4] * PoppedTake::kRate), 0.0f);
      popPeaks.push_back(kPopShare[i % 6] * peak);
    }
    t.take = t.voice;
    for (std::size_t p = 0; p < t.popStarts.size(); ++p) addRealPop(t.take, t.popStarts[p], popPeaks[p]);

    // The room: pink noise through two 120 Hz low-passes, brought to -65 dBFS RMS.
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", static_cast<double>(t.take.size()) / PoppedTake::kRate + 0.1);
    const std::string room = dir + "/rumble.wav";
    if (runCommand("sox -R -n -r 48000 -c 1 -b 32 -e floating-point '" + room + "' synth " + seconds +
                   " pinknoise lowpass 120 lowpass 120") != 0) {
      return PoppedTake{};
    }
    t.rumble = readMono48k(room);
    if (t.rumble.size() < t.take.size()) return PoppedTake{};
    t.rumble.resize(t.take.size());
    double e = 0.0;
    for (float v : t.rumble) e += static_cast<double>(v) * v;
    const double scale = std::pow(10.0, -65.0 / 20.0) / std::sqrt(e / static_cast<double>(t.rumble.size()));
    for (std::size_t i = 0; i < t.take.size(); ++i) {
      t.rumble[i] = static_cast<float>(t.rumble[i] * scale);
      t.take[i] += t.rumble[i];
    }
    return t;
  }();
  return made;
}

}  // namespace zd::test
