// The plosive guard in the chain, on speech with pops shaped as real ones are (a thump rising
// in 2 ms, most of its energy in its first 10 ms, its pitch falling from 75 to 40 Hz) and room
// rumble at -65 dBFS under the pauses. Each render is held against the same chain with the
// guard's range at 0, by FFT band energies: over the bursts the lows fall by most of the range
// and the band above the split is not raised; away from the bursts every third-octave band,
// rumble included, stays where it was. A row per range, with the detector setting a chain
// built from a style keeps (0) and the one the fit writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "EngineTesting.hpp"
#include "dsp/DenormalGuard.hpp"
#include "support/PoppedTake.hpp"
#include "support/SpeechBands.hpp"

namespace {

using namespace enginetest;
using zd::chain::Engine;
using zd::chain::Settings;
using zd::test::Band;
using zd::test::PoppedTake;
using zd::test::Stretch;
namespace idx = zd::chain::idx;

constexpr double kRate = PoppedTake::kRate;

struct GuardSetting {
  const char* name;
  float split, detector, threshold;
};

// As a chain built from a style keeps it (split from the voice's pitch, no detector of its
// own), and as the fit writes it for a low voice.
constexpr GuardSetting kStyle{"style", 130.0f, 0.0f, 0.0f};
constexpr GuardSetting kFitted{"fitted", 250.0f, 80.0f, 6.0f};

// The take through a chain that is on with its defaults but for the guard (and a rider that
// does not ride, so that only the guard tells the renders apart); the output moved back by the
// chain's latency, so it lines up with the take.
std::vector<float> throughChain(const std::vector<float>& take, const GuardSetting& g, float range) {
  zd::DenormalGuard denormals;
  Engine engine;
  engine.prepare(kRate);
  Settings s = onBlock();
  s[idx::kRiderRange] = 0.0f;
  s[idx::kPlosiveFrequency] = g.split;
  s[idx::kPlosiveDetectorFrequency] = g.detector;
  s[idx::kPlosiveThreshold] = g.threshold;
  s[idx::kPlosiveRange] = range;
  engine.applySettings(s, true);
  const int latency = totalLatency(engine);
  Stereo io(take.size() + static_cast<std::size_t>(latency));
  std::copy(take.begin(), take.end(), io.left.begin());
  std::copy(take.begin(), take.end(), io.right.begin());
  render(engine, io);
  EXPECT_EQ(totalLatency(engine), latency);
  return std::vector<float>(io.left.begin() + latency, io.left.end());
}

double medianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

class ChainPlosiveGuard : public testing::TestWithParam<int> {};

TEST_P(ChainPlosiveGuard, RealShapedPopsLoseTheirLowsAndNothingElseMoves) {
  ZD_REQUIRE_TOOL("espeak-ng");
  ZD_REQUIRE_TOOL("sox");
  const PoppedTake& t = zd::test::poppedTake();
  ASSERT_FALSE(t.empty());
  const GuardSetting& g = GetParam() == 0 ? kStyle : kFitted;
  const std::vector<float> untouched = throughChain(t.take, g, 0.0f);

  // The bursts; the rest, from 400 ms after a burst to 30 ms before the next, split into the
  // phrases and the pauses between them (where the rumble is all there is).
  std::vector<Stretch> bursts, phrases, pauses;
  for (std::size_t p = 0; p < t.popStarts.size(); ++p) {
    // 40 ms before to 50 ms after a pop starts: under the window's crown lie the pop's first
    // 20 ms, where most of its energy is.
    bursts.push_back({t.popStarts[p] - 1920, 4320});
    const std::size_t from = t.popStarts[p] + 19200;
    const std::size_t next = p + 1 < t.popStarts.size() ? t.popStarts[p + 1] - 1440 : t.take.size();
    if (from < t.phraseEnds[p]) phrases.push_back({from, t.phraseEnds[p] - from});
    const std::size_t pauseFrom = std::max(from, t.phraseEnds[p]);
    if (next > pauseFrom + 4800) pauses.push_back({pauseFrom, next - pauseFrom});
  }
  ASSERT_GE(pauses.size(), 8u);
  const std::vector<Band> burstBands = {{40.0, 120.0}, {150.0, 400.0}};
  const std::vector<Band> thirds = zd::test::thirdOctaveBands();

  for (float range : {6.0f, 12.0f, 18.0f}) {
    SCOPED_TRACE(::testing::Message() << g.name << " range " << range);
    const std::vector<float> out = throughChain(t.take, g, range);
    const std::vector<double> all = zd::test::bandChangesDb(untouched, out, bursts, burstBands, kRate);
    std::vector<double> each;
    for (const Stretch& b : bursts) each.push_back(zd::test::bandChangesDb(untouched, out, {b}, burstBands, kRate)[0]);
    std::printf("%s range %2.0f: 40-120 Hz over the bursts %+.1f dB (median burst %+.1f, least %+.1f), "
                "150-400 Hz %+.2f dB\n",
                g.name, range, all[0], medianOf(each), *std::max_element(each.begin(), each.end()), all[1]);
    for (const std::vector<Stretch>* away : {&phrases, &pauses}) {
      const char* where = away == &pauses ? "pauses" : "phrases";
      const std::vector<double> d = zd::test::bandChangesDb(untouched, out, *away, thirds, kRate);
      // A band 100 dB under the strongest holds only rounding (the pauses' voice is digital
      // silence and the rumble has nothing left above a few kHz): it is not heard.
      const std::vector<double> e = zd::test::bandEnergies(untouched, *away, thirds, kRate);
      const double strongest = *std::max_element(e.begin(), e.end());
      std::size_t worst = 0, worstLow = 0;  // of all the bands heard, and of those under 250 Hz
      for (std::size_t k = 0; k < thirds.size(); ++k) {
        if (e[k] < strongest * 1e-10) continue;
        if (std::fabs(d[k]) > std::fabs(d[worst])) worst = k;
        if (thirds[k].highHz < 250.0 && std::fabs(d[k]) > std::fabs(d[worstLow])) worstLow = k;
        EXPECT_NEAR(d[k], 0.0, 0.5) << where << ", band from " << thirds[k].lowHz << " Hz";
      }
      std::printf("  %s: at most %+.2f dB (the band from %.0f Hz), under 250 Hz %+.2f dB (from %.0f Hz)\n", where,
                  d[worst], thirds[worst].lowHz, d[worstLow], thirds[worstLow].lowHz);
    }
    // Two thirds of the range over all the bursts together, half of it on the median burst.
    EXPECT_LE(all[0], -range * 2.0 / 3.0);
    EXPECT_LE(medianOf(each), -range / 2.0);
    EXPECT_LE(all[1], 0.5);
  }
}

INSTANTIATE_TEST_SUITE_P(Detectors, ChainPlosiveGuard, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(info.param == 0 ? "AsAStyleKeepsIt" : "AsTheFitWritesIt");
                         });

}  // namespace
