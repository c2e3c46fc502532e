#pragma once
// zd::suite::Room: the rack's reverb, mono in and stereo out. A pre-delay line with fourteen
// seeded early reflections, four diffusing all-passes and an eight-line feedback delay network
// with Hadamard mixing, three-band decay and four slowly modulated lines; band limits, width,
// ducking by the level of the block and a mix. Six room types set the reflection spread and the
// line lengths, the size scales both; a change while running rebuilds the reflections at once
// and lets the taps, the pre-delay and the line lengths glide. prepare allocates; the rest never
// does.
#include <cstdint>

#include "dsp/AudioBlock.hpp"
#include "dsp/DelayRing.hpp"
#include "dsp/dynamics/OnOffFade.hpp"
#include "suite/common/BandLimits.hpp"
#include "suite/common/ModuleFade.hpp"
#include "suite/ParamBlock.hpp"
#include "suite/common/Setting.hpp"

namespace zd::suite {

namespace roomIdx {
inline constexpr std::size_t type = 84;
inline constexpr std::size_t size = 85;
inline constexpr std::size_t decay = 86;
inline constexpr std::size_t pre = 87;
inline constexpr std::size_t early = 88;
inline constexpr std::size_t diffusion = 89;
inline constexpr std::size_t damping = 90;
inline constexpr std::size_t dampFreq = 91;
inline constexpr std::size_t bass = 92;
inline constexpr std::size_t modulation = 93;
inline constexpr std::size_t lowCut = 94;
inline constexpr std::size_t highCut = 95;
inline constexpr std::size_t width = 96;
inline constexpr std::size_t duck = 97;
inline constexpr std::size_t mix = 98;
}  // namespace roomIdx

struct Room {
  static constexpr int kReflections = 14;
  static constexpr int kLines = 8;
  static constexpr int kDiffusers = 4;
  static constexpr int kControlPeriod = 32;

  double sampleRate = 48000.0;
  OnOffFade fade;
  std::int32_t roomType = -1;  // the type the reflections and lengths were built for
  float sizeScale = 0.0f;      // room_size × 0.011 + 0.5 of that build
  DelayRing inputLine;         // pre-delay and reflections
  DelayRing fdnLines[kLines];
  DelayRing diffusers[kDiffusers];
  std::int32_t diffuserLength[kDiffusers] = {};
  float reflectionMs[kReflections] = {};
  float reflectionDelay[kReflections] = {};  // samples reached
  float reflectionGainLeft[kReflections] = {};
  float reflectionGainRight[kReflections] = {};
  float lineLengthTarget[kLines] = {};
  float lineLength[kLines] = {};  // samples reached
  float gainMid[kLines] = {};
  float gainHigh[kLines] = {};
  float gainLow[kLines] = {};
  float dampState[kLines] = {};
  float bassState[kLines] = {};
  float lfoCoeff[4] = {};
  float lfoSin[4] = {};
  float lfoCos[4] = {};
  float decaySeconds = 0.0f;
  float damping = 0.0f;
  float bassMultiplier = 1.0f;
  float dampFreq = -1.0f;
  float dampCoeff = 0.0f;
  float bassCoeff = 0.0f;
  float preDelay = 0.0f;  // samples
  float preDelayTarget = 0.0f;
  float diffusion = 0.0f;
  float modDepth = 0.0f;  // samples
  float duckDb = 0.0f;
  float lateNorm = 1.0f;
  float lowCut = -1.0f;
  float highCut = -1.0f;
  float slowCoeff = 0.0f;    // per sample, 60 ms
  float smoothCoeff = 0.0f;  // per control period, 40 ms
  float glideCoeff = 0.0f;
  Setting earlyGain, lateGain, width, mix;
  BandLimits bands;  // lowCut/highCut are the designed cut-offs
  double bandStates[2][4] = {};
  float duckAttack = 0.0f;
  float duckRelease = 0.0f;
  float duckEnvelope = 0.0f;

  void prepare(double rate);
  void setParameters(const ParamBlock& block, bool enabled) noexcept;
  // Adds the room of input (the rack's room input copy) to block; frames 1..256.
  void process(const AudioBlock& input, AudioBlock& block, int frames) noexcept;
  // The decay gains from the line lengths reached.
  void update() noexcept;
  void reset() noexcept;

 private:
  void build(std::int32_t type, float size) noexcept;
};

}  // namespace zd::suite
