#pragma once
// Sung notes for the key tests: for each MIDI note a take of the voice generator whose every
// note sits on that pitch (with the generator's vibrato), `cents` sharp, one after the other.
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "VoiceGenerator.hpp"

namespace zd::test {

inline std::vector<float> sungNotes(double rate, double cents, std::initializer_list<double> midiNotes,
                                    double secondsEach = 6.0) {
  std::vector<float> x;
  uint32_t seed = 11;
  for (const double midi : midiNotes) {
    VoiceOptions o;
    o.rate = rate;
    o.seconds = secondsEach;
    o.lowHz = o.highHz = 440.0 * std::pow(2.0, (midi - 69.0 + cents / 100.0) / 12.0);
    o.seed = seed++;
    const VoiceTake take = makeVoice(o);
    x.insert(x.end(), take.samples.begin(), take.samples.end());
  }
  return x;
}

}  // namespace zd::test
