/*
 * Pulls down bands that stand out against the voice itself rather than against a fixed level.
 * prepare derives the coefficients and zeroes the state, setBands then stores the rules and
 * designs the band filters, and process does the listening and cutting; setBands has to follow
 * prepare, which marks the band filters as outdated. In process the mono mix of the uncut input
 * gives each band a smoothed reduction in dB, and the band filters then subtract that much of
 * their output in series. detect runs the same detector steps but leaves reductions and audio
 * alone.
 */
#include "chain/dynamics/BandBank.hpp"

#include <algorithm>
#include <cmath>

#include "dsp/dynamics/EnvelopeFollower.hpp"
#include "dsp/FastMath.hpp"

namespace zd::chain {
namespace {

constexpr float kReductionFloor = 0.00001f;  // a released reduction snaps to 0 below this
constexpr float kIdleReduction = 0.0001f;    // at or below this an idle bank stops touching the audio

// Per-sample exponential factor for a time constant in ms: 4 ms at 48000 Hz gives exp(-1/192),
// about 0.9948. The floor of 0.01 ms keeps the divisor above zero when the time is 0.
float followerFactor(double rate, float ms) {
  return std::exp(static_cast<float>(-1.0 / (0.001 * rate * std::max(0.01, static_cast<double>(ms)))));
}

// The share of the remaining distance covered per sample: 1.5 ms at 48000 Hz gives 1 - exp(-1/72),
// about 0.0138. A time of 0 or less yields 1, which jumps to the goal at once.
float reductionCoef(double rate, float ms) {
  return ms <= 0.0f ? 1.0f : static_cast<float>(1.0 - std::exp(-1.0 / (0.001 * rate * ms)));
}

BiquadCoeffs section(unsigned type, double rate, double hz, double q) {
  BiquadCoeffs c;
  designCookbookBiquad(c, type, rate, hz, q, 0.0);
  return c;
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
  // Time constants of 0.3 ms up and 12 ms down, written as 1000 / ms.
  sibilanceRise = std::exp(static_cast<float>(-3333.3333 / rate));
  sibilanceFall = std::exp(static_cast<float>(-83.333336 / rate));
  keyHighPass.c = section(BiquadType::highPass, rate, 150.0, 0.7071);
  // The 0.4 fs cap keeps the corner below Nyquist at low rates; it takes over under 6250 Hz here
  // and under 10500 Hz for the 4200 Hz corner.
  keyLowPass.c = section(BiquadType::lowPass, rate, std::min(0.4 * rate, 2500.0), 0.7071);
  sibilanceHighPass.c = section(BiquadType::highPass, rate, std::min(0.4 * rate, 4200.0), 0.7071);
  sibilanceLowPass.c = section(BiquadType::lowPass, rate, std::min(0.4995 * rate, 2500.0), 0.7071);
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
    // Has to be taken before b is overwritten, since b still holds the previous call's values
    // here.
    const bool moved = std::fabs(v[0] - b.frequency) > 0.01f || std::fabs(v[1] - b.q) > 0.0001f;
    b = BankBand{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
    // Scales the freshly copied range, so repeated calls do not compound the scale.
    b.rangeA = std::max(0.0f, b.rangeA * rangeScaleA);
    b.rangeB = std::max(0.0f, b.rangeB * rangeScaleB);
    b.thresholdB = b.thresholdB + thresholdOffsetB;
    if (moved || !designed[j]) {
      const double f = std::min(0.45 * sampleRate, std::max(20.0, static_cast<double>(b.frequency)));
      const double q = std::max(0.3, static_cast<double>(b.q));
      bandFilters[j].c = section(BiquadType::bandPass, sampleRate, f, q);
      // The detector gets twice the Q of the cut, so it listens to a narrower region than the one
      // pulled down; a q of 2 gives 4, and the floor of 0.3 gives 0.6.
      detectors[j].c = section(BiquadType::bandPass, sampleRate, f, 2.0 * q);
      designed[j] = true;
    }
    // A band with both ranges at 0 cannot cut, so a bank made up of such bands may go idle in
    // process.
    anyActive = anyActive || b.rangeA > 0.0f || b.rangeB > 0.0f;
  }
}

namespace {

// The three parts of a detector step. Each band's state is its own, so process may run them
// band by band over a stretch of samples and keep the bits of the sample-by-sample step.

// The voice key: log2 of its envelope.
float keyLogStep(BandBank& bank, float x) noexcept {
  const float key = static_cast<float>(bank.keyLowPass.process(static_cast<float>(bank.keyHighPass.process(x))));
  bank.keyEnvelope = followEnvelope(bank.keyEnvelope, std::fabs(key), bank.keyRise, bank.keyFall);
  return fastLog2(bank.keyEnvelope + 1e-7f);
}

// One band: its level against the key in dB; its detector output in d.
float bandLevelStep(BandBank::Filter& detector, float& envelope, float rise, float fall, float keyLog,
                           float x, float& d) noexcept {
  d = static_cast<float>(detector.process(x));
  envelope = followEnvelope(envelope, std::fabs(d), rise, fall);
  // Both logs carry a floor, so with envelopes at 0 the level is about 20 * log10(1e-8 / 1e-7) =
  // -20 dB instead of undefined.
  return kLog2ToDb * (fastLog2(envelope + 1e-8f) - keyLog);
}

// 1 + (dB of the high envelope over the low one) / 9, held to 0..1.
float sibilanceWeightStep(BandBank& bank, float x) noexcept {
  const float h = static_cast<float>(bank.sibilanceHighPass.process(x));
  const float l = static_cast<float>(bank.sibilanceLowPass.process(x));
  bank.highEnvelope = followEnvelope(bank.highEnvelope, std::fabs(h), bank.sibilanceRise, bank.sibilanceFall);
  bank.lowEnvelope = followEnvelope(bank.lowEnvelope, std::fabs(l), bank.sibilanceRise, bank.sibilanceFall);
  // A high envelope 4.5 dB under the low one gives 0.5, 9 dB or more under gives 0, and equal or
  // louder gives 1. In silence the equal floors cancel and the weight is 1.
  return std::clamp(1.0f + 0.66895556f * (fastLog2(bank.highEnvelope + 1e-8f) - fastLog2(bank.lowEnvelope + 1e-8f)),
                    0.0f, 1.0f);
}

}  // namespace

// Steps the same filters and envelopes as process, so running both on one instance for the same
// samples would advance them twice.
void BandBank::detect(float* levels, float& weight, float* detectorOut, float x) noexcept {
  const float keyLog = keyLogStep(*this, x);
  for (int32_t j = 0; j < count; ++j) {
    float d;
    levels[j] = bandLevelStep(detectors[j], bandEnvelopes[j], bandRise, bandFall, keyLog, x, d);
    if (detectorOut) detectorOut[j] = d;
  }
  weight = timing.mode == 1 ? sibilanceWeightStep(*this, x) : 0.0f;
}

void BandBank::process(AudioBlock block, int32_t frames) noexcept {
  if (frames <= 0) return;
  // With no range set, the bank runs on only until earlier reductions have released, so switching
  // the bands off fades the cut out instead of stopping it abruptly. The count test also keeps the
  // division at the end from dividing by 0.
  if (!anyActive) {
    bool releasing = false;
    for (int32_t j = 0; j < count; ++j) releasing = releasing || reductions[j] > kIdleReduction;
    if (count < 1 || !releasing) {
      meanReduction = 0.0f;
      return;
    }
  }
  const int32_t used = std::min(channels, 2);
  float* x0 = block.channels[0];
  float* x1 = used >= 2 ? block.channels[1] : nullptr;
  const float knee = timing.knee;
  const bool sibilance = timing.mode == 1;
  // A stretch of samples at a time: first every detector step (on the bank's input), giving
  // each band's cut depth per sample, then the bands in series over the stretch.
  constexpr int32_t kStretch = 64;
  float mono[kStretch], keyLog[kStretch], weight[kStretch];
  float depth[kMaxBands][kStretch];
  double sum = 0.0;
  float meter = reductionMeter;
  for (int32_t start = 0; start < frames; start += kStretch) {
    const int32_t n = std::min(kStretch, frames - start);
    for (int32_t i = 0; i < n; ++i) {
      const float m = x1 ? (x0[start + i] + x1[start + i]) * 0.5f : x0[start + i];
      mono[i] = m;
      keyLog[i] = keyLogStep(*this, m);
      weight[i] = sibilance ? sibilanceWeightStep(*this, m) : 0.0f;
    }
    for (int32_t j = 0; j < count; ++j) {
      const BankBand b = bands[j];
      Filter detector = detectors[j];
      float envelope = bandEnvelopes[j];
      float r = reductions[j];
      for (int32_t i = 0; i < n; ++i) {
        float d;
        const float level = bandLevelStep(detector, envelope, bandRise, bandFall, keyLog[i], mono[i], d);
        const float w = weight[i];
        float a = 0.0f;
        float s = 0.0f;
        if (anyActive) {
          // A rule set with no weight is skipped, since the blend below would drop its result
          // anyway.
          if (w < 1.0f && b.rangeA > 0.0f) a = std::min(b.rangeA, bankKneeCut(level - b.thresholdA, knee, b.slopeA));
          if (w > 0.0f && b.rangeB > 0.0f) s = std::min(b.rangeB, bankKneeCut(level - b.thresholdB, knee, b.slopeB));
        }
        // Blends in dB: a = 4, s = 2 and w = 0.5 ask for 3 dB.
        const float wanted = a + (s - a) * w;
        // Attack applies while the wanted cut is deeper than the present one, release otherwise.
        // From 2 toward 6 dB with a coefficient of 0.0138, r becomes about 2.055.
        r += (wanted - r) * selectFloat(wanted > r, reductionAttack, reductionRelease);
        if (r < kReductionFloor) r = 0.0f;
        // The share of the band filter's output to take away: a reduction of about 6.02 dB gives 1
        // - 0.5 = 0.5.
        depth[j][i] = r == 0.0f ? 0.0f : 1.0f - fastPow2(-kDbToLog2 * r);  // the power of 0 is exactly 1
        meter = std::max(meter, r);
        sum += r;
      }
      detectors[j] = detector;
      bandEnvelopes[j] = envelope;
      reductions[j] = r;
    }
    // Each band filters what the band before it left. The samples may be overwritten now because
    // mono was copied first, so the cuts do not feed back into detection.
    for (int32_t j = 0; j < count; ++j) {
      const BiquadCoeffs c = bandFilters[j].c;
      const float* dj = depth[j];
      double z1a = bandFilters[j].z1[0], z2a = bandFilters[j].z2[0];
      float* a = x0 + start;
      if (x1) {
        double z1b = bandFilters[j].z1[1], z2b = bandFilters[j].z2[1];
        float* b = x1 + start;
        for (int32_t i = 0; i < n; ++i) {
          // The recursion runs even where the depth is 0, so the memories already follow the
          // signal when a cut begins.
          const double ina = a[i], inb = b[i];
          const double ya = c.b0 * ina + z1a;
          const double yb = c.b0 * inb + z1b;
          z1a = c.b1 * ina - c.a1 * ya + z2a;
          z1b = c.b1 * inb - c.a1 * yb + z2b;
          z2a = c.b2 * ina - c.a2 * ya;
          z2b = c.b2 * inb - c.a2 * yb;
          a[i] = a[i] - static_cast<float>(ya) * dj[i];
          b[i] = b[i] - static_cast<float>(yb) * dj[i];
        }
        bandFilters[j].z1[1] = z1b;
        bandFilters[j].z2[1] = z2b;
      } else {
        for (int32_t i = 0; i < n; ++i) {
          const double ina = a[i];
          const double ya = c.b0 * ina + z1a;
          z1a = c.b1 * ina - c.a1 * ya + z2a;
          z2a = c.b2 * ina - c.a2 * ya;
          a[i] = a[i] - static_cast<float>(ya) * dj[i];
        }
      }
      bandFilters[j].z1[0] = z1a;
      bandFilters[j].z2[0] = z2a;
    }
  }
  reductionMeter = meter;
  // Two bands, one steady at 3 dB and one at 0, give 1.5.
  meanReduction = static_cast<float>(sum / (static_cast<double>(count) * frames));
}

}  // namespace zd::chain
