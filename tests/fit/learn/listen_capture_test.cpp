// The listen capture's feed: levels, completion, the silent-stretch rule and decimation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "fit/learn/ListenCapture.hpp"

namespace {

using zd::fit::ListenCapture;

constexpr uint32_t kBlock = 1024;

std::vector<float> sine(double hz, double rate, size_t frames, float amplitude = 0.25f) {
  std::vector<float> x(frames);
  for (size_t i = 0; i < frames; ++i)
    x[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate));
  return x;
}

// Feeds x in blocks of `block` frames until the capture completes; returns whether it did.
bool feedAll(ListenCapture& c, const std::vector<float>& x, uint32_t block = kBlock) {
  for (size_t at = 0; at < x.size(); at += block) {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(block, x.size() - at));
    if (c.feed(x.data() + at, nullptr, n)) return true;
  }
  return false;
}

ListenCapture& running(ListenCapture& c, double rate) {
  c.restart(rate);
  c.state.store(zd::fit::kCaptureRunning);
  return c;
}

TEST(ListenCapture, CompletesForTheReasonThatHoldsFirst) {
  constexpr double kRate = 8000.0;
  struct Case {
    const char* what;
    float goal;
    double toneSeconds;
    float dc;  // a steady level: -70 dB is neither voiced nor silent
    double dcSeconds;
    bool endInput;
    bool completes;
    int32_t reason;
  };
  const Case cases[] = {
      {"goal reached", 2.0f, 3.0, 0.0f, 0.0, false, true, 1},
      {"buffer full", 90.0f, 0.0, 3.1623e-4f, 92.0, false, true, 2},
      {"end of input with enough voice", 90.0f, 6.0, 0.0f, 0.0, true, true, 3},
      {"end of input with too little voice", 90.0f, 4.0, 0.0f, 0.0, true, false, 0},
      {"input still coming", 90.0f, 6.0, 0.0f, 0.0, false, false, 0},
  };
  for (const Case& c : cases) {
    ListenCapture capture;
    running(capture, kRate).goalSeconds.store(c.goal);
    std::vector<float> x = sine(220.0, kRate, static_cast<size_t>(c.toneSeconds * kRate));
    x.insert(x.end(), static_cast<size_t>(c.dcSeconds * kRate), c.dc);
    bool done = feedAll(capture, x);
    if (!done && c.endInput) {
      const float zeros[256] = {};
      capture.endOfInput.store(true);
      done = capture.feed(zeros, nullptr, 256);
      EXPECT_EQ(capture.endOfInput.load(), done) << c.what << ": an end that completes nothing is cleared";
    }
    EXPECT_EQ(done, c.completes) << c.what;
    EXPECT_EQ(capture.endReason.load(), c.reason) << c.what;
    EXPECT_EQ(capture.state.load(), c.completes ? zd::fit::kCaptureCaptured : zd::fit::kCaptureRunning) << c.what;
    EXPECT_LE(capture.writePos.load(), capture.buffer.size()) << c.what;
  }
}

TEST(ListenCapture, VoicedSecondsCountBlocksAboveMinus60Db) {
  constexpr double kRate = 8000.0;
  ListenCapture capture;
  running(capture, kRate);
  // -50 dB counts, -65 dB does not (steady levels, so the block level is exact).
  const std::vector<float> loud(8 * kBlock, std::sqrt(1e-5f));
  const std::vector<float> quiet(8 * kBlock, std::sqrt(3.2e-7f));
  feedAll(capture, loud);
  feedAll(capture, quiet);
  EXPECT_NEAR(capture.voicedSeconds.load(), 8 * kBlock / kRate, 1e-4);
  EXPECT_EQ(capture.writePos.load(), 16u * kBlock) << "neither is silent: both are kept";

  // Stereo halves mix to mono: opposite channels cancel to silence.
  ListenCapture stereo;
  running(stereo, kRate);
  const std::vector<float> left = sine(220.0, kRate, kBlock);
  std::vector<float> right(left);
  for (float& v : right) v = -v;
  stereo.feed(left.data(), right.data(), kBlock);
  EXPECT_EQ(stereo.voicedSeconds.load(), 0.0f);
  stereo.feed(left.data(), left.data(), kBlock);
  EXPECT_NEAR(stereo.voicedSeconds.load(), kBlock / kRate, 1e-6);
  EXPECT_EQ(stereo.buffer[kBlock + 100], left[100]);
}

TEST(ListenCapture, KeepsOnlyTheFirstSecondOfASilentStretch) {
  constexpr double kRate = 8000.0;
  ListenCapture capture;
  running(capture, kRate);
  std::vector<float> x = sine(220.0, kRate, 16 * kBlock);
  x.insert(x.end(), 80 * kBlock, 0.0f);  // about 10 s of digital silence
  const std::vector<float> after = sine(220.0, kRate, 16 * kBlock);
  x.insert(x.end(), after.begin(), after.end());
  ASSERT_FALSE(feedAll(capture, x));
  // Silent blocks are kept while the run is at most one second: 7 blocks of 1024 at 8 kHz.
  EXPECT_EQ(capture.writePos.load(), uint64_t{16 + 7 + 16} * kBlock);
  EXPECT_EQ(capture.buffer[(16 + 7) * kBlock + 5], after[5]) << "the voice after the gap follows at once";
}

TEST(ListenCapture, DecimatesFastRatesAndCarriesPairsAcrossBlocks) {
  struct Case {
    double rate;
    int32_t decimation;
  };
  for (const Case c : {Case{50000.0, 1}, Case{50001.0, 2}, Case{96000.0, 2}, Case{100000.0, 2}, Case{192000.0, 4}}) {
    ListenCapture capture;
    running(capture, c.rate);
    EXPECT_EQ(capture.decimation, c.decimation) << c.rate;
    EXPECT_EQ(capture.decimatedRate, c.rate / c.decimation) << c.rate;
    EXPECT_EQ(capture.buffer.size(), static_cast<size_t>(c.rate / c.decimation * 90.0) + 1024) << c.rate;
    // Odd block lengths leave a sample waiting for its partner in the next block.
    const std::vector<float> x = sine(500.0, c.rate, 3 * 4000);
    feedAll(capture, x, 3);
    EXPECT_EQ(capture.writePos.load(), x.size() / static_cast<size_t>(c.decimation)) << c.rate;
  }
}

double rms(const float* x, size_t n) {
  double sum = 0.0;
  for (size_t i = 0; i < n; ++i) sum += static_cast<double>(x[i]) * x[i];
  return std::sqrt(sum / static_cast<double>(n));
}

// The stages low-pass before they drop samples: a tone below the new Nyquist frequency keeps
// its level (a sine of amplitude a has RMS a / sqrt 2); one above it is removed, not folded.
TEST(ListenCapture, DecimationFiltersBeforeItDrops) {
  struct Case {
    double rate;
    double hz;
    double expectedRms;
    double tolerance;
  };
  const double a = 0.25;
  const Case cases[] = {
      {96000.0, 1000.0, a / std::sqrt(2.0), 0.01},
      {96000.0, 35000.0, 0.0, 0.002},
      {192000.0, 1000.0, a / std::sqrt(2.0), 0.01},
      {192000.0, 40000.0, 0.0, 0.002},
  };
  for (const Case& c : cases) {
    ListenCapture capture;
    running(capture, c.rate);
    feedAll(capture, sine(c.hz, c.rate, static_cast<size_t>(c.rate)));  // one second
    const size_t skip = 200;  // the filters' start
    const size_t n = static_cast<size_t>(capture.writePos.load()) - skip;
    EXPECT_NEAR(rms(capture.buffer.data() + skip, n), c.expectedRms, c.tolerance) << c.rate << " Hz " << c.hz;
  }
}

TEST(ListenCapture, CancelAndOtherStatesTakeNothing) {
  ListenCapture capture;
  running(capture, 48000.0);
  const std::vector<float> x = sine(220.0, 48000.0, kBlock);
  capture.cancel.store(true);
  EXPECT_FALSE(capture.feed(x.data(), nullptr, kBlock));
  EXPECT_EQ(capture.state.load(), zd::fit::kCaptureIdle);
  for (const int32_t state : {zd::fit::kCaptureIdle, zd::fit::kCaptureCaptured, zd::fit::kCaptureAnalysing}) {
    capture.state.store(state);
    capture.cancel.store(false);
    EXPECT_FALSE(capture.feed(x.data(), nullptr, kBlock)) << state;
    EXPECT_EQ(capture.state.load(), state);
  }
  EXPECT_EQ(capture.writePos.load(), 0u);
  EXPECT_EQ(capture.voicedSeconds.load(), 0.0f);
}

}  // namespace
