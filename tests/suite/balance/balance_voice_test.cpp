// The tonal balance on a spoken take: the whole change it makes stays within bal_max at any
// frequency, and a take 40 dB quieter gets the same correction from its first second. The
// response is read with sines through the settled bells (Manual holds them) and RMS ratios; on
// a take with pops and rumble at a -40 dBFS peak, the correction of its first seconds is read
// by FFT band energies against a loud copy's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "suite/SpokenRackTesting.hpp"
#include "suite/balance/Balance.hpp"
#include "support/PoppedTake.hpp"
#include "support/SpeechBands.hpp"

namespace {

using namespace racktest;
using zd::suite::Balance;
using zd::suite::ParamBlock;
namespace balIdx = zd::suite::balIdx;

constexpr double kFs = kSpokenRate;

ParamBlock balanceRows(bool manual) {
  ParamBlock b = allOff();
  b[idx::balOn] = 1.0f;
  b[balIdx::manual] = manual ? 1.0f : 0.0f;
  return b;
}

void run(Balance& bal, std::vector<float>& l, std::vector<float>& r) {
  for (std::size_t at = 0; at < l.size(); at += 256) {
    zd::AudioBlock blk;
    blk.channels[0] = l.data() + at;
    blk.channels[1] = r.data() + at;
    bal.process(blk, static_cast<int>(std::min<std::size_t>(256, l.size() - at)));
  }
}

// The settled response (dB) at 1/6-octave points from 60 Hz to 16 kHz.
std::vector<double> heldResponse(Balance& bal) {
  bal.setParameters(balanceRows(true), true);
  std::vector<double> db;
  for (double f = 60.0; f <= 16000.0; f *= std::pow(2.0, 1.0 / 6.0)) {
    const std::size_t n = 9600;
    std::vector<float> l(n), r(n);
    for (std::size_t i = 0; i < n; ++i) l[i] = r[i] = static_cast<float>(0.01 * std::sin(2.0 * M_PI * f * i / kFs));
    const std::vector<float> in = l;
    run(bal, l, r);
    double pi = 0.0, po = 0.0;
    for (std::size_t i = n / 2; i < n; ++i) {
      pi += static_cast<double>(in[i]) * in[i];
      po += static_cast<double>(l[i]) * l[i];
    }
    db.push_back(10.0 * std::log10(po / pi));
  }
  return db;
}

// The take at a gain, through a fresh balance at its defaults; also how many frames the
// first second gave the analysis.
std::vector<double> correctionFor(float gain, int64_t* firstSecondFrames) {
  Balance bal;
  bal.prepare(kFs);
  bal.setParameters(balanceRows(false), true);
  std::vector<float> l = spokenTake();
  for (float& x : l) x *= gain;
  std::vector<float> r = l;
  std::vector<float> head(l.begin(), l.begin() + 48000), headR = head;
  run(bal, head, headR);
  *firstSecondFrames = bal.framesAnalysed;
  std::vector<float> rest(l.begin() + 48000, l.end()), restR = rest;
  run(bal, rest, restR);
  return heldResponse(bal);
}

TEST(Balance, OnASpokenTakeTheWholeChangeStaysWithinItsLimitAtAnyLevel) {
  ZD_REQUIRE_SPOKEN_TAKE();
  const float maxDb = ParamBlock::defaults()[balIdx::max];
  float peak = 0.0f;
  for (float x : spokenTake()) peak = std::max(peak, std::fabs(x));
  int64_t loudFrames = 0, quietFrames = 0;
  const std::vector<double> loud = correctionFor(1.0f, &loudFrames);
  const std::vector<double> quiet = correctionFor(0.01f / peak, &quietFrames);  // a -40 dBFS peak
  double widest = 0.0, apart = 0.0;
  for (std::size_t i = 0; i < loud.size(); ++i) {
    widest = std::max({widest, std::fabs(loud[i]), std::fabs(quiet[i])});
    apart = std::max(apart, std::fabs(loud[i] - quiet[i]));
  }
  std::printf("largest change %.2f dB (limit %.1f), loud and quiet apart by %.2f dB, first-second frames %lld and %lld\n",
              widest, maxDb, apart, static_cast<long long>(loudFrames), static_cast<long long>(quietFrames));
  EXPECT_LE(widest, maxDb + 0.1);
  EXPECT_GT(widest, 1.0);  // it does correct the voice
  EXPECT_LE(apart, 1.0);
  EXPECT_GE(quietFrames, 10);  // the quiet take is analysed in its first second
}

// The change the balance makes in each of its half-octave bands over seconds 2 to 5 of the take
// brought to a peak of peakDb, by FFT band energies of its output against its input. `lead`
// frames of digital silence come first, as the chain's look-ahead hands them to its insert.
std::vector<double> earlyCorrection(const std::vector<float>& take, double peakDb, std::size_t lead) {
  float peak = 0.0f;
  for (float x : take) peak = std::max(peak, std::fabs(x));
  std::vector<float> l(lead, 0.0f);
  for (float x : take) l.push_back(x * static_cast<float>(std::pow(10.0, peakDb / 20.0)) / peak);
  const std::vector<float> in = l;
  std::vector<float> r = l;
  Balance bal;
  bal.prepare(kFs);
  bal.setParameters(balanceRows(false), true);
  run(bal, l, r);
  std::vector<zd::test::Stretch> early;
  for (std::size_t at = 96000 + lead; at + 4096 <= 240000 + lead; at += 2048) early.push_back({at, 4096});
  std::vector<zd::test::Band> bands;
  for (int k = 0; k < 16; ++k) {
    const double c = 80.0 * std::pow(2.0, k / 2.0);
    bands.push_back({c * std::pow(2.0, -0.25), c * std::pow(2.0, 0.25)});
  }
  return zd::test::bandChangesDb(in, l, early, bands, kFs);
}

TEST(Balance, ATakeAtAMinus40DbfsPeakIsCorrectedInItsFirstSecondsAsALoudOneIs) {
  ZD_REQUIRE_TOOL("espeak-ng");
  ZD_REQUIRE_TOOL("sox");
  const zd::test::PoppedTake& t = zd::test::poppedTake();
  ASSERT_FALSE(t.empty());
  // The loud take as it stands against itself and the quiet one, each also after the 1349 frames of
  // silence the chain's look-ahead puts before its insert's first audio (a frame that is part
  // silence, part room, must not pass for the room the voice stands over).
  const std::vector<double> loud = earlyCorrection(t.take, -6.0, 0);
  double widest = 0.0;
  for (double d : loud) widest = std::max(widest, std::fabs(d));
  std::printf("seconds 2 to 5: the loud take's largest band change %.2f dB\n", widest);
  EXPECT_GT(widest, 1.0);  // it has started correcting
  struct Row {
    double peakDb;
    std::size_t lead;
  };
  for (const Row& row : {Row{-40.0, 0}, Row{-6.0, 1349}, Row{-40.0, 1349}}) {
    const std::vector<double> other = earlyCorrection(t.take, row.peakDb, row.lead);
    double apart = 0.0;
    for (std::size_t k = 0; k < loud.size(); ++k) apart = std::max(apart, std::fabs(loud[k] - other[k]));
    std::printf("  peak %.0f dBFS after %zu frames of silence: apart from it by at most %.2f dB\n", row.peakDb, row.lead,
                apart);
    EXPECT_LE(apart, 0.5) << "peak " << row.peakDb << ", lead " << row.lead;
  }
}

}  // namespace
