// Chain blocks stored by older versions: shorter blocks come back with the fields they did
// not carry worked out from the ones they did. Expected values are worked out by hand from
// the rederivation rules; the calibration's EQ term is summed here from the closed-form
// response of the block's one low cut over the generic voice.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <complex>
#include <memory>
#include <numbers>
#include <vector>

#include "chain/SettingsLayout.hpp"
#include "core/state/FloatText.hpp"
#include "core/PluginTestAccess.hpp"
#include "core/state/StateMigration.hpp"
#include "core/TestPlugins.hpp"
#include "dsp/filters/ThirdOctaveCurve.hpp"
#include "fit/presets/GenreProfiles.hpp"
#include "fit/measure/KWeightingCurve.hpp"
#include "fit/presets/SyntheticVoice.hpp"

using DISTRHO::ZandrelPlugin;
using Access = DISTRHO::ZandrelPluginTestAccess;
using zd::chain::Settings;

namespace {

std::unique_ptr<ZandrelPlugin> makePlugin(double rate) {
  DISTRHO::InstanceSetup setup;
  setup.dummy = true;
  setup.sampleRate = rate;
  return DISTRHO::makeTestPlugin(setup);
}

// A "sets" text of ten blocks cut to n floats each.
std::string setsText(const std::vector<Settings>& slots, int n) {
  std::vector<float> v = {2.0f, static_cast<float>(n)};
  for (const Settings& s : slots) v.insert(v.end(), s.values, s.values + n);
  return zd::encodeFloats(v.data(), static_cast<int>(v.size()));
}

// Loudness change (dB) of a 12 dB/oct cookbook high-pass at fc over the generic voice: the
// first genre's tone with its roll-off below 160 Hz, K-weighted, the points under 128 Hz
// left out (outside the voice and below 2 kHz), 48 kHz.
double lowCutLoudnessDb(double fc) {
  const double fs = 48000.0;
  const double w0 = 2.0 * std::numbers::pi * fc / fs;
  const double alpha = std::sin(w0) / (2.0 * std::numbers::sqrt2 / 2.0);
  const double c = std::cos(w0);
  const double b[3] = {(1 + c) / 2, -(1 + c), (1 + c) / 2};
  const double a[3] = {1 + alpha, -2 * c, 1 - alpha};
  double with = 0.0, without = 0.0;
  for (int i = 0; i < 52; ++i) {
    const float f = 50.0f * std::exp2(static_cast<float>(i) / 6.0f);
    if (f < 128.0f) continue;
    const double tone = zd::thirdOctaveCurveAt(zd::fit::kGenreProfiles[0].toneCurve, f) -
                        (f < 160.0f ? 12.0 * std::log2(160.0 / f) : 0.0);
    const double weight = std::pow(10.0, (tone + zd::fit::kWeightingDb(f)) / 10.0);
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / fs);
    const std::complex<double> h = (b[0] + b[1] * z1 + b[2] * z1 * z1) / (a[0] + a[1] * z1 + a[2] * z1 * z1);
    with += weight * std::norm(h);
    without += weight;
  }
  return 10.0 * std::log10(with / without);
}

double gaussian(int k, double shift, double width) {
  double sum = 0.0;
  for (int j = 0; j < 24; ++j) sum += std::exp(-0.5 * std::pow((j - 11.5 - shift) / width, 2.0));
  return std::exp(-0.5 * std::pow((k - 11.5 - shift) / width, 2.0)) / sum;
}

}  // namespace

TEST(StateMigration, BlocksOf200FloatsGetEveryLaterField) {
  std::vector<Settings> slots(10);
  Settings& a = slots[0];
  a[0] = 1.0f;
  const float lowCut[8] = {1, 3, 200, 0, 0.7f, 12, 0, 0};  // band 0: 12 dB/oct low cut at 200 Hz
  for (int f = 0; f < 8; ++f) a[13 + f] = lowCut[f];
  a[31] = 250;    // body band Hz: 1.75 x 250 = 437.5 beats the mud band's 300
  a[39] = 300;
  a[55] = 5000;   // presence Hz, held to 4800
  a[117] = 6000;  // de-esser Hz: 1.45 x 6000 = 8700, inside 7000..11500
  a[106] = 4;
  a[155] = 7;
  a[115] = 3;
  a[157] = 2;
  a[123] = 1;  // tape, drive 2.5, mix 0.4 over an empty level histogram: -0.6 x 2.5 x 0.4
  a[124] = 2.5f;
  a[125] = 0.4f;
  a[150] = 77;  // carried as it is
  Settings& b = slots[2];
  b[0] = 1.0f;
  b[31] = 50;     // 1.75 x 50 and 100 are both below 200
  b[39] = 100;
  b[55] = 1000;   // held to 2500
  b[117] = 4000;  // 5800 is below the 7000 floor
  b[157] = 5;     // 2 x 5 = 10 beats 8
  slots[1][0] = 0.0f;  // an empty slot is not rederived
  slots[1][100] = 5;

  auto plugin = makePlugin(48000.0);
  plugin->setState("sets", setsText(slots, 200).c_str());
  const Settings p = Access::learnedSlot(*plugin, 0);
  const Settings q = Access::learnedSlot(*plugin, 2);
  const Settings empty = Access::learnedSlot(*plugin, 1);
  const Settings defaults;

  EXPECT_EQ(p[150], 77.0f);
  EXPECT_FLOAT_EQ(p[221], 437.5f);
  EXPECT_FLOAT_EQ(p[225], 4800.0f);
  EXPECT_FLOAT_EQ(p[229], 8700.0f);
  EXPECT_FLOAT_EQ(p[230], 6525.0f);
  EXPECT_FLOAT_EQ(q[221], 200.0f);
  EXPECT_FLOAT_EQ(q[225], 2500.0f);
  EXPECT_FLOAT_EQ(q[229], 7000.0f);
  EXPECT_FLOAT_EQ(q[230], 5250.0f);
  const float fixed[][2] = {{222, 1.4f}, {223, -5}, {224, 0}, {226, 1.4f}, {227, -16.5f}, {228, 0},
                            {231, -6},   {232, 0},  {233, -5}, {234, -16.5f}, {235, -6}, {236, 0},
                            {237, 0},    {238, 0},  {239, 0},  {321, 0},    {322, 0},  {323, 0}};
  for (const auto& [index, value] : fixed) EXPECT_EQ(p[static_cast<int>(index)], value) << index;
  for (int k = 0; k < 24; ++k) {
    EXPECT_NEAR(p[240 + k], gaussian(k, -0.9, 3.5), 1e-7) << k;
    EXPECT_NEAR(p[264 + k], gaussian(k, -2.9, 3.5), 1e-7) << k;
    EXPECT_NEAR(p[288 + k], gaussian(k, 0.0, 4.0), 1e-7) << k;
  }

  EXPECT_FLOAT_EQ(p[312], 2.29739664f);  // 0.57434916 x 4
  EXPECT_FLOAT_EQ(p[313], 14.0f);        // max(10, 2 x 7)
  EXPECT_FLOAT_EQ(p[314], 6.96440451f);  // 4 x (14 / 7)^0.8
  EXPECT_FLOAT_EQ(p[315], 1.72304748f);  // 0.57434916 x 3
  EXPECT_FLOAT_EQ(p[316], 8.0f);         // max(8, 2 x 2)
  EXPECT_FLOAT_EQ(p[317], 9.09429932f);  // 3 x (8 / 2)^0.8
  EXPECT_FLOAT_EQ(q[316], 10.0f);
  EXPECT_FLOAT_EQ(q[317], 0.0f);         // no make-up stored

  EXPECT_FLOAT_EQ(p[318], -0.6f);
  EXPECT_FLOAT_EQ(p[320], -0.6f);
  const double eq = lowCutLoudnessDb(200.0);
  EXPECT_LT(eq, -0.05);  // the cut takes away some low body
  EXPECT_NEAR(p[319], -0.6 + eq, 1e-4);
  EXPECT_FLOAT_EQ(q[319], q[318]);  // no EQ band on: only the saturation term

  // Beyond the rederived fields the defaults stand; the empty slot keeps them all.
  for (int i = 324; i < 683; ++i) EXPECT_EQ(p[i], defaults[i]) << i;
  for (int i = 200; i < 683; ++i) EXPECT_EQ(empty[i], defaults[i]) << i;
  EXPECT_EQ(empty[100], 5.0f);
}

TEST(StateMigration, TheDeEsserCeilingFollowsTheRate) {
  // hi = min(0.42 max(fs, 44100), 11500): at 22050 Hz the floor of 44100 gives 18522, held to
  // 11500; the de-esser at 1.45 x 9000 = 13050 is held there.
  std::vector<Settings> slots(10);
  slots[0][0] = 1.0f;
  slots[0][117] = 9000;
  auto plugin = makePlugin(22050.0);
  plugin->setState("sets", setsText(slots, 221).c_str());
  EXPECT_FLOAT_EQ(Access::learnedSlot(*plugin, 0)[229], 11500.0f);
}

TEST(StateMigration, BlocksOf600FloatsKeepWhatTheyCarry) {
  std::vector<Settings> slots(10);
  for (int s = 0; s < 10; ++s) {
    for (int i = 0; i < 683; ++i) slots[s][i] = static_cast<float>(s + i) * 0.5f;
    slots[s][0] = 1.0f;
  }
  auto plugin = makePlugin(48000.0);
  plugin->setState("sets", setsText(slots, 600).c_str());
  const Settings defaults;
  for (int s = 0; s < 10; ++s) {
    const Settings p = Access::learnedSlot(*plugin, s);
    for (int i = 0; i < 600; ++i) ASSERT_EQ(p[i], slots[s][i]) << s << " " << i;  // 221..323 as stored
    for (int i = 600; i < 683; ++i) ASSERT_EQ(p[i], defaults[i]) << s << " " << i;
  }
  EXPECT_EQ(Access::listenPhase(*plugin).load(), 4);
}

// Fields of any finite value, however absurd, never lead to a stored value that is not
// finite: what the rederivation cannot work out keeps the field's default, as a restore
// of today's layout would have it.
TEST(StateMigration, HugeEqFieldsGiveOnlyFiniteRederivedFields) {
  std::vector<Settings> slots(10);
  for (Settings& s : slots) s[0] = 1.0f;
  for (int i = 13; i < 13 + 8 * 12; ++i) {
    slots[0][i] = 3.0e38f;
    slots[1][i] = (i % 2 == 0 ? -3.0e38f : 3.0e38f);
  }
  auto plugin = makePlugin(48000.0);
  for (const int length : {200, 312}) {
    plugin->setState("sets", setsText(slots, length).c_str());
    for (int s = 0; s < 2; ++s) {
      const Settings p = Access::learnedSlot(*plugin, s);
      for (int i = 0; i < 683; ++i) ASSERT_TRUE(std::isfinite(p[i])) << length << " slot " << s << " field " << i;
    }
  }
}

TEST(StateMigration, TheGenericVoiceIsTheSyntheticIndustryVoice) {
  const zd::analysis::VoiceModel generic = zd::genericVoiceModel();
  const zd::analysis::VoiceModel industry = zd::fit::syntheticVoiceModel(zd::fit::kIndustryVoice);
  EXPECT_EQ(std::memcmp(generic.data(), industry.data(), sizeof generic.values), 0);
}
