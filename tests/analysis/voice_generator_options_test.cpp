// The synthetic voice's planted sounds: each lands only where its truth says, at the level it
// was asked for, and leaves the rest of the take sample for sample as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "support/VoiceGenerator.hpp"

namespace {

// Checks a synthetic voice by subtraction: a take made with one option on, minus the plain take,
// leaves just the planted sound, whose place and level are then measured. This works because both
// takes start from these same options and makeVoice must repeat itself exactly, so each test
// changes only the option it studies. Clipping adds no sound of its own and is checked on the
// samples directly.
zd::test::VoiceOptions shortTake() {
  zd::test::VoiceOptions o;
  o.seconds = 12.0;
  return o;
}

// Level of the half-open range [from, to), which must not be empty. The mean square is a power,
// hence 10 and not 20 times the logarithm.
double rmsDb(const std::vector<double>& d, std::size_t from, std::size_t to) {
  double s = 0.0;
  for (std::size_t i = from; i < to; ++i) s += d[i] * d[i];
  return 10.0 * std::log10(s / static_cast<double>(to - from));
}

// What the option added: the take with it minus the take without it.
std::vector<double> added(const zd::test::VoiceTake& with, const zd::test::VoiceTake& without) {
  // Both takes must have the same length, as the loop runs over the first one's. Untouched samples
  // give exactly 0, which the tests rely on.
  std::vector<double> d(with.samples.size());
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<double>(with.samples[i]) - without.samples[i];
  return d;
}

TEST(VoiceGeneratorOptions, ClicksLandOnlyInTheirPausesOrNotes) {
  const zd::test::VoiceTake plain = zd::test::makeVoice(shortTake());
  for (bool inNotes : {false, true}) {
    SCOPED_TRACE(inNotes);
    zd::test::VoiceOptions o = shortTake();
    o.clicks = 2;
    o.clicksInNotes = inNotes;
    const zd::test::VoiceTake t = zd::test::makeVoice(o);
    ASSERT_EQ(t.clickStarts.size(), 2u);
    const std::vector<double> d = added(t, plain);
    const std::size_t n = 48;  // 1 ms
    std::size_t changed = 0;
    for (std::size_t i = 0; i < d.size(); ++i) {
      if (d[i] == 0.0) continue;
      ++changed;
      bool inside = false;
      for (std::size_t start : t.clickStarts) inside = inside || (i >= start && i < start + n);
      EXPECT_TRUE(inside) << i;
    }
    // Keeps the loop above from passing on a take without clicks: at least 89 of the 96 click
    // samples must differ, leaving a few where the click adds nothing.
    EXPECT_GT(changed, 2 * n - 8);
    for (std::size_t k = 0; k < t.clickStarts.size(); ++k) {
      // Click k belongs to the k-th note or pause, and has to end before that span does.
      const zd::test::Span& place = (inNotes ? t.notes : t.pauses)[k];
      EXPECT_GE(t.clickStarts[k], place.start);
      EXPECT_LT(t.clickStarts[k] + n, place.start + place.length);
      double peak = 0.0;
      for (std::size_t i = t.clickStarts[k]; i < t.clickStarts[k] + n; ++i) peak = std::max(peak, std::fabs(d[i]));
      EXPECT_NEAR(20.0 * std::log10(peak), o.clickDb, 0.01);
    }
  }
}

TEST(VoiceGeneratorOptions, HumAndRoomTailAtTheirLevels) {
  const zd::test::VoiceTake plain = zd::test::makeVoice(shortTake());
  zd::test::VoiceOptions o = shortTake();
  o.humHz = 60.0;
  o.humDb = -50.0;
  o.humHarmonics = 4;
  const zd::test::VoiceTake hum = zd::test::makeVoice(o);
  EXPECT_EQ(hum.humHz, 60.0);
  // Harmonic h at humDb - 20 log10(h): the powers add to 10^(humDb/10) sum 1/h^2.
  const double expected = -50.0 + 10.0 * std::log10(1.0 + 1.0 / 4 + 1.0 / 9 + 1.0 / 16);
  const std::vector<double> d = added(hum, plain);
  EXPECT_NEAR(rmsDb(d, 0, d.size()), expected, 0.05);

  // Starting afresh drops the hum, so the difference from the plain take holds the tail alone.
  o = shortTake();
  o.roomT60 = 0.8;
  o.roomDb = -20.0;
  const zd::test::VoiceTake room = zd::test::makeVoice(o);
  ASSERT_FALSE(room.phraseEnds.empty());
  const std::vector<double> tail = added(room, plain);
  const std::size_t end = room.phraseEnds[0];
  const auto span = static_cast<std::size_t>(0.02 * o.rate);
  const auto step = static_cast<std::size_t>(0.4 * o.rate);  // half the decay time: 30 dB lower
  EXPECT_NEAR(rmsDb(tail, end, end + span), room.roomStartDb, 1.0);
  EXPECT_NEAR(rmsDb(tail, end, end + span) - rmsDb(tail, end + step, end + step + span), 30.0, 1.5);
  // Before the first phrase end there is nothing to ring on, so not one sample may change.
  for (std::size_t i = 0; i < end; ++i) ASSERT_EQ(tail[i], 0.0) << i;
}

TEST(VoiceGeneratorOptions, ClippingCutsAtItsLevel) {
  zd::test::VoiceOptions o = shortTake();
  o.clipDb = -20.0;
  const zd::test::VoiceTake t = zd::test::makeVoice(o);
  // Without a fair number of clipped samples the checks below would prove little.
  ASSERT_GT(t.clippedSamples, 100u);
  std::size_t atLevel = 0;
  for (float v : t.samples) {
    ASSERT_LE(std::fabs(v), static_cast<float>(t.clipLevel));
    // Exact equality works because the level is rounded to float just as the samples are; fabs
    // counts cuts on both sides.
    if (std::fabs(v) == static_cast<float>(t.clipLevel)) ++atLevel;
  }
  EXPECT_EQ(atLevel, t.clippedSamples);
}

}  // namespace
