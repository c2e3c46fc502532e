// A render of a take read on the take's own frames: the tone two renders show differs by what
// was done to them, not by which frames each reads as a steady vowel. A spoken take and the
// same take through a sox treble shelf; the shelf's change is measured by FFT over the whole
// file (a linear filter changes every frame alike).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "support/SpeechBands.hpp"
#include "support/SpokenTake.hpp"
#include "support/TestSupport.hpp"

namespace zd::analysis {
namespace {

constexpr double kRate = 48000.0;
constexpr double kSixthOctave = 1.122462048309373;

TakeAnalysis analyze(const std::vector<float>& x, const std::vector<std::uint8_t>* given) {
  return analyzeTake(x.data(), static_cast<std::int64_t>(x.size()), given, kRate);
}

// The mean of a spectrum on the grid over the centres within a third octave around c.
double around(const TakeAnalysis& a, const std::vector<float>& levels, double c) {
  double sum = 0.0;
  int n = 0;
  for (std::size_t b = 0; b < a.bandCentres.size() && b < levels.size(); ++b) {
    if (a.bandCentres[b] >= c / kSixthOctave && a.bandCentres[b] <= c * kSixthOctave) {
      sum += levels[b];
      ++n;
    }
  }
  return n > 0 ? sum / n : 0.0;
}

TEST(AnalysisSameFrames, ARenderReadOnTheTakesFramesShowsWhatWasDoneToIt) {
  ZD_REQUIRE_TOOL("espeak-ng");
  ZD_REQUIRE_TOOL("sox");
  const std::string dir = test::makeTempFolder("same_frames");
  const std::string spoken = test::makeSpokenTake(dir, 3, 0.5, 0.001);
  ASSERT_FALSE(spoken.empty());
  const std::string bright = dir + "/bright.wav";
  ASSERT_EQ(test::runCommand("sox -R " + test::quoted(spoken) + " -b 32 -e floating-point " + test::quoted(bright) +
                             " treble +8 2500 0.7s"),
            0);
  const std::vector<float> take = test::readMono48k(spoken);
  const std::vector<float> render = test::readMono48k(bright);
  ASSERT_EQ(take.size(), render.size());

  const TakeAnalysis own = analyze(take, nullptr);
  ASSERT_TRUE(own.valid);
  const TakeAnalysis onTakeFrames =
      analyzeOnFramesOf(render.data(), static_cast<std::int64_t>(render.size()), own, kRate);
  ASSERT_TRUE(onTakeFrames.valid);
  EXPECT_EQ(onTakeFrames.vowelFrames, own.vowelFrames);
  // The shelf changes which frames read as steady vowels, so the fixture shows the fault.
  ASSERT_NE(analyze(render, &own.frameClasses).vowelFrames, own.vowelFrames);

  // The shelf's change over the whole file in each grid band, read through the same means
  // around each centre as the spectra, relative to 1 kHz as they are.
  std::vector<test::Stretch> stretches;
  for (std::size_t at = 0; at + 8192 <= take.size(); at += 4096) stretches.push_back({at, 8192});
  std::vector<test::Band> bands;
  for (const float g : own.bandCentres) bands.push_back({g / kSixthOctave, g * kSixthOctave});
  std::vector<double> byBand = test::bandChangesDb(take, render, stretches, bands, kRate);
  const std::vector<float> shelf(byBand.begin(), byBand.end());

  const auto change = [&](const std::vector<float>& after, const std::vector<float>& before, double c) {
    return around(own, after, c) - around(own, before, c);
  };
  for (const double c : {1250.0, 1600.0, 2000.0, 2500.0, 3150.0, 4000.0}) {
    const double wanted = around(own, shelf, c) - around(own, shelf, 1000.0);
    const double read = change(onTakeFrames.longTermSpectrum, own.longTermSpectrum, c);
    std::printf("%5.0f Hz: shelf %+.2f dB, read %+.2f dB\n", c, wanted, read);
    EXPECT_NEAR(read, wanted, 0.2) << c << " Hz";
  }
}

}  // namespace
}  // namespace zd::analysis
