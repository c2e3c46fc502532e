/*
 * Measures how the voice's body-to-mids balance wanders over a take and turns that into a target
 * and a reach for the tone hold. The take is filtered into two bands, their energy is summed per
 * analysis hop, and overlapping windows over the voiced hops give one ratio each. The long windows
 * supply the target and the reported unevenness, the short ones the reach. The settings are first
 * put to a neutral state, which stays if there is too little to measure.
 */
#include "fit/tone/ToneHoldFit.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "dsp/filters/Biquad.hpp"
#include "fit/measure/FitFilters.hpp"
#include "fit/FitSwitches.hpp"

namespace zd::fit {
namespace {

namespace idx = chain::idx;

// Q 0.7071 as a factor on sin w0.
constexpr double kButterworthFactor = 0.7071135624381276;
constexpr std::size_t kMinWindows = 4;
constexpr float kNoSpread = -99.0f;
constexpr float kReachMax = 4.0f;
constexpr float kOverrideMax = 6.0f;

// High-pass then low-pass, each output rounded to float.
struct BandFilter {
  BiquadCoeffs high;
  BiquadCoeffs low;
  // The first two values belong to the high-pass and the last two to the low-pass. They carry over
  // from sample to sample, so one filter has to be fed the whole take in order.
  double z[4] = {0.0, 0.0, 0.0, 0.0};

  float step(float in) noexcept {
    const double x = in;
    const double y1 = high.b0 * x + z[0];
    z[0] = high.b1 * x - high.a1 * y1 + z[1];
    z[1] = high.b2 * x - high.a2 * y1;
    const double x2 = static_cast<float>(y1);
    const double y2 = low.b0 * x2 + z[2];
    z[2] = low.b1 * x2 - low.a1 * y2 + z[3];
    z[3] = low.b2 * x2 - low.a2 * y2;
    return static_cast<float>(y2);
  }
};

BandFilter bandFilter(double rate, double lowHz, double highHz) {
  return {alphaSection(BiquadType::highPass, rate, lowHz, kButterworthFactor),
          alphaSection(BiquadType::lowPass, rate, highHz, kButterworthFactor)};
}

// Divides by n - 1, so it needs at least two values; the caller checks for four first.
float sampleDeviation(const std::vector<float>& values) {
  double mean = 0.0;
  for (float v : values) mean += v;
  mean /= static_cast<double>(values.size());
  double sum = 0.0;
  for (float v : values) sum += (v - mean) * (v - mean);
  return static_cast<float>(std::sqrt(sum / static_cast<double>(values.size() - 1)));
}

}  // namespace

// Only a partial sort is done, enough to put the middle element in place: 1, 2, 3, 4 gives 3.
float upperMedian(std::vector<float>& values) noexcept {
  if (values.empty()) return 0.0f;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// A deviation up to 2.2 dB gives no reach, 3 dB gives 1.2 dB, and from about 4.9 dB on the cap of
// 4 dB holds.
float holdReach(float shortDeviation) noexcept {
  return std::clamp(1.5f * shortDeviation - 3.3000002f, 0.0f, kReachMax);
}

BandRatioSpread bandRatioWindows(const BandRatioContext& context, double windowSeconds) {
  BandRatioSpread out;
  if (context.hop <= 0 || context.take == nullptr || context.body == nullptr || context.mids == nullptr) return out;
  const auto hop = static_cast<std::size_t>(context.hop);
  std::size_t length = static_cast<std::size_t>(std::floor(windowSeconds * context.sampleRate)) / hop;
  // Two chunks is the shortest window, which keeps the stride below at 1 or more; a stride of 0
  // would never end the loop. At 48 kHz and a hop of 2048, 2.5 s gives 58 chunks stepped by 29.
  if (length < 3) length = 2;
  const std::size_t stride = length / 2;
  // The voiced minimum is 0.4 s whatever the window length: 9 chunks at 48 kHz and a hop of 2048.
  const std::size_t minVoiced = std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(0.4 * context.sampleRate)) / hop);
  const std::vector<std::uint8_t>& classes = context.take->frameClasses;
  const std::size_t chunks = std::min({context.chunks, classes.size(), context.body->size(), context.mids->size()});

  std::vector<float> values;
  for (std::size_t s = 0; s + length <= chunks; s += stride) {
    std::size_t voiced = 0;
    double body = 0.0;
    double mids = 0.0;
    for (std::size_t c = s; c < s + length; ++c) {
      if (classes[c] != analysis::classByte(analysis::FrameClass::Voiced)) continue;
      ++voiced;
      body += (*context.body)[c];
      mids += (*context.mids)[c];
    }
    if (voiced >= minVoiced && mids > 0.0) {
      // The energies are sums of squares, hence 10 log10. The tiny constant keeps the logarithm
      // finite when the body band is silent.
      values.push_back(static_cast<float>(10.0 * std::log10((body + 1e-20) / (mids + 1e-20))));
    }
  }
  out.windows = values.size();
  if (values.size() < kMinWindows) return out;
  out.deviation = sampleDeviation(values);
  out.median = upperMedian(values);
  return out;
}

void fitToneHold(const analysis::TakeAnalysis& take, const std::vector<float>& working, chain::Settings& settings,
                 double sampleRate) {
  // Every early return below leaves these values: no reach, and -99 for an unevenness that was not
  // measured. The gate is copied from the rider, so the rider's gate must be in the block before
  // this call.
  settings[idx::kToneHoldTarget] = 0.0f;
  settings[idx::kToneHoldRange] = 0.0f;
  settings[idx::kToneHoldGate] = settings[idx::kRiderGate];
  settings[idx::kToneHoldUnevenness] = kNoSpread;
  if (take.hop <= 0 || take.frameClasses.empty() || static_cast<double>(working.size()) < 3.0 * sampleRate) return;

  const auto hop = static_cast<std::size_t>(take.hop);
  const std::size_t chunks = std::min(working.size() / hop, take.frameClasses.size());
  std::vector<double> body(chunks, 0.0);
  std::vector<double> mids(chunks, 0.0);
  BandFilter bodyBand = bandFilter(sampleRate, 100.0, 400.0);
  BandFilter midsBand = bandFilter(sampleRate, 500.0, 2000.0);
  for (std::size_t c = 0; c < chunks; ++c) {
    double b = 0.0;
    double m = 0.0;
    for (std::size_t i = c * hop; i < (c + 1) * hop; ++i) {
      const float yb = bodyBand.step(working[i]);
      const float ym = midsBand.step(working[i]);
      b += static_cast<double>(yb) * yb;
      m += static_cast<double>(ym) * ym;
    }
    body[c] = b;
    mids[c] = m;
  }

  const BandRatioContext context{sampleRate, take.hop, chunks, &take, &body, &mids};
  const BandRatioSpread wide = bandRatioWindows(context, 2.5);
  const BandRatioSpread narrow = bandRatioWindows(context, 1.25);
  // Passing the 3 s check is not enough: at 48 kHz and a hop of 2048, four long windows need 145
  // chunks, about 6.2 s.
  if (wide.windows < kMinWindows || narrow.windows < kMinWindows) return;
  settings[idx::kToneHoldUnevenness] = wide.deviation;
  settings[idx::kToneHoldTarget] = wide.median;
  settings[idx::kToneHoldRange] = holdReach(narrow.deviation);
  // Read on every call, so that a session can try reaches without a rebuild.
  if (const char* text = std::getenv("ZD_HOLD_REACH")) {
    // The override may go past the fit's own 4 dB, up to 6. Text that is not a number reads as 0
    // and turns the reach off.
    settings[idx::kToneHoldRange] = std::clamp(std::strtof(text, nullptr), 0.0f, kOverrideMax);
  }

  if constexpr (kDebugSwitch) {
    std::fprintf(stderr,
                 "    tone hold: body vs mids %.1f dB median; uneven by %.2f dB over %zu windows of 2.5 s, %.2f over "
                 "%zu of 1.25 s -> reach +/-%.1f dB (gate %.1f)\n",
                 wide.median, wide.deviation, wide.windows, narrow.deviation, narrow.windows,
                 settings[idx::kToneHoldRange], settings[idx::kToneHoldGate]);
  }
}

}  // namespace zd::fit
