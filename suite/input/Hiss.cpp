/*
 * Lowers steady background noise band by band. Settings and the sample rate give each band a
 * threshold; analyse turns the smoothed band power of the mid signal into a gain per sample, and
 * process applies those gains to left and right. The gains array is the only link between the two,
 * so analyse has to run before process on the same frames. At intervals analyse also hands block
 * levels to the floor trackers, whose estimates set the thresholds of later samples in automatic
 * mode.
 */
#include "suite/input/Hiss.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <complex>

#include "dsp/FastMath.hpp"
#include "suite/common/BandLimits.hpp"

namespace zd::suite {

namespace {

constexpr float kThresholdOverFloorDb = 8.0f;
constexpr float kAttenuationPerDb = 2.0f;
// Doubles as the mark for "no threshold yet": an undecided tracker leaves the threshold here, and
// the strict comparison in analyse then keeps the band open.
constexpr float kLowestThresholdDb = -150.0f;
constexpr float kDepthOffDb = 0.01f;
constexpr int kShareBins = 2048;

// At a rate of 16 kHz the 9000 Hz split becomes 7200 Hz. At 8 kHz the top two splits both become
// 3600 Hz, so the band between them is silent.
double splitHz(int k, double rate) { return std::min(0.45 * rate, kHissSplitHz[k]); }

// Evaluates the section at w radians per sample, with the sign convention for a1 and a2 that split
// uses in its recursion.
std::complex<double> responseAt(const BiquadCoeffs& c, double w) {
  const std::complex<double> z1 = std::polar(1.0, -w);
  const std::complex<double> z2 = z1 * z1;
  return (c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2);
}

}  // namespace

// Each inner band is the difference of neighbouring low-passes, so the sum telescopes: lp[0] +
// (lp[1] - lp[0]) + ... + (x - last lp) leaves x. This holds whatever the coefficients are, and
// process relies on it.
void Hiss::SplitBank::split(double x, int channel, double bands[kHissBands]) noexcept {
  double lp[kHissSplits];
  for (int k = 0; k < kHissSplits; ++k) {
    double* z = s[channel][k];
    const double y = c[k].b0 * x + z[0];
    // Needs the old z[1], so it has to run before the next line overwrites it.
    z[0] = c[k].b1 * x - c[k].a1 * y + z[1];
    z[1] = c[k].b2 * x - c[k].a2 * y;
    lp[k] = y;
  }
  bands[0] = lp[0];
  for (int k = 1; k < kHissSplits; ++k) bands[k] = lp[k] - lp[k - 1];
  bands[kHissBands - 1] = x - lp[kHissSplits - 1];
}

void Hiss::SplitBank::clear() noexcept {
  for (auto& channel : s) {
    for (auto& st : channel) st[0] = st[1] = 0.0;
  }
}

// A tracker is built with the voice rule, so the hiss rule has to be set here.
Hiss::Hiss() noexcept {
  for (NoiseFloorTracker& t : bandTrackers) t.restart(kHissFloorRule);
}

// Averages the power response of each band over frequencies from 0 to half the rate. A band
// passing an eighth of white noise power would get about -9 dB. The bins sit at midpoints, which
// avoids both ends of the range.
void Hiss::noiseShares(double rate, float out[kHissBands]) noexcept {
  BiquadCoeffs lp[kHissSplits];
  for (int k = 0; k < kHissSplits; ++k) lp[k] = butterworthLowPass(splitHz(k, rate), rate);
  double mean[kHissBands] = {};
  for (int n = 0; n < kShareBins; ++n) {
    const double w = (n + 0.5) * 3.14159265358979323846 / kShareBins;
    std::complex<double> h[kHissSplits];
    for (int k = 0; k < kHissSplits; ++k) h[k] = responseAt(lp[k], w);
    mean[0] += std::norm(h[0]);
    // The complex responses are subtracted before the power is taken, as split subtracts signals.
    // Subtracting powers would ignore the phase between the low-passes.
    for (int k = 1; k < kHissSplits; ++k) mean[k] += std::norm(h[k] - h[k - 1]);
    mean[kHissBands - 1] += std::norm(1.0 - h[kHissSplits - 1]);
  }
  for (int b = 0; b < kHissBands; ++b) {
    // The lower limit of 1e-12 gives -120 dB for a band left empty by equal splits, where the
    // logarithm would otherwise be minus infinity.
    out[b] = static_cast<float>(10.0 * std::log10(std::max(1e-12, mean[b] / kShareBins)));
  }
}

void Hiss::prepare(double rate, int lookaheadSamples) {
  sampleRate = rate;
  lookaheadCapacity = std::max(0, lookaheadSamples);
  // The size has to be a power of two because analyse wraps its indices with ringMask. A lookahead
  // of 480 samples needs 748 places and gets 1024.
  uint32_t size = 16;
  while (size < static_cast<uint32_t>(lookaheadCapacity + kRingSpare)) size <<= 1;
  for (std::vector<float>& ring : gainRings) ring.assign(size, 0.0f);
  ringMask = size - 1;
  ringWrite = 0;
  fade.step = fadeStep(kFadeStep20ms, rate);
  for (int k = 0; k < kHissSplits; ++k) {
    analysisSplit.c[k] = processSplit.c[k] = butterworthLowPass(splitHz(k, rate), rate);
  }
  noiseShares(rate, bandNoiseShare);
  blockLength = std::max(32, static_cast<int32_t>(0.1 * rate));
  for (NoiseFloorTracker& t : bandTrackers) t.restart(kHissFloorRule);
  powerCoeff = static_cast<float>(1.0 - std::exp(-250.0 / rate));
  openCoeff = static_cast<float>(1.0 - std::exp(-666.67 / rate));
  // Uses sampleRate for the release coefficient, so the rate has to be stored before this call.
  applySettings(ParamBlock::defaults(), false);
  reset();
  // Unlike the gate's, the hiss floors start again with every prepare.
  for (NoiseFloorTracker& t : bandTrackers) t.forget();
}

void Hiss::applySettings(const ParamBlock& b, bool enabled) noexcept {
  fade.target = enabled ? 1.0f : 0.0f;
  autoFloor = b.on(idx::hissAuto);
  depth = b[idx::hissDepth];
  sensitivity = b[idx::hissSens];
  floorParam = b[idx::hissFloor];
  fromHz = b[idx::hissFrom];
  const float rel = b[idx::hissRel];
  // hiss_rel is a time constant in milliseconds; zero or less gives a coefficient of 1, which
  // reaches the target in one sample.
  releaseCoeff = rel <= 0.0f ? 1.0f : static_cast<float>(1.0 - std::exp(-1.0 / (rel * 0.001 * sampleRate)));
  const bool any = depth > kDepthOffDb;
  // A band runs when its upper edge lies above hiss_from. With 150 Hz the lowest band stays off
  // and the second, which ends at 350 Hz, is on. The top band has no upper edge, so only the depth
  // decides.
  for (int k = 0; k < kHissSplits; ++k) bandEnabled[k] = any && fromHz < kHissSplitHz[k];
  bandEnabled[kHissBands - 1] = any;
}

void Hiss::reset() noexcept {
  analysisSplit.clear();
  processSplit.clear();
  // The rings hold gain minus 1, so zero means unity gain during the first lookahead samples.
  for (std::vector<float>& ring : gainRings) std::fill(ring.begin(), ring.end(), 0.0f);
  ringWrite = 0;
  for (auto& band : gains) std::fill(std::begin(band), std::end(band), 1.0f);
  std::fill(std::begin(bandPower), std::end(bandPower), 0.0f);
  std::fill(std::begin(attenuation), std::end(attenuation), 0.0f);
  std::fill(std::begin(blockPowerSum), std::end(blockPowerSum), 0.0);
  blockCount = 0;
}

void Hiss::analyse(const float* left, const float* right, int frames) noexcept {
  // The rings are empty until prepare has run, and indexing them would then be out of bounds.
  if (!framesInContract(frames) || gainRings[0].empty()) return;
  for (int i = 0; i < frames; ++i) {
    const float x = (left[i] + right[i]) * 0.5f;
    double bands[kHissBands];
    analysisSplit.split(x, 0, bands);
    const uint32_t write = ringWrite;
    for (int k = 0; k < kHissBands; ++k) {
      const float b = static_cast<float>(bands[k]);
      bandPower[k] += (b * b - bandPower[k]) * powerCoeff;
      blockPowerSum[k] += bandPower[k];
      const float level = kLog2ToPowerDb * fastLog2(bandPower[k] + 1e-30f);

      const NoiseFloorTracker& tracker = bandTrackers[k];
      float t = kLowestThresholdDb;
      if (!autoFloor) {
        // The floor setting describes the noise over the whole spectrum, so the band's share
        // brings it down to this band. A setting of -70 dB, a share of -9 dB and no sensitivity
        // offset give -71 dB. The tracker below measures the band itself and needs no share.
        t = floorParam + kThresholdOverFloorDb + bandNoiseShare[k] + sensitivity;
      } else if (tracker.decided) {
        t = tracker.estimate + kThresholdOverFloorDb + sensitivity;
      }
      // Each dB below the threshold adds 2 dB of attenuation, up to the depth. With a threshold of
      // -60 dB and a depth of 12 dB, a level of -63 dB gives 6 dB, and -70 dB gives 12 instead of
      // 20.
      const float target =
          bandEnabled[k] && t > kLowestThresholdDb && t > level ? std::min(kAttenuationPerDb * (t - level), depth)
                                                                 : 0.0f;
      float& a = attenuation[k];
      // Growing attenuation follows hiss_rel, while shrinking attenuation uses the fast opening
      // coefficient so that onsets get through.
      a += (target - a) * (a <= target ? releaseCoeff : openCoeff);
      // The glide only approaches zero, so the last trace is cut off to reach a gain of exactly 1.
      if (a < 1e-4f && target <= 0.0f) a = 0.0f;
      // The factor is log2(10) / 20, which turns dB into a power of two: 12 dB gives a gain of
      // about 0.25.
      const float g = a > 0.0f ? fastPow2(-a * 0.166096404f) : 1.0f;

      std::vector<float>& ring = gainRings[k];
      ring[write] = g - 1.0f;
      // Read after the write above, so a lookahead of zero returns the gain just computed. The
      // unsigned subtraction may wrap below zero; the mask still finds the right place.
      gains[k][i] = ring[(write - static_cast<uint32_t>(lookaheadCapacity)) & ringMask] + 1.0f;
    }
    ringWrite = (write + 1) & ringMask;
    if (++blockCount >= blockLength) trackBands();
  }
}

void Hiss::trackBands() noexcept {
  for (int k = 0; k < kHissBands; ++k) {
    // blockCount is at least 32 here, since analyse calls this only when a block is full.
    const float level = static_cast<float>(10.0 * std::log10(std::max(1e-30, blockPowerSum[k] / blockCount)));
    blockPowerSum[k] = 0.0;
    bandTrackers[k].update(level, false, 0.0f);
  }
  blockCount = 0;
}

void Hiss::process(AudioBlock& block, int frames) noexcept {
  if (fade.fullyOff()) return;
  const OnOffFade::Ramp ramp = fade.advance(frames);
  for (int c = 0; c < 2; ++c) {
    float* x = block.channels[c];
    for (int i = 0; i < frames; ++i) {
      double bands[kHissBands];
      processSplit.split(x[i], c, bands);
      double change = 0.0;
      // Sums only what the gains change, so with every gain at 1 the sample comes out exactly as
      // it went in.
      for (int k = 0; k < kHissBands; ++k) change += bands[k] * (gains[k][i] - 1.0f);
      x[i] = static_cast<float>(x[i] + ramp.at(i) * change);
    }
  }
}

}  // namespace zd::suite
