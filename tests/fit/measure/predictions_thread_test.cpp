/*
 * Starts six threads behind a shared flag, has them call the two prediction functions at once,
 * then compares their results with calls made after all have joined.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "analysis/VoiceModel.hpp"
#include "fit/measure/Predictions.hpp"

namespace {

// Threads that make the process's first predictions together, while the
// one-time K-weighting and curve tables are being built, all get the values
// a later call gives.
TEST(FitPredictionsThreads, FirstCallsFromManyThreadsAgree) {
  zd::analysis::VoiceModel voice;
  for (int i = 0; i < zd::analysis::VoiceModel::kCurvePoints; ++i) {
    voice[zd::analysis::VoiceModel::kToneCurve + i] = -0.25f * static_cast<float>(i);
    voice[zd::analysis::VoiceModel::kVoicedMask + i] = 1.0f;
  }
  float before[64] = {};
  float after[64] = {};
  const float boost[8] = {1.0f, 2.0f, 6000.0f, 4.0f, 0.7071f, 24.0f, 0.0f, 0.0f};
  // Only slots 48 to 55 differ between the two arrays, so the predicted loudness change comes from
  // these eight values alone.
  for (int j = 0; j < 8; ++j) after[48 + j] = boost[j];

  constexpr int kThreads = 6;
  // Holds early threads back until the last one exists; otherwise the first could finish its calls
  // before the others start.
  std::atomic<bool> go{false};
  std::vector<float> eq(kThreads);
  std::vector<double> kw(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      // Even threads enter through predictEqLoudness, odd ones through kWeightingDb, so both
      // orders of first use overlap.
      if (t % 2 == 0) {
        eq[t] = zd::fit::predictEqLoudness(voice, before, after, 255u, true, 48000.0);
        kw[t] = zd::fit::kWeightingDb(1000.0);
      } else {
        kw[t] = zd::fit::kWeightingDb(1000.0);
        eq[t] = zd::fit::predictEqLoudness(voice, before, after, 255u, true, 48000.0);
      }
    });
  }
  go.store(true);
  for (auto& th : threads) th.join();
  // Must stay after the joins: an earlier call here would do the one-time setup before the threads
  // could compete for it.
  const float eqLater = zd::fit::predictEqLoudness(voice, before, after, 255u, true, 48000.0);
  const double kwLater = zd::fit::kWeightingDb(1000.0);
  // Rules out agreement on a trivial zero.
  EXPECT_GT(eqLater, 0.5f);
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(eq[t], eqLater) << "thread " << t;
    EXPECT_EQ(kw[t], kwLater) << "thread " << t;
  }
}

}  // namespace
