/*
 * Adds a synthetic room to the block, fed by the mono sum of a separate input. One delay line
 * supplies both the panned early reflections and the pre-delayed signal, which passes through the
 * diffusers into eight lines that feed each other through a Hadamard matrix. build lays out
 * reflections and line lengths for a type and size, update derives the decay gains from the
 * current lengths, and process glides towards the targets. Any change of line length, decay,
 * damping or bass must be followed by update.
 */
#include "suite/space/Room.hpp"

#include <algorithm>
#include <cmath>

#include "dsp/FastMath.hpp"
#include "dsp/Xorshift.hpp"

namespace zd::suite {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Reflections spread from firstMs to lastMs before the size is applied; lineScale stretches the
// late lines.
struct RoomType {
  float firstMs, lastMs, lineScale;
};
constexpr RoomType kTypes[6] = {
    {1.5f, 14.0f, 0.35f},  // Vocal Booth
    {3.0f, 28.0f, 0.55f},  // Small Room
    {5.0f, 45.0f, 0.8f},   // Studio
    {8.0f, 70.0f, 1.1f},   // Live Room
    {12.0f, 85.0f, 1.4f},  // Chamber
    {18.0f, 120.0f, 1.9f}, // Hall
};
// The longest case, Hall at size 1.6, gives 55.7 * 1.9 * 1.6 = 169 ms, which the 190 ms rings hold
// with room for modulation.
constexpr double kBaseLineMs[Room::kLines] = {23.1, 27.7, 31.3, 36.7, 41.1, 44.9, 50.3, 55.7};
constexpr double kDiffuserSeconds[Room::kDiffusers] = {0.00477, 0.00359, 0.01273, 0.00931};
constexpr double kLfoHz[4] = {0.31, 0.47, 0.71, 0.93};
// The sign with which the diffused input enters each line.
constexpr float kInputSign[Room::kLines] = {1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, -1.0f, -1.0f};

// The unnormalised Hadamard transform of eight values in Sylvester order, in place.
void hadamard8(float* v) noexcept {
  // Spans 1, 2 and 4 in turn; the result has eight times the input's energy, which process undoes
  // with the factor 1 / sqrt(8).
  for (int span = 1; span < 8; span <<= 1) {
    for (int i = 0; i < 8; i += 2 * span) {
      for (int j = i; j < i + span; ++j) {
        const float a = v[j];
        const float b = v[j + span];
        v[j] = a + b;
        v[j + span] = a - b;
      }
    }
  }
}

// The per-pass gain of a line of `length` samples for a decay of `seconds` to -60 dB.
float passGain(float length, double rate, float seconds) noexcept {
  // A line of 1200 samples at 48 kHz is passed 40 times a second, so a decay of 1 s needs -1.5 dB
  // per pass, a gain of 0.841. The cap below 1 keeps the loop decaying however long the time.
  return std::min(0.9995f, static_cast<float>(std::pow(10.0, -3.0 * length / (rate * seconds))));
}

}  // namespace

void Room::prepare(double rate) {
  sampleRate = rate;
  fade.step = fadeStep(kFadeStep25ms, rate);
  inputLine.prepare(static_cast<int>(0.42 * rate) + 24);  // 192 ms of reflections and 200 ms of pre-delay
  for (DelayRing& line : fdnLines) line.prepare(static_cast<int>(0.19 * rate) + 24);
  for (int d = 0; d < kDiffusers; ++d) {
    const long length = std::lround(rate * kDiffuserSeconds[d]);
    // At least 2, so that the read at length - 1 in process stays at 1 or more.
    diffuserLength[d] = static_cast<std::int32_t>(length < 3 ? 2 : length);
    diffusers[d].prepare(diffuserLength[d] + 12);
  }
  for (int j = 0; j < 4; ++j) {
    // Coefficient of the two-step sine oscillator in process, which needs no sine call per sample.
    lfoCoeff[j] = static_cast<float>(2.0 * std::sin(kPi * kLfoHz[j] / rate));
    lfoSin[j] = 0.0f;
    lfoCos[j] = 1.0f;
  }
  // Per-sample time constants: 5 ms attack and 250 ms release for the ducker, and 60 ms for
  // slowCoeff. smoothCoeff runs once per 32 samples and gives 40 ms.
  duckAttack = static_cast<float>(1.0 - std::exp(-200.0 / rate));
  duckRelease = static_cast<float>(1.0 - std::exp(-4.0 / rate));
  bassCoeff = static_cast<float>(1.0 - std::exp(-2.0 * kPi * 250.0 / rate));
  glideCoeff = BandLimits::glideCoeff(rate);
  slowCoeff = static_cast<float>(1.0 - std::exp(-50.0 / (3.0 * rate)));
  smoothCoeff = static_cast<float>(1.0 - std::exp(-800.0 / rate));
  // Matches no type, so setParameters has to call build, whose line lengths depend on the sample
  // rate.
  roomType = -1;
  bands.sampleRate = rate;
  bands.lowCut = bands.highCut = bands.lowCutTarget = bands.highCutTarget = -1.0f;
  lowCut = highCut = -1.0f;
  setParameters(ParamBlock::defaults(), false);
  // setParameters moves only the targets when called with the room disabled, so the current values
  // are brought level here; update comes after, since its gains depend on lineLength.
  for (int i = 0; i < kReflections; ++i) reflectionDelay[i] = static_cast<float>(reflectionMs[i] * rate / 1000.0);
  std::copy(std::begin(lineLengthTarget), std::end(lineLengthTarget), lineLength);
  preDelay = preDelayTarget;
  earlyGain.settle();
  lateGain.settle();
  width.settle();
  mix.settle();
  update();
  reset();
}

void Room::build(std::int32_t type, float size) noexcept {
  roomType = type;
  sizeScale = size;
  const RoomType& t = kTypes[type];
  // The seed depends on the type alone, so a room sounds the same each time it is built. Adding or
  // reordering draws in the loop would change all the rooms.
  std::uint32_t seed = static_cast<std::uint32_t>(type) * 7919u + 12648430u;
  const double first = t.firstMs;
  const double last = t.lastMs;
  const double inverse = 1.0 / (4.0 * size * first);
  double sum = 0.0;
  for (int i = 0; i < kReflections; ++i) {
    // Places u between i + 0.25 and i + 0.75, so the reflections stay in order and never coincide.
    const double u = i + 0.25 + static_cast<double>(xorshift32(seed) >> 8) * 0x1p-25;
    // The power of 1.4 crowds the reflections towards the start.
    const double ms = (first + (last - first) * std::pow(u / 14.0, 1.4)) * size;
    reflectionMs[i] = static_cast<float>(ms);
    // A random +-2 dB over a fall with time. size cancels out in ms * inverse, so resizing moves
    // the reflections but keeps their balance.
    double g = std::pow(10.0, static_cast<double>(xorshift32(seed) >> 8) * 0.2 / 0x1p24 - 0.1) / (1.0 + ms * inverse);
    if (i % 2 == 1) g = -g;
    // The pan range widens from about a third of full width for the first reflections to nearly
    // all of it for late ones.
    const double p = (static_cast<double>(xorshift32(seed) >> 8) * 0x1p-23 - 1.0) * (0.35 + 0.65 * u / 14.0);
    const double theta = (std::clamp(p, -1.0, 1.0) + 1.0) * (kPi / 4.0);
    reflectionGainLeft[i] = static_cast<float>(std::cos(theta) * g);
    reflectionGainRight[i] = static_cast<float>(std::sin(theta) * g);
    sum += g * g;
  }
  // Scales the squared gains of both channels to a total of 2, so the early level does not depend
  // on the type or the draws.
  const float norm = static_cast<float>(std::sqrt(2.0) / std::sqrt(std::max(sum, 1e-9)));
  for (int i = 0; i < kReflections; ++i) {
    reflectionGainLeft[i] *= norm;
    reflectionGainRight[i] *= norm;
  }
  const double k = t.lineScale * sampleRate * size * 0.001;
  for (int j = 0; j < kLines; ++j) {
    const double length = std::round(kBaseLineMs[j] * k);  // half away from zero
    lineLengthTarget[j] = static_cast<float>(std::clamp(length, 8.0, 0.185 * sampleRate));
  }
}

void Room::setParameters(const ParamBlock& block, bool enabled) noexcept {
  const bool wasOff = fade.fullyOff();
  fade.target = enabled ? 1.0f : 0.0f;
  const long type = std::clamp(std::lround(block[roomIdx::type]), 0L, 5L);
  const float size = block[roomIdx::size] * 0.011f + 0.5f;
  // build sets only the reflection times, their gains and the line targets; the delays in use
  // glide there in process.
  if (type != roomType || size != sizeScale) build(static_cast<std::int32_t>(type), size);
  decaySeconds = block[roomIdx::decay];
  damping = block[roomIdx::damping] * 0.01f;
  bassMultiplier = block[roomIdx::bass];
  if (block[roomIdx::dampFreq] != dampFreq) {
    dampFreq = block[roomIdx::dampFreq];
    const double f = std::min(static_cast<double>(dampFreq), 0.45 * sampleRate);
    dampCoeff = static_cast<float>(1.0 - std::exp(-2.0 * kPi * f / sampleRate));
  }
  preDelayTarget = static_cast<float>(block[roomIdx::pre] * 0.001 * sampleRate);
  // Maps 0..100 to a quarter circle, so early and late trade places at constant power: 50 gives
  // 0.707 each.
  const double early = block[roomIdx::early] * (kPi / 200.0);
  earlyGain.target = static_cast<float>(std::sin(early));
  lateGain.target = static_cast<float>(std::cos(early));
  diffusion = block[roomIdx::diffusion] * 0.01f;
  // At most 0.6 ms of swing, 28.8 samples at 48 kHz.
  modDepth = static_cast<float>(0.0006 * sampleRate) * 0.01f * block[roomIdx::modulation];
  width.target = block[roomIdx::width] * 0.01f;
  duckDb = block[roomIdx::duck];
  mix.target = block[roomIdx::mix] * 0.01f;
  lowCut = bands.lowCutTarget = block[roomIdx::lowCut];
  highCut = bands.highCutTarget = block[roomIdx::highCut];
  if ((!enabled || wasOff) && (lowCut != bands.lowCut || highCut != bands.highCut)) {
    bands.design(lowCut, highCut, sampleRate);
  }
  update();
  if (enabled && wasOff) {
    std::copy(std::begin(lineLengthTarget), std::end(lineLengthTarget), lineLength);
    for (int i = 0; i < kReflections; ++i) {
      reflectionDelay[i] = static_cast<float>(reflectionMs[i] * sampleRate / 1000.0);
    }
    preDelay = preDelayTarget;
    earlyGain.settle();
    lateGain.settle();
    width.settle();
    mix.settle();
    // Needed again because the line lengths have just jumped, and the gains from the call above
    // were for the old ones.
    update();
    reset();
  }
}

void Room::update() noexcept {
  const float t = std::max(decaySeconds, 0.05f);
  // Full damping leaves the highs a tenth of the decay time.
  const float high = t * (1.0f - 0.9f * damping);
  const float low = t * bassMultiplier;
  float sum = 0.0f;
  for (int j = 0; j < kLines; ++j) {
    gainMid[j] = passGain(lineLength[j], sampleRate, t);
    gainHigh[j] = passGain(lineLength[j], sampleRate, high);
    gainLow[j] = passGain(lineLength[j], sampleRate, low);
    sum += gainMid[j] * gainMid[j];
  }
  // Longer decays pile up more energy in the lines, so the late level is lowered to match: gains
  // of 0.84 throughout give a factor of 0.54.
  lateNorm = std::sqrt(std::max(1e-6f, 1.0f - sum / 8.0f));
}

void Room::process(const AudioBlock& input, AudioBlock& block, int frames) noexcept {
  if (!framesInContract(frames) || fade.fullyOff()) return;
  const OnOffFade::Ramp ramp = fade.advance(frames);
  const float* inLeft = input.channels[0];
  const float* inRight = input.channels[1];
  float* left = block.channels[0];
  float* right = block.channels[1];
  const float diffuserCoeff[kDiffusers] = {0.72f * diffusion, 0.72f * diffusion, 0.62f * diffusion,
                                           0.62f * diffusion};
  for (int start = 0; start < frames; start += kControlPeriod) {
    const int n = std::min(kControlPeriod, frames - start);
    earlyGain.smooth(smoothCoeff, 1e-4f);
    lateGain.smooth(smoothCoeff, 1e-4f);
    width.smooth(smoothCoeff, 1e-4f);
    mix.smooth(smoothCoeff, 1e-4f);
    bands.glide(glideCoeff);
    // While the lines glide, the gains follow the lengths reached so far, so the decay time holds
    // during a size change.
    if (!std::equal(std::begin(lineLength), std::end(lineLength), std::begin(lineLengthTarget))) update();

    float reflectionTarget[kReflections];
    // More than 0.01 samples from a target counts as moving and needs interpolated reads; once at
    // rest, the delays snap to their targets and whole-sample taps do.
    bool moving = std::fabs(preDelayTarget - preDelay) > 0.01f;
    for (int i = 0; i < kReflections; ++i) {
      reflectionTarget[i] = static_cast<float>(reflectionMs[i] * sampleRate / 1000.0);
      moving = moving || std::fabs(reflectionTarget[i] - reflectionDelay[i]) > 0.01f;
    }
    int tap[kReflections];
    int preTap = 0;
    if (!moving) {
      preDelay = preDelayTarget;
      std::copy(std::begin(reflectionTarget), std::end(reflectionTarget), reflectionDelay);
      for (int i = 0; i < kReflections; ++i) tap[i] = static_cast<int>(std::lround(preDelay + reflectionDelay[i]));
      preTap = static_cast<int>(std::lround(preDelay));
    }
    const float early = earlyGain.current;
    const float late = 0.5f * lateNorm * lateGain.current;
    const float wetMix = mix.current;
    // 0.1660964 is log2(10) / 20, which turns dB into a power of two: a duck of 6 dB gives
    // 2^-0.997, about 0.5.
    const float duckScale = -0.1660964f * duckDb;

    for (int s = start; s < start + n; ++s) {
      inputLine.write((inLeft[s] + inRight[s]) * 0.5f);

      float earlyL = 0.0f;
      float earlyR = 0.0f;
      float z;
      if (moving) {
        preDelay += (preDelayTarget - preDelay) * slowCoeff;
        for (int i = 0; i < kReflections; ++i) {
          reflectionDelay[i] += (reflectionTarget[i] - reflectionDelay[i]) * slowCoeff;
          const float y = inputLine.cubic(std::max(2.0f, preDelay + reflectionDelay[i]));
          earlyL += reflectionGainLeft[i] * y;
          earlyR += reflectionGainRight[i] * y;
        }
        z = inputLine.cubic(std::max(2.0f, preDelay));
      } else {
        for (int i = 0; i < kReflections; ++i) {
          const float y = inputLine.read(tap[i]);
          earlyL += reflectionGainLeft[i] * y;
          earlyR += reflectionGainRight[i] * y;
        }
        z = inputLine.read(preTap);
      }

      for (int d = 0; d < kDiffusers; ++d) {
        // An all-pass stage: it smears the signal in time without colouring it. The read precedes
        // this sample's write, hence length - 1.
        const float delayed = diffusers[d].read(diffuserLength[d] - 1);
        const float v = delayed - diffuserCoeff[d] * z;
        diffusers[d].write(z + diffuserCoeff[d] * v);
        z = v;
      }

      for (int j = 0; j < 4; ++j) {
        // The cosine must use the sine just updated; with the old value the oscillation would
        // grow.
        lfoSin[j] += lfoCoeff[j] * lfoCos[j];
        lfoCos[j] -= lfoCoeff[j] * lfoSin[j];
      }

      float y[kLines];
      float o[kLines];
      for (int j = 0; j < kLines; ++j) {
        smoothToward(lineLength[j], lineLengthTarget[j], slowCoeff, 0.01f);
        // One less because the line is read before this sample is written; only the odd lines are
        // modulated, each by its own LFO.
        float position = lineLength[j] - 1.0f;
        if (j % 2 == 1) position += lfoSin[j / 2] * modDepth;
        y[j] = fdnLines[j].cubic(std::max(2.0f, position));
        dampState[j] += (y[j] - dampState[j]) * dampCoeff;
        bassState[j] += (y[j] - bassState[j]) * bassCoeff;
        // Splits the loop gain in three: at low frequencies both states follow y and gainLow
        // remains, in the middle only dampState does and leaves gainMid, and at the top neither
        // does and leaves gainHigh.
        o[j] = y[j] * gainHigh[j] + dampState[j] * (gainMid[j] - gainHigh[j]) + bassState[j] * (gainLow[j] - gainMid[j]);
      }
      hadamard8(o);
      // With this scale the matrix neither adds nor loses energy, so the decay comes from the line
      // gains alone. All eight reads must be done before these writes.
      for (int j = 0; j < kLines; ++j) fdnLines[j].write(o[j] * 0.353553385f + kInputSign[j] * z);

      // Even lines go left and odd lines right, with the signs of kInputSign, so the first pass
      // through the lines adds up in phase.
      const float lateL = late * (y[0] - y[2] + y[4] - y[6]);
      const float lateR = late * (y[1] - y[3] + y[5] - y[7]);
      const float wL = bands.filter(early * earlyL + lateL, bandStates[0]);
      const float wR = bands.filter(early * earlyR + lateR, bandStates[1]);

      // Taken before the reverb is added below, so the room is ducked by the block's own signal
      // and not by its own tail.
      const float e = std::fabs((left[s] + right[s]) * 0.5f);
      duckEnvelope += (e - duckEnvelope) * (e > duckEnvelope ? duckAttack : duckRelease);
      const float level = 6.0206f * fastLog2(duckEnvelope + 1e-15f);
      // Ducking starts at -50 dB and is complete at -36 dB; at -43 dB half of duckDb applies. The
      // 1e-15 above keeps silence from reaching log2(0).
      const float t = std::clamp((level + 50.0f) / 14.0f, 0.0f, 1.0f);
      const float duckGain = fastPow2(duckScale * t);

      const float mid = (wL + wR) * 0.5f;
      // Width 0 leaves the wet signal mono, 1 restores wL and wR.
      const float sideValue = (wL - wR) * width.current * 0.5f;
      const float gain = ramp.at(s) * wetMix * duckGain;
      left[s] += (mid + sideValue) * gain;
      right[s] += (mid - sideValue) * gain;
    }
  }
}

// Empties whatever holds sound. Glided delays, line lengths and LFO phases stay, so setParameters
// sets the delays and lengths itself on switch-on.
void Room::reset() noexcept {
  inputLine.clear();
  for (DelayRing& line : fdnLines) line.clear();
  for (DelayRing& line : diffusers) line.clear();
  for (auto& s : bandStates) std::fill(std::begin(s), std::end(s), 0.0);
  duckEnvelope = 0.0f;
  std::fill(std::begin(dampState), std::end(dampState), 0.0f);
  std::fill(std::begin(bassState), std::end(bassState), 0.0f);
}

}  // namespace zd::suite
