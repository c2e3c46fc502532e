// The mic module: its response against its own audio path, the low cut's switch-in, the
// automatic cut, the glide in sub-blocks and the fade-out; and the mic level estimate.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "suite/RackTesting.hpp"
#include "suite/input/Mic.hpp"
#include "suite/input/MicLevelEstimate.hpp"
#include "suite/Rack.hpp"
#include "suite/input/VoiceMeter.hpp"

namespace {

using namespace racktest;
using zd::suite::Mic;
using zd::suite::ParamBlock;
constexpr double kFs = 48000.0;

ParamBlock micBlock(float gain, float hpf, float prox, float mud, float pres, float air, bool autoCut = false) {
  ParamBlock b = allOff();
  b[idx::micOn] = 1.0f;
  b[idx::micGain] = gain;
  b[idx::micHpf] = hpf;
  b[idx::micProx] = prox;
  b[idx::micMud] = mud;
  b[idx::micPres] = pres;
  b[idx::micAir] = air;
  b[idx::micAutocut] = autoCut ? 1.0f : 0.0f;
  return b;
}

// A mic prepared as the rack prepares it and switched on from fully off (no glide).
struct LiveMic {
  Mic mic;
  LiveMic(const ParamBlock& b, float f0 = 0.0f) {
    mic.prepareFor(kFs);
    mic.design(true);
    mic.reset();
    mic.f0 = f0;
    mic.applySettings(b, true);
  }
  void run(std::vector<float>& l, std::vector<float>& r, int block = 256) {
    for (std::size_t at = 0; at < l.size(); at += static_cast<std::size_t>(block)) {
      const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), l.size() - at));
      zd::AudioBlock blk = blockAt(l, r, at);
      mic.process(blk, n);
    }
  }
};

// Steady gain (dB) of the mic on a sine at f, over the second half of two seconds (every f
// used has a whole number of periods in a second at 48 kHz).
double measuredGainDb(const ParamBlock& b, double f, float f0 = 0.0f) {
  LiveMic m(b, f0);
  std::vector<float> in = sine(f, 0.1, 96000);
  std::vector<float> l = in, r = in;
  m.run(l, r);
  return rmsDb(l.data() + 48000, 48000) - rmsDb(in.data() + 48000, 48000);
}

TEST(MicKeyResponse, EqualsTheModulesSteadySineGain) {
  const struct {
    const char* name;
    ParamBlock block;
    float f0;
    float lowCut;  // handed to keyResponse as the rack does
  } settings[] = {
      {"gain only, no cut", micBlock(6.0f, 20.0f, 0.0f, 0.0f, 0.0f, 0.0f), 0.0f, 20.0f},
      {"every section and a 120 Hz cut", micBlock(-3.0f, 120.0f, 4.0f, -6.0f, 9.0f, 8.0f), 0.0f, 120.0f},
      {"cuts and dips", micBlock(12.0f, 60.0f, -12.0f, 5.0f, -6.0f, -6.0f), 0.0f, 60.0f},
      {"automatic cut from a 200 Hz pitch", micBlock(0.0f, 20.0f, 3.0f, -3.0f, 6.0f, 12.0f, true), 200.0f, 150.0f},
  };
  for (const auto& s : settings) {
    for (double f : {50.0, 100.0, 150.0, 300.0, 1000.0, 4000.0, 8000.0, 12000.0, 16000.0}) {
      SCOPED_TRACE(std::string(s.name) + " at " + std::to_string(f) + " Hz");
      EXPECT_NEAR(Mic::keyResponse(s.block, kFs, f, s.lowCut), measuredGainDb(s.block, f, s.f0), 0.05);
    }
  }
}

TEST(Mic, LowCutRunsOnlyAbove20Point5HzAndStartsFromClearedStates) {
  // 20 Hz with flat EQ: no high-pass at all, a 25 Hz sine passes as it is.
  EXPECT_NEAR(measuredGainDb(micBlock(0.0f, 20.0f, 0.0f, 0.0f, 0.0f, 0.0f), 50.0), 0.0, 1e-4);
  LiveMic off(micBlock(0.0f, 20.0f, 0.0f, 0.0f, 0.0f, 0.0f));
  EXPECT_FALSE(off.mic.lowCutActive);
  // 21 Hz: the high-pass runs, from cleared states even when earlier ones were left in it.
  LiveMic on(micBlock(0.0f, 20.0f, 0.0f, 0.0f, 0.0f, 0.0f));
  for (auto& s : on.mic.highPass.s) s[0] = s[1] = 0.25;
  on.mic.applySettings(micBlock(0.0f, 21.0f, 0.0f, 0.0f, 0.0f, 0.0f), true);
  std::vector<float> l(32 * 40, 0.0f), r = l;
  on.run(l, r, 32);  // the cut glides up past 20.5 Hz within 40 sub-blocks
  EXPECT_TRUE(on.mic.lowCutActive);
  for (float v : l) EXPECT_EQ(v, 0.0f);  // silence in, silence out: nothing left in the states
}

TEST(Mic, AutomaticCutFollowsThePitch) {
  const struct {
    float f0;
    float hz;
  } cases[] = {{0.0f, 80.0f}, {100.0f, 75.0f}, {300.0f, 180.0f}, {60.0f, 60.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.f0);
    LiveMic m(micBlock(0.0f, 120.0f, 0.0f, 0.0f, 0.0f, 0.0f, true), c.f0);
    EXPECT_FLOAT_EQ(m.mic.targetCut, std::log2(c.hz));
    Mic later;
    later.prepareFor(kFs);
    later.applySettings(micBlock(0.0f, 120.0f, 0.0f, 0.0f, 0.0f, 0.0f, true), true);
    if (c.f0 > 0.0f) {
      later.followPitch(c.f0);
      EXPECT_FLOAT_EQ(later.targetCut, std::log2(c.hz));
    }
  }
  LiveMic manual(micBlock(0.0f, 120.0f, 0.0f, 0.0f, 0.0f, 0.0f, false));
  manual.mic.followPitch(300.0f);
  EXPECT_FLOAT_EQ(manual.mic.targetCut, std::log2(120.0f));
  EXPECT_EQ(manual.mic.f0, 300.0f);
}

TEST(Mic, GainGlidesWithA25MsTimeConstantInSubBlocksOf32) {
  LiveMic m(micBlock(0.0f, 20.0f, 0.0f, 0.0f, 0.0f, 0.0f));
  std::vector<float> warm(4800, 1.0f), warmR = warm;
  m.run(warm, warmR);  // the fade is fully on
  m.mic.applySettings(micBlock(6.0f, 20.0f, 0.0f, 0.0f, 0.0f, 0.0f), true);
  const double target = std::pow(10.0, 6.0 / 20.0);
  std::vector<float> l(4800, 1.0f), r = l;  // DC: the output is the gain itself
  m.run(l, r);
  auto progress = [&](std::size_t n) { return (l[n] - 1.0) / (target - 1.0); };
  // 25 ms is 1200 samples, 37.5 sub-blocks: 1 - 1/e is passed at the end of the 38th.
  EXPECT_LT(progress(37 * 32 - 1), 1.0 - std::exp(-1.0));
  EXPECT_GT(progress(38 * 32 - 1), 1.0 - std::exp(-1.0));
  // Linear inside each sub-block, a new slope only where one begins.
  for (int k = 0; k < 40; ++k) {
    const std::size_t s = static_cast<std::size_t>(k) * 32;
    const double step = l[s + 1] - l[s];
    for (std::size_t j = 1; j < 31; ++j) EXPECT_NEAR(l[s + j + 1] - l[s + j], step, 2e-7) << k << " " << j;
    const double nextStep = l[s + 33] - l[s + 32];
    EXPECT_GT(std::fabs(nextStep - step), 1e-6) << k;
  }
}

// The glides step on a 32-sample grid of the stream, so any cut of the calls gives the same bits.
TEST(Mic, GlidesKeepToTheStreamWhateverTheCalls) {
  const ParamBlock start = micBlock(0.0f, 80.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  const ParamBlock moved = micBlock(9.0f, 150.0f, 3.0f, -4.0f, 6.0f, 5.0f);
  std::vector<float> in = sine(440.0, 0.2, 70);
  auto render = [&](std::initializer_list<int> calls) {
    LiveMic m(start);
    std::vector<float> warm(4800, 0.0f), warmR = warm;
    m.run(warm, warmR);  // the fade is fully on
    m.mic.applySettings(moved, true);
    std::vector<float> l = in, r = in;
    std::size_t at = 0;
    for (int n : calls) {
      zd::AudioBlock blk = blockAt(l, r, at);
      m.mic.process(blk, n);
      at += static_cast<std::size_t>(n);
    }
    return l;
  };
  const std::vector<float> whole = render({70});
  EXPECT_TRUE(sameBits(whole.data(), render({32, 32, 6}).data(), 70));
  EXPECT_TRUE(sameBits(whole.data(), render({35, 35}).data(), 70));
  EXPECT_TRUE(sameBits(whole.data(), render({1, 50, 19}).data(), 70));
}

TEST(Mic, FadingOutCrossfadesToTheDryInputThenLeavesTheBlockAlone) {
  LiveMic m(micBlock(6.0f, 120.0f, 3.0f, -3.0f, 6.0f, 6.0f));
  std::vector<float> warm = sine(440.0, 0.2, 4800), warmR = warm;
  m.run(warm, warmR);
  m.mic.applySettings(micBlock(6.0f, 120.0f, 3.0f, -3.0f, 6.0f, 6.0f), false);
  // 15 ms is 720 samples: the fade lands on 0 in the third block of 256.
  const std::vector<float> in = sine(440.0, 0.2, 4 * 256);
  std::vector<float> l = in, r = in;
  for (int k = 0; k < 4; ++k) {
    zd::AudioBlock blk = blockAt(l, r, static_cast<std::size_t>(k) * 256);
    m.mic.process(blk, 256);
    EXPECT_EQ(m.mic.fade.fullyOff(), k >= 2) << k;
  }
  EXPECT_FALSE(sameBits(l.data(), in.data(), 256));
  EXPECT_TRUE(sameBits(l.data() + 3 * 256, in.data() + 3 * 256, 256));
  EXPECT_NEAR(l[3 * 256 - 1], in[3 * 256 - 1], 1e-7f);  // the last faded sample is dry
}

TEST(Mic, SwitchOnFromFullyOffJumpsAndWhileFadingOutKeepsGliding) {
  const ParamBlock quiet = micBlock(0.0f, 20.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  const ParamBlock loud = micBlock(12.0f, 20.0f, 0.0f, 0.0f, 6.0f, 0.0f);
  LiveMic fromOff(loud);
  EXPECT_EQ(fromOff.mic.gain.now, fromOff.mic.gain.target);
  EXPECT_EQ(fromOff.mic.eq[2].now, 6.0f);

  LiveMic fading(quiet);
  std::vector<float> l(4800, 0.1f), r = l;
  fading.run(l, r);
  fading.mic.applySettings(quiet, false);
  std::vector<float> part(256, 0.1f), partR = part;
  fading.run(part, partR);
  ASSERT_FALSE(fading.mic.fade.fullyOff());
  fading.mic.applySettings(loud, true);
  EXPECT_EQ(fading.mic.gain.now, 1.0f);  // still where it was: the glide starts from here
  EXPECT_EQ(fading.mic.eq[2].now, 0.0f);
}

// The mic level estimate.
float estimate(const ParamBlock& b, const zd::suite::VoiceMeter& meter, float lowCut = 20.0f) {
  return zd::suite::estimateMicLevelChange(b, meter, kFs, lowCut);
}

// The key's power weight of each voice band: the cookbook high-pass at comp_schp in closed
// form (bilinear, Q 0.7071), the presence bell flat at 0 dB, times the profile.
double keyHighPassPower(double f, double fc) {
  const double omega = std::tan(M_PI * f / kFs) / std::tan(M_PI * fc / kFs);
  const double o2 = omega * omega;
  return o2 * o2 / ((1.0 - o2) * (1.0 - o2) + o2 / (0.7071 * 0.7071));
}

TEST(MicLevelEstimate, Table) {
  zd::suite::VoiceMeter fresh;  // no voice yet: the default profile
  fresh.prepare(kFs);
  ParamBlock flat = micBlock(6.0f, 20.0f, 0.0f, 0.0f, 0.0f, 0.0f);

  ParamBlock suiteOff = flat;
  suiteOff[idx::suiteOn] = 0.0f;
  ParamBlock micOff = flat;
  micOff[idx::micOn] = 0.0f;
  EXPECT_EQ(estimate(suiteOff, fresh), 0.0f);
  EXPECT_EQ(estimate(micOff, fresh), 0.0f);
  EXPECT_NEAR(estimate(flat, fresh), 6.0f, 1e-3f);

  // A +9 dB presence lift, weighted by the default profile through the key's high-pass.
  const ParamBlock lift = micBlock(0.0f, 20.0f, 0.0f, 0.0f, 9.0f, 0.0f);
  const float defaultProfile[6] = {-8, -5, -7, -16, -22, -28};
  double sum = 0.0, total = 0.0;
  for (int b = 0; b < 6; ++b) {
    const double f = zd::suite::kVoiceBandCentres[b];
    const double w = keyHighPassPower(f, lift[33]) * std::pow(10.0, defaultProfile[b] / 10.0);
    sum += w * std::pow(10.0, Mic::keyResponse(lift, kFs, f, 20.0f) / 10.0);
    total += w;
  }
  const float weighted = static_cast<float>(10.0 * std::log10(sum / total));
  EXPECT_GT(weighted, 0.5f);
  EXPECT_NEAR(estimate(lift, fresh), weighted, 0.01f);

  // Clamped to -40 .. 60 dB (gains beyond the control's range, as a stored block may hold).
  EXPECT_EQ(estimate(micBlock(100.0f, 20.0f, 0.0f, 0.0f, 0.0f, 0.0f), fresh), 60.0f);
  EXPECT_EQ(estimate(micBlock(-100.0f, 20.0f, 0.0f, 0.0f, 0.0f, 0.0f), fresh), -40.0f);

  // A key presence so deep that every weight underflows: mic_gain itself.
  ParamBlock deaf = micBlock(7.0f, 20.0f, 0.0f, 0.0f, 9.0f, 0.0f);
  deaf[34] = -1.0e4f;
  EXPECT_EQ(estimate(deaf, fresh), 7.0f);
}

TEST(MicLevelEstimate, UsesTheMetersProfileOnceTwoVoiceSecondsAreGathered) {
  zd::suite::VoiceMeter meter;
  meter.prepare(kFs);
  const float onlyPresence[6] = {-60, -60, -60, 0, -60, -60};  // all the voice near 3162 Hz
  std::copy(std::begin(onlyPresence), std::end(onlyPresence), meter.profile);
  const ParamBlock lift = micBlock(0.0f, 20.0f, 0.0f, 0.0f, 9.0f, 0.0f);
  meter.voiceSeconds = 1.99f;
  const float before = estimate(lift, meter);
  meter.voiceSeconds = 2.0f;
  const float after = estimate(lift, meter);
  EXPECT_NEAR(after, Mic::keyResponse(lift, kFs, 3162.0, 20.0f), 0.1f);
  EXPECT_GT(after - before, 1.0f);
}

}  // namespace
