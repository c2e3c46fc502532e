// Bridging a click: the sound on either side carried across it, and the ringing a filter
// after the click added taken out with it. Held against the same sound without the click.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/filters/BiquadSection.hpp"
#include "zuzo/measure/Noise.hpp"
#include "zuzo/sound/ClickBridge.hpp"

namespace zd::prep {
namespace {

constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;

// A sung vowel: 180 Hz and its harmonics up to 3 kHz, falling 6 dB an octave, near -20 dBFS.
std::vector<float> vowel(std::size_t n) {
  std::vector<float> x(n, 0.0f);
  for (int h = 1; 180.0 * h < 3000.0; ++h) {
    for (std::size_t i = 0; i < n; ++i) x[i] += static_cast<float>(0.05 / h * std::sin(2 * kPi * 180.0 * h * static_cast<double>(i) / kRate + h));
  }
  return x;
}

void addImpulse(std::vector<float>& x, std::size_t at, double peak) {
  for (int k = 0; k < 14; ++k) x[at + static_cast<std::size_t>(k)] += static_cast<float>(peak * 0.5 * (1.0 - std::cos(2.0 * kPi * (k + 0.5) / 14)));
}

// Worst difference over [from, to) in dB against `reference`'s peak over the same samples.
double worstDb(const std::vector<float>& x, const std::vector<float>& reference, std::size_t from, std::size_t to) {
  double worst = 0.0, peak = 1e-15;
  for (std::size_t i = from; i < to; ++i) {
    worst = std::max(worst, std::abs(static_cast<double>(x[i]) - reference[i]));
    peak = std::max(peak, std::abs(static_cast<double>(reference[i])));
  }
  return 20.0 * std::log10(worst / peak + 1e-15);
}

TEST(ClickBridge, CarriesAVowelAcrossTheClick) {
  const std::vector<float> clean = vowel(24000);
  std::vector<float> x = clean;
  addImpulse(x, 12000, 0.5);
  const std::vector<SampleSpan> spans{{11990, 12024}};
  // How much of the click is left at each amount: the bridge itself is within 30 dB of
  // the vowel it replaces; half the amount leaves half the click.
  bridgeSpans(x, kRate, spans, 1.0f);
  EXPECT_LT(worstDb(x, clean, 11990, 12024), -30.0);
  EXPECT_EQ(x[11000], clean[11000]);
  EXPECT_EQ(x[13000], clean[13000]);
  std::vector<float> half = clean;
  addImpulse(half, 12000, 0.5);
  bridgeSpans(half, kRate, spans, 0.5f);
  EXPECT_NEAR(half[12007] - clean[12007], 0.25, 0.02);
}

TEST(ClickBridge, TheRumbleCutsRingingAfterAClickGoesWithIt) {
  // Room noise and a click, then the 45 Hz rumble cut: the click leaves a slow swing of
  // about -35 dBFS for some 20 ms, which a bridge of the click alone keeps.
  std::vector<float> clean(48000);
  unsigned seed = 3;
  for (float& v : clean) {
    seed = seed * 1664525u + 1013904223u;
    v = 0.001f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
  }
  std::vector<float> clicked = clean;
  addImpulse(clicked, 24000, 0.5);
  const BiquadCoeffs rumble = rumbleCut(kRate);
  for (std::vector<float>* x : {&clean, &clicked}) {
    BiquadSection cut{rumble};
    cut.run(x->data(), x->size());
  }
  const std::vector<SampleSpan> spans{{23974, 24039}};
  std::vector<float> alone = clicked;
  bridgeSpans(alone, kRate, spans, 1.0f);
  std::vector<float> withRinging = clicked;
  bridgeSpans(withRinging, kRate, spans, 1.0f, &rumble);
  // Against the noise's own peak over the 20 ms after the span.
  EXPECT_GT(worstDb(alone, clean, 24039, 25000), 10.0);
  EXPECT_LT(worstDb(withRinging, clean, 24039, 25000), 0.0);
  EXPECT_LT(worstDb(withRinging, clean, 23974, 24039), 6.0);
}

}  // namespace
}  // namespace zd::prep
