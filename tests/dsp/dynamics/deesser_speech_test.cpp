// The chain's de-esser stage on a sibilant spoken take (espeak-ng), measured by FFT band
// energies: over the esses the band above the split falls by most of the range, more range
// never gives less reduction, and the band below the split is left as it was, also where the
// cut moves fastest, at the start of each ess.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dsp/DenormalGuard.hpp"
#include "dsp/dynamics/DeEsser.hpp"
#include "support/SpeechBands.hpp"
#include "support/TestSupport.hpp"

namespace {

using zd::test::Band;
using zd::test::Stretch;

constexpr double kRate = 48000.0;
constexpr std::size_t kFrame = 480;  // 10 ms

std::vector<float> sibilantTake() {
  const std::string dir = zd::test::makeTempFolder("deesser-speech");
  const std::string raw = dir + "/raw.wav", take = dir + "/take.wav";
  const std::string words = "She sells seven silver sea shells. Sister Susie sits sewing shirts for soldiers.";
  if (zd::test::runCommand("espeak-ng -v en-us -s 140 -w '" + raw + "' '" + words + "'") != 0) return {};
  if (zd::test::runCommand("sox -R '" + raw + "' -r 48000 '" + take + "' vol 0.5") != 0) return {};
  return zd::test::readMono48k(take);
}

// The 10 ms frames whose energy above 4.5 kHz exceeds that below 2.5 kHz: the esses.
std::vector<Stretch> essFrames(const std::vector<float>& x) {
  std::vector<Stretch> esses;
  for (std::size_t at = 0; at + kFrame <= x.size(); at += kFrame) {
    const zd::test::Spectrum s = zd::test::spectrumOf(x, at, kFrame, kRate);
    if (s.band(4500.0, 16000.0) > s.band(60.0, 2500.0) && s.band(4500.0, 16000.0) > 1e-4) {
      esses.push_back({at, kFrame});
    }
  }
  return esses;
}

// The stage at a range, with a threshold and slope that ask for more than any range.
std::vector<float> deEssed(const std::vector<float>& in, float range) {
  zd::DenormalGuard denormals;
  zd::DeEsser stage;
  stage.prepare(1, kRate, 0.8);
  stage.enabled = true;
  stage.threshold = -60.0f;
  stage.slope = 1.0f;
  stage.range = range;
  std::vector<float> out = in;
  for (std::size_t s = 0; s < out.size(); s += 256) {
    zd::AudioBlock b;
    b.channels[0] = b.channels[1] = out.data() + s;
    stage.process(b, static_cast<int>(std::min<std::size_t>(256, out.size() - s)));
  }
  // Realigned by the 0.8 ms lookahead.
  const std::size_t delay = static_cast<std::size_t>(stage.lookahead);
  out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(delay));
  out.resize(in.size(), 0.0f);
  return out;
}

TEST(DeEsserStage, OnSpeechMoreRangeGivesMoreReductionOfTheEsses) {
  ZD_REQUIRE_TOOL("espeak-ng");
  ZD_REQUIRE_TOOL("sox");
  const std::vector<float> voice = sibilantTake();
  ASSERT_FALSE(voice.empty());
  std::vector<Stretch> esses = essFrames(voice);
  ASSERT_GE(esses.size(), 20u);
  // The first frame of each ess holds the reduction's 0.4 ms attack: measure the rest.
  std::vector<Stretch> held;
  for (std::size_t k = 1; k < esses.size(); ++k) {
    if (esses[k].from == esses[k - 1].from + kFrame) held.push_back(esses[k]);
  }
  ASSERT_GE(held.size(), 10u);
  // The 10 ms around each ess's first frame, where the cut rises within its 0.4 ms attack.
  std::vector<Stretch> onsets;
  for (std::size_t k = 0; k < esses.size(); ++k) {
    if (k == 0 || esses[k].from != esses[k - 1].from + kFrame) {
      onsets.push_back({esses[k].from >= kFrame / 2 ? esses[k].from - kFrame / 2 : 0, kFrame});
    }
  }
  const std::vector<Band> bands = {{5000.0, 16000.0}, {300.0, 2500.0}};
  const std::vector<Band> below = {{300.0, 2500.0}, {2500.0, 3500.0}};
  double last = 0.0;
  for (float range : {5.0f, 10.0f, 15.0f, 20.0f, 30.0f, 40.0f}) {
    const std::vector<float> out = deEssed(voice, range);
    const std::vector<double> d = zd::test::bandChangesDb(voice, out, held, bands, kRate);
    EXPECT_LE(d[0], last + 0.05) << "range " << range << ": less reduction than at a smaller range";
    // The shelf gives half its cut at the split, so the lowest esses just above it keep a
    // little; over the band from 5 kHz the esses lose at least four fifths of the range.
    EXPECT_LE(d[0], -0.8 * range) << "range " << range;
    EXPECT_LT(std::fabs(d[1]), 0.5) << "range " << range << ": the band below the split";
    // A steep shelf whose cut jumps may ring; below the split nothing may rise at the onsets.
    const std::vector<double> o = zd::test::bandChangesDb(voice, out, onsets, below, kRate);
    EXPECT_LT(o[0], 0.1) << "range " << range << ": 300-2500 Hz at the ess onsets";
    EXPECT_LT(o[1], 0.1) << "range " << range << ": 2500-3500 Hz at the ess onsets";
    last = d[0];
  }
}

}  // namespace
