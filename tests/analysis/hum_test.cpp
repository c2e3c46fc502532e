// The take analyzer's hum finder and the shared line helpers, on synthetic
// spectra with closed-form answers and on synthetic takes whose hum and tones
// are known by construction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

#include "analysis/HumFinder.hpp"
#include "analysis/HumLines.hpp"
#include "analysis/TakeAnalysis.hpp"
#include "support/VoiceGenerator.hpp"

namespace {

using zd::analysis::FrameClass;
using zd::analysis::HumNotch;

constexpr double kPi = std::numbers::pi;

// ---- line helpers on hand-made spectra ---------------------------------------

TEST(HumLines, GaussianPeakIsRefinedExactlyAndMeasuredAgainstItsNeighbourhood) {
  // A peak whose log power is a parabola: the refinement must recover its
  // centre exactly; the neighbourhood (6..22 Hz away) is flat at 1.
  const double binHz = 1.0;
  const double centre = 300.3;
  std::vector<double> s(1025, 1.0);
  for (int k = 290; k <= 310; ++k) s[k] = 1.0 + 1e4 * std::exp(-0.5 * (k - centre) * (k - centre));
  // Exactly Gaussian near the top (the +1 is negligible against 1e4 there).
  for (int k = 299; k <= 302; ++k) s[k] = 1e4 * std::exp(-0.5 * (k - centre) * (k - centre));
  std::vector<float> scratch;
  const auto line = zd::analysis::measureLine({s.data(), 1025, binHz}, 300.0, scratch);
  EXPECT_NEAR(line.frequency, centre, 1e-9);
  EXPECT_NEAR(line.db, 10.0 * std::log10(s[300]), 1e-4);
  EXPECT_TRUE(line.sharp);  // two bins away the Gaussian is e^-2 of the top

  double refined = 0.0;
  bool sharp = false;
  const float p = zd::analysis::peakProminence(s.data(), 1025, binHz, 300.0, refined, sharp);
  EXPECT_FLOAT_EQ(p, line.db);
  EXPECT_EQ(refined, line.frequency);
}

TEST(HumLines, HannRatioPutsASineOnItsFrequency) {
  // Steady sines between bins under the finder's periodic Hann window, over a floor 100 dB
  // down: the window's own amplitude ratio reads each within a thousandth of a bin, where the
  // parabola through the log powers is off by up to a sixtieth.
  constexpr int kSize = 1024;
  std::vector<double> frame(kSize);
  double worstParabola = 0.0;
  for (const double bin : {100.0, 100.1, 100.25, 100.4, 100.5, 100.6, 100.85}) {
    std::vector<double> power(kSize / 2 + 1, 1e-10);
    for (int k = 0; k <= kSize / 2; ++k) {
      std::complex<double> sum = 0.0;
      for (int n = 0; n < kSize; ++n) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * kPi * n / kSize);
        sum += hann * std::sin(2.0 * kPi * bin * n / kSize + 1.0) * std::polar(1.0, -2.0 * kPi * k * n / kSize);
      }
      power[static_cast<std::size_t>(k)] += std::norm(sum);
    }
    std::vector<float> scratch;
    const zd::analysis::LineSpectrum hann{power.data(), kSize / 2 + 1, 1.0, zd::analysis::LineFloor::Offset,
                                          zd::analysis::LinePeak::HannRatio};
    EXPECT_NEAR(zd::analysis::measureLine(hann, bin, scratch).frequency, bin, 1e-3) << bin;
    const double parabola = zd::analysis::measureLine({power.data(), kSize / 2 + 1, 1.0}, bin, scratch).frequency;
    worstParabola = std::max(worstParabola, std::fabs(parabola - bin));
  }
  EXPECT_GT(worstParabola, 0.01);
}

TEST(HumLines, WidePeaksAreNotSharpAndEmptySpectraGiveNothing) {
  std::vector<double> s(513, 1.0);
  for (int k = 98; k <= 102; ++k) s[k] = 100.0;  // a flat-topped plateau five bins wide
  std::vector<float> scratch;
  const auto wide = zd::analysis::measureLine({s.data(), 513, 1.0}, 100.0, scratch);
  EXPECT_FALSE(wide.sharp);
  EXPECT_NEAR(wide.db, 20.0, 1e-4);
  // First bin of the maximum; with one neighbour as high as the top the
  // parabola puts the peak half a bin towards it.
  EXPECT_EQ(wide.frequency, 98.5);

  std::vector<double> zero(513, 0.0);
  const auto none = zd::analysis::measureLine({zero.data(), 513, 1.0}, 100.0, scratch);
  EXPECT_EQ(none.frequency, 100.0);
  EXPECT_FALSE(none.sharp);
  // Both logarithm floors: peak and reference sit on the same floor.
  EXPECT_EQ(none.db, 0.0f);
  EXPECT_EQ(zd::analysis::measureLine({zero.data(), 513, 1.0, zd::analysis::LineFloor::Clamp}, 100.0, scratch).db,
            0.0f);
}

TEST(HumLines, NotchRulesFollowStrengthAndWidth) {
  struct Row {
    double nominal;
    float strength;
    double measured;
    float frequency;
    float depth;
    double width;
  };
  const Row rows[] = {
      {100.0, 40.0f, 100.3, 100.3f, 30.0f, 3.0},   // clear line: measured frequency, depth capped
      {100.0, 14.0f, 100.3, 100.0f, 17.0f, 3.0},   // under 15 dB: nominal frequency
      {400.0, 20.0f, 403.0, 400.0f, 23.0f, 8.0},   // measured 0.75 % off: nominal
      {1000.0, 20.0f, 1001.0, 1001.0f, 23.0f, 12.0},  // width capped at 12 Hz
  };
  for (const Row& r : rows) {
    const HumNotch n = zd::analysis::lineNotch(r.nominal, r.strength, r.measured);
    EXPECT_FLOAT_EQ(n.frequency, r.frequency) << r.nominal;
    EXPECT_FLOAT_EQ(n.depth, r.depth) << r.nominal;
    EXPECT_NEAR(n.q, r.frequency / (r.width * std::pow(10.0, -r.depth / 40.0)), 1e-3 * n.q) << r.nominal;
  }
}

// ---- synthetic takes ---------------------------------------------------------

struct Line {
  double hz;
  double rmsDb;
};

struct HumTake {
  std::vector<float> samples;
  std::vector<std::uint8_t> classes;
  int hop = 2048;
};

// Alternating 1 s notes and pauses over white noise at -90 dBFS, with the given
// lines sounding throughout. Each class entry covers hop samples; it is Voiced
// when its block, widened by half a hop either side, touches a note, and
// pauseClass otherwise.
HumTake makeHumTake(const std::vector<Line>& lines, double rate = 48000.0, double seconds = 20.0,
                    double noteSeconds = 1.0, double pauseSeconds = 1.0,
                    FrameClass pauseClass = FrameClass::Silent) {
  HumTake t;
  const auto total = static_cast<std::int64_t>(seconds * rate);
  t.samples.resize(static_cast<std::size_t>(total));
  zd::test::Lcg rng(11);
  const double noise = std::pow(10.0, -90.0 / 20.0) * std::sqrt(3.0);
  const double period = noteSeconds + pauseSeconds;
  const auto inNote = [&](std::int64_t n) {
    const double s = n / rate;
    return std::fmod(s, period) >= pauseSeconds;
  };
  for (std::int64_t n = 0; n < total; ++n) {
    double x = noise * rng.noise();
    for (const Line& l : lines) x += std::sqrt(2.0) * std::pow(10.0, l.rmsDb / 20.0) * std::sin(2.0 * kPi * l.hz * n / rate);
    if (inNote(n)) {
      const double f0 = 210.0;
      for (int h = 1; h <= 12; ++h) x += 0.08 / h * std::sin(2.0 * kPi * h * f0 * n / rate + h);
    }
    t.samples[static_cast<std::size_t>(n)] = static_cast<float>(x);
  }
  const std::int64_t entries = total / t.hop;
  t.classes.assign(static_cast<std::size_t>(entries), zd::analysis::classByte(pauseClass));
  for (std::int64_t i = 0; i < entries; ++i) {
    for (std::int64_t n = std::max<std::int64_t>(0, i * t.hop - t.hop / 2); n < std::min(total, (i + 1) * t.hop + t.hop / 2);
         n += 64) {
      if (inNote(n)) {
        t.classes[static_cast<std::size_t>(i)] = zd::analysis::classByte(FrameClass::Voiced);
        break;
      }
    }
  }
  return t;
}

std::vector<Line> series(double f0, int harmonics, double db = -60.0) {
  std::vector<Line> out;
  for (int k = 1; k <= harmonics; ++k) out.push_back({k * f0, db});
  return out;
}

struct Found {
  int count;
  float base;
  std::vector<HumNotch> notches;
};

Found find(const HumTake& t, int maxNotches, double rate = 48000.0) {
  Found f;
  f.notches.assign(static_cast<std::size_t>(maxNotches) + 1, HumNotch{-1.0f, -1.0f, -1.0f});
  f.count = zd::analysis::findHum(t.samples.data(), static_cast<std::int64_t>(t.samples.size()), t.classes, t.hop,
                                  f.notches.data(), maxNotches, rate, f.base);
  return f;
}

TEST(HumFinder, MainsSeriesIsNotchedAtMultiplesOfTheRefinedFundamental) {
  // 24 harmonics: the first 16 are mains notches in rising order; the eight
  // above them are left to the steady-tone pass, which notches each once.
  struct Row {
    const char* name;
    double f0;
    float base;
  };
  const Row rows[] = {{"50 Hz mains running slightly fast", 50.2, 50.0f}, {"60 Hz mains", 60.0, 60.0f}};
  for (const Row& r : rows) {
    const HumTake t = makeHumTake(series(r.f0, 24));
    const Found f = find(t, 30);
    ASSERT_EQ(f.count, 24) << r.name;
    EXPECT_EQ(f.base, r.base) << r.name;  // nominal, not refined
    for (int k = 1; k <= 16; ++k) {
      const HumNotch& n = f.notches[static_cast<std::size_t>(k - 1)];
      // Each notch sits on its line: 0.05 Hz off (where the 2.9 Hz bins' parabola can read a
      // sine) costs a 6 Hz notch 1 dB of its 30 and a 3 Hz one 3 dB; 0.01 Hz costs a tenth.
      EXPECT_NEAR(n.frequency, k * r.f0, 0.01) << r.name << " harmonic " << k;
      EXPECT_FLOAT_EQ(n.depth, 30.0f) << r.name;  // 60 dB over the noise: capped
      // The short-ring width: the poles ring on for about 1 / (pi width) seconds.
      const double width = std::clamp(0.04 * k * r.f0, 6.0, 12.0);
      EXPECT_NEAR(n.q, n.frequency / (width * std::pow(10.0, -30.0 / 40.0)), 0.02 * n.q) << r.name;
    }
    std::vector<bool> seen(25, false);
    for (int i = 16; i < 24; ++i) {
      const double k = f.notches[static_cast<std::size_t>(i)].frequency / r.f0;
      const long h = std::lround(k);
      EXPECT_NEAR(k * r.f0, h * r.f0, 0.01) << r.name;
      ASSERT_TRUE(h >= 17 && h <= 24) << r.name << " tone at " << k * r.f0;
      EXPECT_FALSE(seen[static_cast<std::size_t>(h)]) << r.name << " harmonic " << h << " twice";
      seen[static_cast<std::size_t>(h)] = true;
    }
    EXPECT_EQ(f.notches[24].frequency, -1.0f) << r.name;  // past the count: untouched
  }
}

TEST(HumFinder, NotchIsAsDeepAsItsLineStandsOverThePauses) {
  // White noise at -90 dBFS is -133.8 dB/Hz; over a line's critical band (an equivalent
  // rectangular bandwidth, 24.7 (4.37 f / 1 kHz + 1) Hz) it reads that plus 10 log10(ERB). A
  // notch takes its line to that band's noise with 3 dB to spare, and no more than 30 dB.
  struct Row {
    const char* name;
    double lineDb;
  };
  const Row rows[] = {{"a faint 60 Hz series", -100.0}, {"a fainter one", -106.0}, {"a loud one: capped", -60.0}};
  for (const Row& r : rows) {
    const Found f = find(makeHumTake(series(60.0, 4, r.lineDb)), 8);
    ASSERT_GE(f.count, 4) << r.name;
    for (int k = 1; k <= 4; ++k) {
      const double hz = 60.0 * k;
      const double band = -90.0 - 10.0 * std::log10(24000.0) + 10.0 * std::log10(24.7 * (4.37 * hz / 1000.0 + 1.0));
      const double wanted = std::min(30.0, r.lineDb - band + 3.0);
      EXPECT_NEAR(f.notches[static_cast<std::size_t>(k - 1)].depth, wanted, 1.5) << r.name << " at " << hz << " Hz";
    }
  }
}

TEST(HumFinder, FamilyTestAndSteadyTones) {
  struct Row {
    const char* name;
    std::vector<Line> lines;
    int maxNotches;
    float base;
    std::vector<double> expected;  // notch frequencies in order, within 1 Hz
  };
  std::vector<Line> mainsAndWhine = series(50.0, 16);
  mainsAndWhine.push_back({3000.0, -55.0});
  std::vector<double> sixteen;
  for (int k = 1; k <= 16; ++k) sixteen.push_back(50.0 * k);
  std::vector<double> sixteenAndWhine = sixteen;
  sixteenAndWhine.push_back(3000.0);
  const Row rows[] = {
      {"equal family counts choose 50 Hz", {{50, -60}, {100, -60}, {60, -60}, {120, -60}}, 8, 50.0f, {50.0, 100.0}},
      {"a lone 50 Hz line is no series", {{50, -60}}, 8, 0.0f, {}},
      // Lines 20 dB lower here: a -60 dBFS line would leak over 12 dB into the
      // next family's search bins (Hann sidelobes at 2.5 bins are -32 dB).
      {"300 Hz counts for both families", {{120, -70}, {300, -70}}, 8, 60.0f, {120.0, 300.0}},
      {"a 3 kHz whine is one tone notch", {{3000, -55}}, 8, 0.0f, {3000.0}},
      {"eight mains notches stop the tone pass", mainsAndWhine, 8, 50.0f,
       std::vector<double>(sixteen.begin(), sixteen.begin() + 8)},
      {"with room the whine follows the mains", mainsAndWhine, 20, 50.0f, sixteenAndWhine},
  };
  for (const Row& r : rows) {
    const Found f = find(makeHumTake(r.lines), r.maxNotches);
    EXPECT_EQ(f.base, r.base) << r.name;
    ASSERT_EQ(f.count, static_cast<int>(r.expected.size())) << r.name;
    for (std::size_t i = 0; i < r.expected.size(); ++i) {
      EXPECT_NEAR(f.notches[i].frequency, r.expected[i], 1.0) << r.name << " notch " << i;
    }
  }
}

TEST(HumFinder, NoQuietWindowsNoNotches) {
  const HumTake t = makeHumTake(series(50.0, 8));
  struct Row {
    const char* name;
    std::vector<std::uint8_t> classes;
    int hop;
    int maxNotches;
  };
  const Row rows[] = {
      {"empty classes", {}, t.hop, 8},
      {"all voiced", std::vector<std::uint8_t>(t.classes.size(), 1), t.hop, 8},
      {"no room", t.classes, t.hop, 0},
      {"hop of zero", t.classes, 0, 8},
  };
  for (const Row& r : rows) {
    std::vector<HumNotch> notches(8, HumNotch{-1.0f, -1.0f, -1.0f});
    float base = 123.0f;
    const int n = zd::analysis::findHum(t.samples.data(), static_cast<std::int64_t>(t.samples.size()), r.classes, r.hop,
                                        notches.data(), r.maxNotches, 48000.0, base);
    EXPECT_EQ(n, 0) << r.name;
    EXPECT_EQ(base, 0.0f) << r.name;
    EXPECT_EQ(notches[0].frequency, -1.0f) << r.name;
  }
}

TEST(HumFinder, QuietSpectrumFallsBackToHalfSizeAndToQuietFrames) {
  struct Row {
    const char* name;
    double rate;
    double pauseSeconds;
    FrameClass pauseClass;
    int size;
  };
  // 16384 samples at 48 kHz are 0.34 s: pauses of 0.3 s hold no whole window of
  // that size between the widened voiced entries, but several of 8192.
  const Row rows[] = {
      {"long silent pauses", 48000.0, 1.0, FrameClass::Silent, 16384},
      {"short silent pauses", 48000.0, 0.3, FrameClass::Silent, 8192},
      {"quiet breath pauses", 48000.0, 1.0, FrameClass::Breath, 16384},
      {"44.1 kHz", 44100.0, 1.0, FrameClass::Silent, 16384},
      {"96 kHz", 96000.0, 1.0, FrameClass::Silent, 32768},
  };
  for (const Row& r : rows) {
    const HumTake t = makeHumTake(series(50.0, 4), r.rate, 12.0, 1.0, r.pauseSeconds, r.pauseClass);
    int size = 0;
    std::vector<double> spectrum;
    const int used = zd::analysis::quietSpectrum(t.samples.data(), static_cast<std::int64_t>(t.samples.size()),
                                                 t.classes, t.hop, size, spectrum, r.rate);
    EXPECT_GE(used, 3) << r.name;
    EXPECT_LE(used, 40) << r.name;
    EXPECT_EQ(size, r.size) << r.name;
    EXPECT_EQ(spectrum.size(), static_cast<std::size_t>(r.size / 2 + 1)) << r.name;
    // The sum is of unscaled Hann-windowed powers: a sine of RMS a gives
    // (a sqrt2 N/4)^2 per window in its bin when it lies on a bin centre; 50 Hz
    // lies within a bin of a centre, which loses at most 1.5 dB (Hann's scallop).
    const double binHz = r.rate / size;
    const int bin = static_cast<int>(std::lround(50.0 / binHz));
    double top = 0.0;
    for (int k = bin - 1; k <= bin + 1; ++k) top = std::max(top, spectrum[static_cast<std::size_t>(k)]);
    const double a = std::sqrt(2.0) * 1e-3 * size / 4.0;
    EXPECT_NEAR(10.0 * std::log10(top / (used * a * a)), 0.0, 1.6) << r.name;
  }
}

TEST(HumFinder, AnalyzedTakeWithHumInItsPauses) {
  // The analyzer's own classes on a generated voice with a 50 Hz series under it.
  zd::test::VoiceOptions o;
  o.seconds = 20.0;
  o.noiseDb = -85.0;
  zd::test::VoiceTake v = zd::test::makeVoice(o);
  for (std::size_t n = 0; n < v.samples.size(); ++n) {
    for (int k = 1; k <= 6; ++k) {
      v.samples[n] += static_cast<float>(std::sqrt(2.0) * 1e-3 * std::sin(2.0 * kPi * 50.0 * k * n / o.rate));
    }
  }
  const auto a = zd::analysis::analyzeTake(v.samples.data(), static_cast<std::int64_t>(v.samples.size()), nullptr, o.rate);
  HumNotch notches[8];
  float base = 0.0f;
  const int n = zd::analysis::findHum(v.samples.data(), static_cast<std::int64_t>(v.samples.size()), a.frameClasses,
                                      a.hop, notches, 8, o.rate, base);
  EXPECT_EQ(base, 50.0f);
  ASSERT_EQ(n, 6);
  for (int k = 0; k < n; ++k) EXPECT_NEAR(notches[k].frequency, 50.0 * (k + 1), 0.3);
}

}  // namespace
