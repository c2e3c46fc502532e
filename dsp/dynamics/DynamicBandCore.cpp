#include "dsp/dynamics/DynamicBandCore.hpp"

#include <algorithm>
#include <cmath>

#include "dsp/dynamics/EnvelopeFollower.hpp"
#include "dsp/FastMath.hpp"

namespace zd {
namespace {

unsigned sectionType(int32_t type) noexcept {
  if (type == DynamicBandType::lowShelf) return BiquadType::lowShelf;
  if (type == DynamicBandType::highShelf) return BiquadType::highShelf;
  return BiquadType::bell;
}

// The dynamic cut asked for by a band standing x dB over its threshold: a 4:1 ratio with a
// 6 dB soft knee.
float kneeCut(float x) noexcept {
  if (x <= -3.0f) return 0.0f;
  if (x < 3.0f) return (x + 3.0f) * (x + 3.0f) / 16.0f;
  return 0.75f * x;
}

}  // namespace

DynamicBandCore::DynamicBandCore(int32_t bandCount, DynamicBandOptions opts) noexcept
    : bands(std::clamp(bandCount, 1, kMaxBands)), options(opts) {}

void DynamicBandCore::prepare(int32_t channelCount, double rate) noexcept {
  sampleRate = rate;
  channels = channelCount;
  glide = static_cast<float>(1.0 - std::exp(-800.0 / rate));
  envelopeAttack = std::exp(static_cast<float>(-500.0 / rate));
  envelopeRelease = std::exp(static_cast<float>(-20.0 / rate));
  reductionAttack = static_cast<float>(1.0 - std::exp(-166.66667 / rate));
  reductionRelease = static_cast<float>(1.0 - std::exp(-9.0909091 / rate));
  for (int k = 0; k < kMaxBands; ++k) {
    current[k] = DynamicBandParams{};
    target[k] = DynamicBandParams{};
    if (options.clearActiveOnPrepare) {
      active[k] = false;
      notchWasOn[k] = false;
    }
    if (options.clearGainInUseOnPrepare) gainInUse[k] = 0.0f;
  }
  clearRunning(options.clearDetectorsOnPrepare);
  clearMeters();
}

void DynamicBandCore::clear() noexcept {
  clearRunning(true);
  if (!options.clearKeepsReductionMeter) clearMeters();
}

void DynamicBandCore::clearRunning(bool detectors) noexcept {
  for (int k = 0; k < kMaxBands; ++k) {
    section[k].z1[0] = section[k].z1[1] = 0.0;
    section[k].z2[0] = section[k].z2[1] = 0.0;
    if (detectors) detector[k].z1 = detector[k].z2 = 0.0;
    bandEnvelope[k] = 0.0f;
    reduction[k] = 0.0f;
    reductionNow[k] = 0.0f;
  }
  widebandEnvelope = 0.0f;
  chunkPhase = 0;
}

void DynamicBandCore::clearMeters() noexcept {
  for (float& m : reductionMeter) m = 0.0f;
}

BiquadCoeffs DynamicBandCore::designSection(int32_t type, double rate, float frequency, float q,
                                            float gainDb) noexcept {
  if (type == DynamicBandType::notch) return designBiquad(BiquadType::bell, rate, frequency, std::max(2.0f, q), -30.0);
  return designBiquad(sectionType(type), rate, frequency, q, gainDb);
}

BiquadCoeffs DynamicBandCore::designDetector(const DynamicBandParams& band, double rate) noexcept {
  // The cookbook designer holds the frequency to 5 Hz .. 0.4995 fs itself.
  BiquadCoeffs c;
  const double f = band.frequency;
  if (band.type == DynamicBandType::highShelf) {
    designCookbookBiquad(c, BiquadType::highPass, rate, 0.8333333 * f, 0.7071, 0.0);
  } else if (band.type == DynamicBandType::lowShelf) {
    designCookbookBiquad(c, BiquadType::lowPass, rate, std::min(0.45 * rate, 1.2 * f), 0.7071, 0.0);
  } else {
    designCookbookBiquad(c, BiquadType::bandPass, rate, f, std::clamp(static_cast<double>(band.q), 0.7, 4.0), 0.0);
  }
  return c;
}

void DynamicBandCore::setBand(int32_t index, const DynamicBandRequest& request, bool force) noexcept {
  if (index < 0 || index >= bands) return;
  DynamicBandParams b;
  b.type = static_cast<int32_t>(request.type);
  b.frequency = request.frequency < 20.0f
                    ? 20.0f
                    : static_cast<float>(std::min(0.45 * sampleRate, static_cast<double>(request.frequency)));
  b.on = request.on > 0.5f;
  b.gain = b.on ? request.gain : 0.0f;
  b.q = std::clamp(request.q, 0.1f, 18.0f);
  b.range = (b.type == DynamicBandType::notch || !b.on) ? 0.0f : std::max(0.0f, request.range);
  b.threshold = request.threshold;

  DynamicBandParams& t = target[index];
  const bool changed =
      b.type != t.type || std::fabs(b.frequency - t.frequency) > 0.5f || std::fabs(b.q - t.q) > 0.01f;
  t = b;
  if (force || current[index].type != b.type) {
    current[index] = b;
    section[index].c = designSection(b.type, sampleRate, b.frequency, b.q, b.gain);
    gainInUse[index] = b.gain;
    setDetector(index);
  } else if (changed) {
    setDetector(index);
  }
}

void DynamicBandCore::setDetector(int32_t index) noexcept {
  if (index < 0 || index >= bands) return;
  detector[index].c = designDetector(target[index], sampleRate);
}

void DynamicBandCore::startChunk() noexcept {
  for (int k = 0; k < bands; ++k) {
    DynamicBandParams& c = current[k];
    const DynamicBandParams& t = target[k];
    bool moved = false;
    if (c.gain != t.gain) {
      moved = true;
      c.gain = std::fabs(t.gain - c.gain) < 0.01f ? t.gain : c.gain + (t.gain - c.gain) * glide;
    }
    if (c.frequency != t.frequency) {
      moved = true;
      const float ratio = t.frequency / c.frequency;
      c.frequency = std::fabs(ratio - 1.0f) < 0.002f ? t.frequency : c.frequency * std::pow(ratio, glide);
    }
    if (c.q != t.q) {
      moved = true;
      c.q = std::fabs(t.q - c.q) < 0.005f ? t.q : c.q + (t.q - c.q) * glide;
    }
    const float effective = c.gain - reduction[k];
    if (moved || std::fabs(effective - gainInUse[k]) > 0.03f) {
      section[k].c = designSection(c.type, sampleRate, c.frequency, c.q, effective);
      gainInUse[k] = effective;
    }
    reductionNow[k] = reduction[k];
    reductionMeter[k] = std::max(reductionMeter[k], reduction[k]);

    bool nowActive;
    if (c.type == DynamicBandType::notch) {
      nowActive = t.on || notchWasOn[k];
      notchWasOn[k] = t.on;
    } else {
      nowActive = std::fabs(effective) > 0.005f || std::fabs(t.gain) > 0.005f;
      notchWasOn[k] = false;
    }
    if (nowActive && !active[k]) {
      section[k].z1[0] = section[k].z1[1] = 0.0;
      section[k].z2[0] = section[k].z2[1] = 0.0;
    }
    active[k] = nowActive;
  }
}

void DynamicBandCore::detect(AudioBlock block, int32_t offset, int32_t count) noexcept {
  // The wideband follower over the part first, then each band over the part: the bands'
  // states are their own, so this keeps the bits of a sample-by-sample loop.
  const float* x0 = block.channels[0] + offset;
  const float* x1 = channels >= 2 ? block.channels[1] + offset : nullptr;
  float mono[kChunk];
  float wideLog[kChunk];
  float wide = widebandEnvelope;
  for (int32_t i = 0; i < count; ++i) {
    const float m = x1 ? (x0[i] + x1[i]) * 0.5f : x0[i];
    mono[i] = m;
    wide = followEnvelope(wide, std::fabs(m), envelopeAttack, envelopeRelease);
    wideLog[i] = fastLog2(wide + 1e-7f);
  }
  widebandEnvelope = wide;
  for (int k = 0; k < bands; ++k) {
    const float range = target[k].range;
    const float threshold = target[k].threshold;
    const bool cutting = range > 0.0f;
    float r = reduction[k];
    if (!cutting && !(r > 0.0f)) continue;
    const BiquadCoeffs c = detector[k].c;
    double z1 = detector[k].z1;
    double z2 = detector[k].z2;
    float envelope = bandEnvelope[k];
    for (int32_t i = 0; i < count; ++i) {
      if (!cutting && !(r > 0.0f)) break;  // released with no range: nothing more this part
      const double in = mono[i];
      const double y = c.b0 * in + z1;
      z1 = c.b1 * in - c.a1 * y + z2;
      z2 = c.b2 * in - c.a2 * y;
      envelope = followEnvelope(envelope, std::fabs(static_cast<float>(y)), envelopeAttack, envelopeRelease);
      float wanted = 0.0f;
      if (cutting) {
        const float over = kLog2ToDb * (fastLog2(envelope + 1e-7f) - wideLog[i]) - threshold;
        wanted = std::min(range, kneeCut(over));
      }
      r += (wanted - r) * selectFloat(wanted > r, reductionAttack, reductionRelease);
      if (r < 0.0001f && wanted <= 0.0f) r = 0.0f;
    }
    detector[k].z1 = z1;
    detector[k].z2 = z2;
    bandEnvelope[k] = envelope;
    reduction[k] = r;
  }
}

void DynamicBandCore::filter(AudioBlock block, int32_t offset, int32_t count) noexcept {
  float* a = block.channels[0] + offset;
  float* b = channels >= 2 ? block.channels[1] + offset : nullptr;
  for (int k = 0; k < bands; ++k) {
    if (!active[k]) continue;
    Section& s = section[k];
    const BiquadCoeffs c = s.c;
    double z1a = s.z1[0], z2a = s.z2[0];
    if (b) {
      double z1b = s.z1[1], z2b = s.z2[1];
      for (int32_t i = 0; i < count; ++i) {
        const double ina = a[i], inb = b[i];
        const double ya = c.b0 * ina + z1a;
        const double yb = c.b0 * inb + z1b;
        z1a = c.b1 * ina - c.a1 * ya + z2a;
        z1b = c.b1 * inb - c.a1 * yb + z2b;
        z2a = c.b2 * ina - c.a2 * ya;
        z2b = c.b2 * inb - c.a2 * yb;
        a[i] = static_cast<float>(ya);
        b[i] = static_cast<float>(yb);
      }
      s.z1[1] = z1b;
      s.z2[1] = z2b;
    } else {
      for (int32_t i = 0; i < count; ++i) {
        const double in = a[i];
        const double y = c.b0 * in + z1a;
        z1a = c.b1 * in - c.a1 * y + z2a;
        z2a = c.b2 * in - c.a2 * y;
        a[i] = static_cast<float>(y);
      }
    }
    s.z1[0] = z1a;
    s.z2[0] = z2a;
  }
}

void DynamicBandCore::process(AudioBlock block, int32_t frames) noexcept {
  int32_t done = 0;
  while (done < frames) {
    const int32_t part = std::min(frames - done, kChunk - chunkPhase);
    if (chunkPhase == 0) startChunk();
    bool detecting = false;
    for (int k = 0; k < bands; ++k) detecting = detecting || target[k].range > 0.0f || reduction[k] > 0.0f;
    if (detecting) detect(block, done, part);
    filter(block, done, part);
    chunkPhase = (chunkPhase + part) % kChunk;
    done += part;
  }
}

}  // namespace zd
