// Level rider on speech: espeak-ng phrases after pauses of 0.25, 0.5 and 2 s. Where a phrase
// comes back after a pause the gain must not surge above the gain the phrase settles at,
// and a phrase well over the target is turned down from its first moment. On a take whose
// phrases lie 6 dB either side of each other, each phrase starts at its own level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "chain/front/Rider.hpp"
#include "support/PoppedTake.hpp"
#include "support/ReferenceLoudness.hpp"
#include "support/SpeechBands.hpp"
#include "support/SpokenTake.hpp"

namespace {

using zd::chain::Rider;

constexpr double kRate = 48000.0;

// The rider as the engine sets it by default (speed 300 ms, 25 ms look-ahead) on a mono
// take, a block of 64 at a time; the gain in dB after every block, per sample.
std::vector<float> gainTrack(const std::vector<float>& in, float target, int32_t lookahead, float range = 12.0f) {
  Rider r;
  r.prepare(2, kRate);
  r.target = target;
  r.range = range;
  r.gate = -50.0f;
  r.lookahead = lookahead;
  std::vector<float> l = in, rt = in, gains(in.size());
  for (std::size_t s = 0; s < l.size(); s += 64) {
    const std::size_t n = std::min<std::size_t>(64, l.size() - s);
    float* ch[2] = {l.data() + s, rt.data() + s};
    r.process(ch, static_cast<int>(n));
    std::fill(gains.begin() + static_cast<std::ptrdiff_t>(s), gains.begin() + static_cast<std::ptrdiff_t>(s + n),
              r.gain);
  }
  return gains;
}

// A phrase's settled gain: the median gain over its stretch from 0.6 s in to its end.
float settledGain(const std::vector<float>& gains, std::size_t from, std::size_t to) {
  std::vector<float> g(gains.begin() + static_cast<std::ptrdiff_t>(from),
                       gains.begin() + static_cast<std::ptrdiff_t>(to));
  std::nth_element(g.begin(), g.begin() + static_cast<std::ptrdiff_t>(g.size() / 2), g.end());
  return g[g.size() / 2];
}

TEST(Rider, OnSpeechAPhraseAfterAPauseStartsWithoutASurge) {
  ZD_REQUIRE_TOOL("espeak-ng");
  ZD_REQUIRE_TOOL("sox");
  for (double pause : {0.25, 0.5, 2.0}) {
    const std::string take =
        zd::test::makeSpokenTake(zd::test::makeTempFolder("rider-speech"), 4, pause, 0.0003);
    ASSERT_FALSE(take.empty());
    const std::vector<float> voice = zd::test::readMono48k(take);
    const std::vector<std::size_t> starts = zd::test::phraseStarts(voice);
    ASSERT_GE(starts.size(), 4u) << pause;
    // Target levels that ask for a boost, for nearly nothing and for a cut of about 6 dB.
    for (float target : {-18.0f, -24.0f, -30.0f}) {
      for (int32_t lookahead : {0, 1200}) {
        SCOPED_TRACE(::testing::Message() << "pause " << pause << " target " << target << " lookahead " << lookahead);
        const std::vector<float> gains = gainTrack(voice, target, lookahead);
        for (std::size_t p = 1; p < starts.size(); ++p) {
          const std::size_t end = p + 1 < starts.size() ? starts[p + 1] - static_cast<std::size_t>(pause * kRate)
                                                        : voice.size() - static_cast<std::size_t>(pause * kRate);
          if (end < starts[p] + 48000) continue;
          const float settled = settledGain(gains, starts[p] + 28800, end);
          const auto onset = gains.begin() + static_cast<std::ptrdiff_t>(starts[p]);
          const float peak = *std::max_element(onset, onset + 7200);  // the first 150 ms
          // After a long pause the gain has relaxed toward 0 and only glides to the phrase's:
          // what must not happen is a rise over both.
          const float ceiling = std::max(settled, *onset) + 1.5f;
          EXPECT_LE(peak, ceiling) << "phrase at " << starts[p] / kRate << " s settles at " << settled
                                   << ", starts at " << *onset;
        }
      }
    }
  }
}

TEST(Rider, OnSpeechAPhraseOverTheTargetIsCutFromItsStart) {
  ZD_REQUIRE_TOOL("espeak-ng");
  ZD_REQUIRE_TOOL("sox");
  const std::string take = zd::test::makeSpokenTake(zd::test::makeTempFolder("rider-loud"), 2, 2.0, 0.0003);
  ASSERT_FALSE(take.empty());
  const std::vector<float> voice = zd::test::readMono48k(take);
  const std::vector<std::size_t> starts = zd::test::phraseStarts(voice);
  ASSERT_GE(starts.size(), 2u);
  // The target 6 dB under the take's integrated loudness (libebur128).
  const float target = static_cast<float>(zd::test::ebur128Integrated(voice, kRate)) - 6.0f;
  for (int32_t lookahead : {0, 1200}) {
    const std::vector<float> gains = gainTrack(voice, target, lookahead);
    const float settled = settledGain(gains, starts[1] + 28800, voice.size() - 96000);
    EXPECT_LT(settled, -3.0f);
    // From the second phrase's start, after 2 s of pause, the gain never rises over where it
    // had relaxed to, and it is below 0 within 150 ms.
    const float rest = gains[starts[1] - 64];
    for (std::size_t i = starts[1]; i < starts[1] + 28800; ++i) {
      ASSERT_LE(gains[i], rest + 0.05f) << "lookahead " << lookahead << " at " << i;
    }
    EXPECT_LT(gains[starts[1] + 7200], 0.0f) << "lookahead " << lookahead;
  }
}

// The first 150 ms of each phrase after a pause, on the audio the gain is applied to (the gain
// leads by the look-ahead), against the gain the phrase settles at. Targets that ask the loud
// phrases and the quiet ones to come down, and most of them to come up; the range as the
// chain's default and wider; the take with its pops and without them (a pop's lows read loud,
// so without them the look-ahead tells less of how loud a phrase comes in).
TEST(Rider, OnPhrasesOfDifferentLevelsEachPhraseStartsAtItsOwnLevel) {
  ZD_REQUIRE_TOOL("espeak-ng");
  ZD_REQUIRE_TOOL("sox");
  const zd::test::PoppedTake& t = zd::test::poppedTake();
  ASSERT_FALSE(t.empty());
  std::vector<float> withoutPops = t.voice;
  for (std::size_t i = 0; i < withoutPops.size(); ++i) withoutPops[i] += t.rumble[i];
  const float voice = static_cast<float>(zd::test::ebur128Integrated(t.voice, kRate));
  constexpr int32_t kLookahead = 1200;
  struct Row {
    bool pops;
    float under, range;
  };
  std::vector<Row> rows;
  for (bool pops : {true, false}) {
    for (float under : {6.0f, 0.0f, -6.0f}) {
      for (float range : {6.0f, 12.0f}) rows.push_back({pops, under, range});
    }
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << (row.pops ? "" : "without pops, ") << "target " << row.under
                                      << " dB under the voice, range " << row.range);
    const std::vector<float> gains = gainTrack(row.pops ? t.take : withoutPops, voice - row.under, kLookahead, row.range);
    std::vector<float> excess, meanOff;  // per phrase, dB against the settled gain
    for (std::size_t p = 1; p < t.phraseStarts.size(); ++p) {
      const std::size_t at = t.phraseStarts[p] + kLookahead, end = t.phraseEnds[p] + kLookahead;
      ASSERT_GT(end, at + 48000) << "phrase " << p;
      const float settled = settledGain(gains, at + 28800, end);
      const auto onset = gains.begin() + static_cast<std::ptrdiff_t>(at);
      excess.push_back(*std::max_element(onset, onset + 7200) - settled);
      double mean = 0.0;
      for (auto g = onset; g < onset + 7200; ++g) mean += *g / 7200.0;
      meanOff.push_back(static_cast<float>(mean) - settled);
    }
    const auto within = std::count_if(excess.begin(), excess.end(), [](float e) { return e <= 1.5f; });
    std::sort(excess.begin(), excess.end());
    std::sort(meanOff.begin(), meanOff.end());
    std::printf("%starget %+.0f dB under the voice, range %2.0f: the first 150 ms over the settled gain by 1.5 dB or "
                "less in %d of %zu phrases, by at most %+.2f dB (median %+.2f); their mean gain against it: median "
                "%+.2f, lowest %+.2f dB\n",
                row.pops ? "" : "without pops: ", row.under, row.range, static_cast<int>(within), excess.size(),
                excess.back(), excess[excess.size() / 2], meanOff[meanOff.size() / 2], meanOff.front());
    EXPECT_GE(static_cast<double>(within), 0.8 * static_cast<double>(excess.size()));
    EXPECT_LE(excess.back(), 3.0f);
  }
}

}  // namespace
