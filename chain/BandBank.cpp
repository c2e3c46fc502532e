/*
 * Cuts up to kMaxBands resonant bands of a mono or stereo signal, each by how far it stands out
 * from a broader key band. prepare must run before setBands, which designs filters at the stored
 * rate and scales the ranges. For each frame, process passes a mono mix to detect for band levels
 * and a blend weight, smooths each band's reduction, then subtracts a share of that band from the
 * audio in place. Filter states, envelopes and reductions carry over between blocks until clear.
 */
#include "chain/BandBank.hpp"

#include <algorithm>
#include <cmath>

#include "dsp/FastMath.hpp"

namespace zd::chain {
namespace {

constexpr float kReductionFloor = 0.00001f;  // a released reduction snaps to 0 below this
constexpr float kIdleReduction = 0.0001f;    // at or below this an idle bank stops touching the audio

// Share of the old envelope kept per sample: 10 ms at 48 kHz gives exp(-1/480), about 0.998. The
// 0.01 ms floor avoids dividing by zero.
float followerFactor(double rate, float ms) {
  return std::exp(static_cast<float>(-1.0 / (0.001 * rate * std::max(0.01, static_cast<double>(ms)))));
}

// The opposite convention to followerFactor: the share of the gap closed per sample, so 0 ms gives
// 1 and jumps at once.
float reductionCoef(double rate, float ms) {
  return ms <= 0.0f ? 1.0f : static_cast<float>(1.0 - std::exp(-1.0 / (0.001 * rate * ms)));
}

BiquadCoeffs section(unsigned type, double rate, double hz, double q) {
  BiquadCoeffs c;
  designCookbookBiquad(c, type, rate, hz, q, 0.0);
  return c;
}

// The factor weights the old envelope: from 0 towards 1 with rise 0.9, one step reaches 0.1.
float follow(float envelope, float v, float rise, float fall) noexcept {
  return v + (envelope - v) * (envelope < v ? rise : fall);
}

// The cut a band asks for standing v dB over its threshold, with a knee of width kneeDb.
float kneeCut(float v, float kneeDb, float slope) noexcept {
  // The curve meets both neighbours: with knee 6 and slope 0.5 it gives 0 at -3, 0.375 at 0 and
  // 1.5 at 3. A zero knee never reaches the division.
  const float half = kneeDb * 0.5f;
  if (v <= -half) return 0.0f;
  if (v < half) return (v + half) * (v + half) * slope / (2.0f * kneeDb);
  return v * slope;
}

}  // namespace

void BandBank::prepare(int32_t channelCount, const BankTiming& table, double rate) noexcept {
  sampleRate = rate;
  channels = channelCount;
  timing = table;
  bandRise = followerFactor(rate, table.bandRise);
  bandFall = followerFactor(rate, table.bandFall);
  keyRise = followerFactor(rate, table.keyRise);
  keyFall = followerFactor(rate, table.keyFall);
  reductionAttack = reductionCoef(rate, table.attack);
  reductionRelease = reductionCoef(rate, table.release);
  sibilanceRise = std::exp(static_cast<float>(-3333.3333 / rate));
  sibilanceFall = std::exp(static_cast<float>(-83.333336 / rate));
  keyHighPass.c = section(BiquadType::highPass, rate, 150.0, 0.7071);
  keyLowPass.c = section(BiquadType::lowPass, rate, std::min(0.4 * rate, 2500.0), 0.7071);
  sibilanceHighPass.c = section(BiquadType::highPass, rate, std::min(0.4 * rate, 4200.0), 0.7071);
  sibilanceLowPass.c = section(BiquadType::lowPass, rate, std::min(0.4995 * rate, 2500.0), 0.7071);
  // Band filters depend on the rate, so the next setBands must redesign them even if no band
  // moved.
  for (bool& d : designed) d = false;
  clear();
}

void BandBank::clear() noexcept {
  for (Filter* f : {&keyHighPass, &keyLowPass, &sibilanceHighPass, &sibilanceLowPass}) f->z1 = f->z2 = 0.0;
  for (int32_t j = 0; j < kMaxBands; ++j) {
    detectors[j].z1 = detectors[j].z2 = 0.0;
    bandFilters[j].z1[0] = bandFilters[j].z1[1] = 0.0;
    bandFilters[j].z2[0] = bandFilters[j].z2[1] = 0.0;
    bandEnvelopes[j] = 0.0f;
    reductions[j] = 0.0f;
  }
  keyEnvelope = highEnvelope = lowEnvelope = 0.0f;
  reductionMeter = 0.0f;
  meanReduction = 0.0f;
}

void BandBank::setBands(const float* bandValues, int32_t bandCount, float rangeScaleA, float rangeScaleB,
                        float thresholdOffsetB) noexcept {
  count = std::clamp(bandCount, 0, kMaxBands);
  if (count <= 0) {
    anyActive = false;
    return;
  }
  anyActive = false;
  for (int32_t j = 0; j < count; ++j) {
    const float* v = bandValues + j * kBandFields;
    BankBand& b = bands[j];
    // Compared before b is overwritten; an unmoved band keeps its coefficients.
    const bool moved = std::fabs(v[0] - b.frequency) > 0.01f || std::fabs(v[1] - b.q) > 0.0001f;
    b = BankBand{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
    b.rangeA = std::max(0.0f, b.rangeA * rangeScaleA);
    b.rangeB = std::max(0.0f, b.rangeB * rangeScaleB);
    b.thresholdB = b.thresholdB + thresholdOffsetB;
    if (moved || !designed[j]) {
      const double f = std::min(0.45 * sampleRate, std::max(20.0, static_cast<double>(b.frequency)));
      const double q = std::max(0.3, static_cast<double>(b.q));
      bandFilters[j].c = section(BiquadType::bandPass, sampleRate, f, q);
      // Twice the Q makes the detector narrower than the band being cut.
      detectors[j].c = section(BiquadType::bandPass, sampleRate, f, 2.0 * q);
      designed[j] = true;
    }
    anyActive = anyActive || b.rangeA > 0.0f || b.rangeB > 0.0f;
  }
}

void BandBank::detect(float* levels, float& weight, float* detectorOut, float x) noexcept {
  const float key = static_cast<float>(keyLowPass.process(static_cast<float>(keyHighPass.process(x))));
  keyEnvelope = follow(keyEnvelope, std::fabs(key), keyRise, keyFall);
  // Levels are taken relative to the key, so a change in overall loudness largely cancels out. In
  // silence the larger offset here leaves them near -20 dB.
  const float keyLog = fastLog2(keyEnvelope + 1e-7f);
  for (int32_t j = 0; j < count; ++j) {
    const float d = static_cast<float>(detectors[j].process(x));
    if (detectorOut) detectorOut[j] = d;
    bandEnvelopes[j] = follow(bandEnvelopes[j], std::fabs(d), bandRise, bandFall);
    levels[j] = kLog2ToDb * (fastLog2(bandEnvelopes[j] + 1e-8f) - keyLog);
  }
  // Only mode 1 blends towards the B settings: highs level with the lows give weight 1, 4.5 dB
  // below 0.5, and 9 dB or more below 0.
  if (timing.mode == 1) {
    const float h = static_cast<float>(sibilanceHighPass.process(x));
    const float l = static_cast<float>(sibilanceLowPass.process(x));
    highEnvelope = follow(highEnvelope, std::fabs(h), sibilanceRise, sibilanceFall);
    lowEnvelope = follow(lowEnvelope, std::fabs(l), sibilanceRise, sibilanceFall);
    // 1 + (dB of high over low) / 9
    weight = std::clamp(1.0f + 0.66895556f * (fastLog2(highEnvelope + 1e-8f) - fastLog2(lowEnvelope + 1e-8f)),
                        0.0f, 1.0f);
  } else {
    weight = 0.0f;
  }
}

void BandBank::process(AudioBlock block, int32_t frames) noexcept {
  if (frames <= 0) return;
  if (!anyActive) {
    // With no active band the loop still runs until earlier cuts have released, which avoids a
    // jump in the audio.
    bool releasing = false;
    for (int32_t j = 0; j < count; ++j) releasing = releasing || reductions[j] > kIdleReduction;
    if (count < 1 || !releasing) {
      meanReduction = 0.0f;
      return;
    }
  }
  const int32_t used = std::min(channels, 2);
  float* x[2] = {block.channels[0], used >= 2 ? block.channels[1] : nullptr};
  const float knee = timing.knee;
  float levels[kMaxBands];
  double sum = 0.0;
  for (int32_t i = 0; i < frames; ++i) {
    // One detection drives both channels, so they get equal cuts.
    const float m = x[1] ? (x[0][i] + x[1][i]) * 0.5f : x[0][i];
    float weight = 0.0f;
    detect(levels, weight, nullptr, m);
    for (int32_t j = 0; j < count; ++j) {
      const BankBand& b = bands[j];
      float a = 0.0f;
      float s = 0.0f;
      if (anyActive) {
        if (weight < 1.0f && b.rangeA > 0.0f) a = std::min(b.rangeA, kneeCut(levels[j] - b.thresholdA, knee, b.slopeA));
        if (weight > 0.0f && b.rangeB > 0.0f) s = std::min(b.rangeB, kneeCut(levels[j] - b.thresholdB, knee, b.slopeB));
      }
      const float wanted = a + (s - a) * weight;
      float& r = reductions[j];
      r += (wanted - r) * (wanted > r ? reductionAttack : reductionRelease);
      // The exponential release would otherwise only approach zero.
      if (r < kReductionFloor) r = 0.0f;
      // A 6 dB reduction gives a depth of about 0.5, so half the filtered band is subtracted.
      const float depth = 1.0f - fastPow2(-kDbToLog2 * r);
      StereoFilter& f = bandFilters[j];
      for (int32_t ch = 0; ch < used; ++ch) {
        // Bands run in series: this reads audio already cut by earlier bands, while the levels
        // came from the uncut mix.
        const double in = x[ch][i];
        const double y = f.c.b0 * in + f.z1[ch];
        f.z1[ch] = f.c.b1 * in - f.c.a1 * y + f.z2[ch];
        f.z2[ch] = f.c.b2 * in - f.c.a2 * y;
        x[ch][i] = x[ch][i] - static_cast<float>(y) * depth;
      }
      // Holds the highest reduction across blocks until something resets it.
      reductionMeter = std::max(reductionMeter, r);
      sum += r;
    }
  }
  meanReduction = static_cast<float>(sum / (static_cast<double>(count) * frames));
}

}  // namespace zd::chain
