// Plosive guard on speech: an espeak-ng take with low "p" thumps laid over it, measured by FFT
// band energies. At each range the bursts' lows fall, the band just above the split is not
// raised, and away from the bursts (word starts and ends included) the voice passes as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "FrontStagesTesting.hpp"
#include "chain/front/PlosiveGuard.hpp"
#include "dsp/DenormalGuard.hpp"
#include "support/SpeechBands.hpp"
#include "support/SpokenTake.hpp"

namespace {

using namespace fronttest;
using zd::chain::PlosiveGuard;
using zd::test::Band;
using zd::test::Stretch;

constexpr double kRate = 48000.0;
constexpr std::size_t kBurst = 1920;  // 40 ms

struct Fixture {
  std::vector<float> voice;              // the take with the bursts laid in
  std::vector<std::size_t> burstStarts;  // sample positions
};

// A pop: a few low partials under a fast rise and a 10 ms decay.
void addBurst(std::vector<float>& x, std::size_t at, float amplitude) {
  for (std::size_t i = 0; i < kBurst && at + i < x.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double envelope = (1.0 - std::exp(-t / 0.0015)) * std::exp(-t / 0.010);
    const double w = 2.0 * std::numbers::pi * t;
    const double v = std::sin(w * 55.0) + 0.7 * std::sin(w * 80.0 + 1.0) + 0.4 * std::sin(w * 105.0 + 2.0);
    x[at + i] += static_cast<float>(amplitude * envelope * v / 2.1);
  }
}

const Fixture& fixture() {
  static const Fixture f = [] {
    Fixture made;
    if (!zd::test::haveTool("espeak-ng") || !zd::test::haveTool("sox")) return made;
    const std::string take = zd::test::makeSpokenTake(zd::test::makeTempFolder("plosive-speech"), 6, 0.5, 0.0005);
    if (take.empty()) return made;
    made.voice = zd::test::readMono48k(take);
    // A pop opens a phrase: wherever the voice comes in after a pause, a burst starts 15 ms
    // before it, as loud as the voice's peaks. The word starts and ends inside the phrases
    // are left as spoken.
    for (std::size_t at : zd::test::phraseStarts(made.voice)) {
      if (at >= 720) made.burstStarts.push_back(at - 720);
    }
    for (std::size_t at : made.burstStarts) addBurst(made.voice, at, 0.5f);
    return made;
  }();
  return f;
}

std::vector<float> guarded(const std::vector<float>& in, float split, float threshold, float range) {
  zd::DenormalGuard denormals;
  PlosiveGuard g;
  g.prepare(2, kRate);
  g.update(split, 80.0f, threshold, range);
  std::vector<float> l = in, r = in;
  for (std::size_t s = 0; s < l.size(); s += 256) {
    g.process(block(l.data() + s, r.data() + s), static_cast<int>(std::min<std::size_t>(256, l.size() - s)), nullptr);
  }
  EXPECT_EQ(l, r);
  return l;
}

TEST(PlosiveGuard, OnSpeechCutsTheBurstsLowsAndLeavesTheVoiceAsItWas) {
  ZD_REQUIRE_TOOL("espeak-ng");
  ZD_REQUIRE_TOOL("sox");
  const Fixture& f = fixture();
  ASSERT_FALSE(f.voice.empty());
  ASSERT_GE(f.burstStarts.size(), 5u);
  std::vector<Stretch> bursts, between;
  std::size_t free = 0;
  for (std::size_t at : f.burstStarts) {
    bursts.push_back({at, kBurst});
    if (at > free + 4800) between.push_back({free, at - 480 - free});
    free = at + 19200;  // 400 ms: the reduction has released to nothing
  }
  between.push_back({free, f.voice.size() - free});
  const std::vector<Band> burstBands = {{40.0, 120.0}, {150.0, 400.0}};
  const std::vector<Band> thirds = zd::test::thirdOctaveBands();

  // Split and threshold as the fit writes them for a low voice (split 250..300 Hz, the
  // threshold at most 6 dB), and the prepared split of 150 Hz.
  const struct {
    float split, threshold, range;
    double lowDrop;  // at least, dB
  } rows[] = {{250.0f, 6.0f, 6.0f, 4.5}, {250.0f, 6.0f, 12.0f, 8.0}, {250.0f, 6.0f, 18.0f, 11.0},
              {300.0f, -6.0f, 12.0f, 8.0}, {150.0f, 6.0f, 12.0f, 8.0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << "split " << row.split << " threshold " << row.threshold << " range "
                                      << row.range);
    const std::vector<float> out = guarded(f.voice, row.split, row.threshold, row.range);
    for (const Stretch& b : bursts) {
      const std::vector<double> d = zd::test::bandChangesDb(f.voice, out, {b}, burstBands, kRate);
      EXPECT_LE(d[0], -row.lowDrop) << "burst at " << b.from;
      EXPECT_LE(d[1], 0.5) << "burst at " << b.from;
    }
    const std::vector<double> d = zd::test::bandChangesDb(f.voice, out, between, thirds, kRate);
    for (std::size_t k = 0; k < thirds.size(); ++k) {
      EXPECT_NEAR(d[k], 0.0, 0.5) << "between the bursts, band from " << thirds[k].lowHz << " Hz";
    }
  }
}

}  // namespace
