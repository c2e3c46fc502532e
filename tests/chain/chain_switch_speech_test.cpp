// Switching the chain on and off mid-stream with every stage working (the stages and settings of
// tests/fixtures/chain_all_on.txt, as chain-render and chain-live play them), with the rack as
// its insert and without it, on speech with pops and rumble: at a phrase and in a pause. The
// switched render is held against the chain-off and the chain-on renders in every 5 ms window
// from the switch on (no hole), and against the take by cross-correlation (the output's delay
// does not move: nothing is played twice or skipped); the latency is the same off and on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "EngineTesting.hpp"
#include "dsp/DenormalGuard.hpp"
#include "support/PoppedTake.hpp"
#include "support/SpeechBands.hpp"
#include "tools/chain/ChainSetup.hpp"

namespace {

using zd::chaintool::ChainSetup;
using zd::test::PoppedTake;
namespace idx = zd::chain::idx;

constexpr double kRate = PoppedTake::kRate;

// The all-on settings, with or without their module parameters (the rack).
ChainSetup allOn(bool withRack) {
  ChainSetup setup;
  std::ifstream in(std::string(ZD_FIXTURE_DIR) + "/chain_all_on.txt");
  std::string line, why;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    ChainSetup scratch = setup;
    EXPECT_TRUE(zd::chaintool::applyArgument(line, scratch, why)) << why;
    if (withRack || !scratch.rackSet) setup = scratch;
  }
  return setup;
}

struct Rendered {
  std::vector<float> left;
  int latencyBefore = 0, latencyAfter = 0;  // the chain's latency in effect before and after the switch
};

// The take through the chain as chain-render drives it; when switchAt is not 0 the chain goes
// from `fromOn` to the other state there, as the plug-in hands it a changed block.
Rendered render(const std::vector<float>& take, bool withRack, bool fromOn, std::size_t switchAt, bool sends = true) {
  zd::DenormalGuard denormals;
  ChainSetup setup = allOn(withRack);
  if (!sends) {
    for (int send : {idx::kPlateSend, idx::kEchoSend, idx::kAdtSend}) setup.settings[send] = -100.0f;
  }
  setup.settings[idx::kChainOn] = fromOn ? 1.0f : 0.0f;
  zd::chain::Engine engine;
  zd::suite::Rack rack;
  zd::chaintool::prepareChain(engine, withRack ? &rack : nullptr, setup, kRate);
  std::vector<float> l = take, r = take;
  zd::chain::Meters meters;
  Rendered out;
  for (std::size_t at = 0; at < l.size();) {
    if (switchAt > 0 && at == switchAt) {
      out.latencyBefore = zd::chaintool::latencyInEffect(engine);
      setup.settings[idx::kChainOn] = fromOn ? 0.0f : 1.0f;
      engine.applySettings(setup.settings, false);
    }
    std::size_t end = std::min(l.size(), at + zd::chaintool::kBlock);
    if (at < switchAt) end = std::min(end, switchAt);
    zd::chaintool::renderBlock(engine, l.data() + at, r.data() + at, static_cast<int>(end - at), meters);
    at = end;
  }
  out.latencyAfter = zd::chaintool::latencyInEffect(engine);
  if (switchAt == 0) out.latencyBefore = out.latencyAfter;
  out.left = std::move(l);
  return out;
}

double energyDb(const std::vector<float>& x, std::size_t from, std::size_t n) {
  double e = 0.0;
  for (std::size_t i = from; i < from + n && i < x.size(); ++i) e += static_cast<double>(x[i]) * x[i];
  return 10.0 * std::log10(e / static_cast<double>(n) + 1e-30);
}

// The lag (0..kMaxLag samples) at which out[from, from + kWindow) best matches the take, by
// a cross-correlation through an FFT.
constexpr std::size_t kWindow = 4096, kMaxLag = 6144, kFft = 16384;
constexpr long kDelaySlack = 24;  // samples: how far the chain's tone moves the peak
struct Delay {
  long samples = -1;  // -1: the window shows no clear delay
};
Delay delayAt(const std::vector<float>& out, const std::vector<float>& take, std::size_t from) {
  std::vector<std::complex<double>> a(kFft), b(kFft);
  for (std::size_t i = 0; i < kWindow; ++i) a[i] = out[from + i];
  for (std::size_t i = 0; i < kWindow + kMaxLag; ++i) {
    const std::size_t at = from + i;
    b[i] = at >= kMaxLag && at - kMaxLag < take.size() ? take[at - kMaxLag] : 0.0;
  }
  zd::test::fftInPlace(a);
  zd::test::fftInPlace(b);
  // Each frequency of the voice's band weighted alike (the phase transform): a voice's pitch
  // periods and the chain's tone do not pull the peak off the delay.
  for (std::size_t k = 0; k < kFft; ++k) {
    const double hz = static_cast<double>(std::min(k, kFft - k)) * kRate / static_cast<double>(kFft);
    const std::complex<double> x = std::conj(a[k]) * b[k];
    a[k] = hz >= 200.0 && hz <= 5000.0 ? x / (std::abs(x) + 1e-30) : 0.0;
  }
  // The inverse through the forward transform of the conjugate.
  for (auto& v : a) v = std::conj(v);
  zd::test::fftInPlace(a);
  // a[shift] sums out[i] take[i + shift - kMaxLag]: the output lags the take by kMaxLag - shift.
  std::size_t best = 0;
  for (std::size_t shift = 0; shift <= kMaxLag; ++shift) {
    if (a[shift].real() > a[best].real()) best = shift;
  }
  // A peak that does not stand 1.5 times over every other (32 samples away or more) is no
  // reading: a window where the voice changes its sound more than the chain does.
  double other = 0.0;
  for (std::size_t shift = 0; shift <= kMaxLag; ++shift) {
    if (shift + 32 <= best || shift >= best + 32) other = std::max(other, a[shift].real());
  }
  Delay d;
  if (a[best].real() >= 1.5 * other) d.samples = static_cast<long>(kMaxLag - best);
  return d;
}

struct Case {
  const char* name;
  bool withRack, fromOn, inPause;
};

class ChainSwitch : public testing::TestWithParam<Case> {};

TEST_P(ChainSwitch, NoHoleNothingTwiceAndOneLatency) {
  ZD_REQUIRE_TOOL("espeak-ng");
  ZD_REQUIRE_TOOL("sox");
  const PoppedTake& t = zd::test::poppedTake();
  ASSERT_FALSE(t.empty());
  const Case& c = GetParam();
  // The first four phrases; the switch a second into the third, or 0.3 s into the 1 s pause
  // after it.
  const std::vector<float> take(t.take.begin(), t.take.begin() + static_cast<std::ptrdiff_t>(t.phraseStarts[4]));
  const std::size_t at = c.inPause ? t.phraseEnds[2] + 14400 : t.phraseStarts[2] + 48000;
  ASSERT_LT(at + 144000, take.size());
  // The chain-on render without its effect sends: their tails from before the switch are what a
  // chain switched on cannot have.
  const Rendered off = render(take, c.withRack, false, 0), on = render(take, c.withRack, true, 0, false);
  const Rendered switched = render(take, c.withRack, c.fromOn, at);
  EXPECT_EQ(off.latencyAfter, on.latencyAfter);
  EXPECT_EQ(switched.latencyBefore, switched.latencyAfter);

  // Every 5 ms window, 1 ms apart, from the switch for 1.5 s: the switched output is never
  // 20 dB under both renders (windows where both are under -100 dBFS hold nothing to lose).
  int holes = 0;
  double deepest = 0.0;
  for (std::size_t w = at; w + 240 <= at + 72000; w += 48) {
    const double a = energyDb(off.left, w, 240), b = energyDb(on.left, w, 240), y = energyDb(switched.left, w, 240);
    if (std::max(a, b) < -100.0) continue;
    const double under = y - std::min(a, b);
    deepest = std::min(deepest, under);
    if (under < -20.0) ++holes;
  }
  // The output's delay against the take, in 85 ms windows from 0.2 s before the switch to
  // 2.5 s after it, stays what it was before the switch. A window counts where the take has
  // voice and both renders show their own latency there (the chain's tone moves the peak by a
  // few samples, and where a phrase fades its delay cannot be read). Read without the effect
  // sends, whose delayed copies of the voice are theirs.
  const Rendered switchedDry = render(take, c.withRack, c.fromOn, at, false);
  long worstShift = 0;
  int windows = 0;
  for (std::size_t w = at - 9600; w + kWindow <= at + 120000; w += 2400) {
    if (energyDb(take, w - static_cast<std::size_t>(switchedDry.latencyBefore), kWindow) < -40.0) continue;
    const Delay d = delayAt(switchedDry.left, take, w);
    if (d.samples < 0 || std::labs(delayAt(off.left, take, w).samples - off.latencyAfter) > kDelaySlack ||
        std::labs(delayAt(on.left, take, w).samples - on.latencyAfter) > kDelaySlack) {
      continue;
    }
    ++windows;
    const long shift = d.samples - switchedDry.latencyBefore;
    if (std::labs(shift) > std::labs(worstShift)) worstShift = shift;
  }
  EXPECT_GE(windows, 8);
  std::printf("%s: latency %d off, %d on; %d windows 20 dB under both renders (the deepest %.1f dB); the "
              "delay moved by at most %ld samples in %d windows\n",
              c.name, off.latencyAfter, on.latencyAfter, holes, deepest, worstShift, windows);
  EXPECT_EQ(holes, 0);
  EXPECT_LE(std::labs(worstShift), kDelaySlack);
}

INSTANTIATE_TEST_SUITE_P(AllOn, ChainSwitch,
                         testing::Values(Case{"OnAtAPhrase", false, false, false}, Case{"OnInAPause", false, false, true},
                                         Case{"OffAtAPhrase", false, true, false}, Case{"OffInAPause", false, true, true},
                                         Case{"OnAtAPhraseWithTheRack", true, false, false},
                                         Case{"OnInAPauseWithTheRack", true, false, true},
                                         Case{"OffAtAPhraseWithTheRack", true, true, false},
                                         Case{"OffInAPauseWithTheRack", true, true, true}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
