// The song listener: its layout per rate, how it answers a rate change during a listen,
// the producer side of a listen, and how loud moments become excerpts of the history.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "master/analysis/SongListener.hpp"

namespace {

using zd::master::SongListener;

// Sample s of the history carries its own index (exact in float below 2^20), so a copy
// shows where it was taken from.
float stamp(std::int64_t s) { return static_cast<float>(s % 1048576) / 1048576.0f; }

// A prepared listener in a listen whose history holds `seconds` of stamped audio (the
// right channel the negated left).
std::unique_ptr<SongListener> listening(double fs, double seconds) {
  auto l = std::make_unique<SongListener>();
  l->prepare(fs);
  EXPECT_TRUE(l->beginListen());
  const auto total = static_cast<std::int64_t>(seconds * fs);
  std::vector<float> left(4096), right(4096);
  for (std::int64_t at = 0; at < total; at += 4096) {
    const int n = static_cast<int>(std::min<std::int64_t>(4096, total - at));
    for (int i = 0; i < n; ++i) {
      left[static_cast<std::size_t>(i)] = stamp(at + i);
      right[static_cast<std::size_t>(i)] = -stamp(at + i);
    }
    l->appendBlock(left.data(), right.data(), n);
  }
  EXPECT_EQ(l->historyWritten(), total);
  return l;
}

void collect(SongListener& l) {
  std::lock_guard<std::mutex> lock(l.mutex());
  l.collectLoudMoments();
}

std::vector<float> levels(const SongListener& l) {
  std::vector<float> v;
  for (const zd::master::Excerpt& e : l.excerpts()) v.push_back(e.level);
  return v;
}

// Every excerpt holds the excerpt length of both channels from its start on, and its
// start in seconds matches its start sample.
void expectCopiesOfTheHistory(const SongListener& l) {
  ASSERT_EQ(l.excerpts().size(), l.excerptStarts().size());
  for (std::size_t i = 0; i < l.excerpts().size(); ++i) {
    const zd::master::Excerpt& e = l.excerpts()[i];
    const auto start = static_cast<std::int64_t>(l.excerptStarts()[i]);
    ASSERT_EQ(static_cast<std::int64_t>(e.left.size()), l.excerptLength());
    ASSERT_EQ(static_cast<std::int64_t>(e.right.size()), l.excerptLength());
    EXPECT_DOUBLE_EQ(e.start, static_cast<double>(start) / l.sampleRate());
    for (std::int64_t j = 0; j < l.excerptLength(); ++j) {
      ASSERT_EQ(e.left[static_cast<std::size_t>(j)], stamp(start + j)) << "excerpt " << i << " sample " << j;
      ASSERT_EQ(e.right[static_cast<std::size_t>(j)], -stamp(start + j)) << "excerpt " << i << " sample " << j;
    }
  }
}

constexpr double kLow = 8000.0;  // 90 s of history in 720,000 samples, 6 s excerpts of 48,000

// ---------------------------------------------------------------- prepare

TEST(SongListenerPrepare, LaysOutHistoryExcerptsAnalyzerAndRing) {
  SongListener l;
  EXPECT_EQ(l.sampleRate(), 48000.0);
  EXPECT_EQ(l.historyLength(), 0);
  EXPECT_EQ(l.state(), SongListener::kIdle);
  // The first prepare at the placeholder rate still lays everything out.
  EXPECT_FALSE(l.prepare(48000.0));
  EXPECT_EQ(l.historyLength(), 4320000);
  EXPECT_EQ(l.excerptLength(), 288000);
  EXPECT_EQ(l.analyzer().frameLength(), 8192);
  EXPECT_EQ(l.songRing().decimation.load(), 2);

  // Lengths are truncated; the song ring takes the fewest halvings to 16 kHz.
  EXPECT_FALSE(l.prepare(22050.7));
  EXPECT_EQ(l.historyLength(), 1984563);  // 90 × 22050.7 = 1,984,563
  EXPECT_EQ(l.excerptLength(), 132304);   // 6 × 22050.7 = 132,304.2
  EXPECT_EQ(l.songRing().decimation.load(), 1);
  EXPECT_DOUBLE_EQ(l.songRing().decimatedRate.load(), 11025.35);
  EXPECT_EQ(l.analyzer().sampleRate(), 22050.7);
  EXPECT_EQ(l.songRing().written.load(), 0);
  EXPECT_EQ(l.songRing().position.load(), -1);
  EXPECT_TRUE(l.historyLeft().empty());
}

// A listen that is running (listening, or its end asked for) is abandoned by a new rate and
// only then; the same rate changes nothing at all.
TEST(SongListenerPrepare, NewRateAbandonsARunningListenAndTheSameRateChangesNothing) {
  auto l = listening(kLow, 20.0);
  l->pushMoment(100000, -10.0f);
  collect(*l);
  ASSERT_EQ(l->excerpts().size(), 1u);

  EXPECT_FALSE(l->prepare(kLow));
  EXPECT_EQ(l->state(), SongListener::kListening);
  EXPECT_EQ(l->historyWritten(), 160000);
  EXPECT_EQ(l->historyLeft().size(), 720000u);
  EXPECT_EQ(l->excerpts().size(), 1u);
  EXPECT_EQ(l->analyzer().meter().totalSamples, 160000);

  EXPECT_TRUE(l->prepare(11025.0));
  EXPECT_EQ(l->state(), SongListener::kIdle);
  EXPECT_TRUE(l->excerpts().empty());
  EXPECT_TRUE(l->excerptStarts().empty());
  EXPECT_TRUE(l->historyLeft().empty());
  EXPECT_TRUE(l->historyRight().empty());
  EXPECT_EQ(l->historyWritten(), 0);
  EXPECT_EQ(l->historyLength(), 992250);

  struct Case {
    const char* name;
    bool askEnd;
    bool finishFirst;
    bool abandoned;
    std::int32_t stateAfter;
  };
  const Case cases[] = {
      {"analysis asked", true, false, true, SongListener::kIdle},
      {"done", false, true, false, SongListener::kDone},
  };
  for (const Case& c : cases) {
    auto k = listening(kLow, 1.0);
    if (c.askEnd) {
      ASSERT_TRUE(k->requestEnd());
    }
    if (c.finishFirst) {
      std::lock_guard<std::mutex> lock(k->mutex());
      k->finish(true);
    }
    EXPECT_EQ(k->prepare(16000.0), c.abandoned) << c.name;
    EXPECT_EQ(k->state(), c.stateAfter) << c.name;
  }
}

// ---------------------------------------------------------------- producer side and finish

TEST(SongListenerListen, ProducerSideStartsFeedsAndEnds) {
  SongListener l;
  EXPECT_FALSE(l.beginListen());  // not laid out yet
  l.prepare(48000.0);
  const std::vector<float> left(1000, 0.5f), right(1000, 0.3f);
  l.appendBlock(left.data(), right.data(), 1000);  // not listening: ignored
  EXPECT_EQ(l.historyWritten(), 0);
  EXPECT_FALSE(l.requestEnd());

  ASSERT_TRUE(l.beginListen());
  EXPECT_FALSE(l.beginListen());
  EXPECT_EQ(l.state(), SongListener::kListening);
  ASSERT_EQ(l.historyLeft().size(), 4320000u);
  ASSERT_EQ(l.historyRight().size(), 4320000u);
  l.appendBlock(left.data(), right.data(), 1000);
  l.appendBlock(left.data(), nullptr, 0);
  EXPECT_EQ(l.historyWritten(), 1000);
  EXPECT_EQ(l.historyLeft()[999].load(), 0.5f);
  EXPECT_EQ(l.historyRight()[999].load(), 0.3f);
  EXPECT_EQ(l.analyzer().meter().totalSamples, 1000);
  // The song ring: the mid signal, four samples averaged into one at 48 kHz.
  EXPECT_EQ(l.songRing().written.load(), 250);
  EXPECT_EQ(l.songRing().position.load(), 999);
  EXPECT_FLOAT_EQ(l.songRing().ring[249].load(), 0.4f);
  l.appendBlock(left.data(), nullptr, 2);  // mono: the left for both; half a group stays open
  EXPECT_EQ(l.historyRight()[1001].load(), 0.5f);
  EXPECT_EQ(l.songRing().written.load(), 250);

  EXPECT_TRUE(l.requestEnd());
  EXPECT_EQ(l.state(), SongListener::kAnalysisAsked);
  l.appendBlock(left.data(), right.data(), 1000);  // the end was asked: no more feeding
  EXPECT_EQ(l.historyWritten(), 1002);
}

TEST(SongListenerListen, FinishReleasesTheListen) {
  for (const bool keep : {true, false}) {
    auto l = listening(kLow, 10.0);
    l->pushMoment(60000, -12.0f);
    collect(*l);
    ASSERT_EQ(l->excerpts().size(), 1u);
    {
      std::lock_guard<std::mutex> lock(l->mutex());
      l->finish(keep);
    }
    EXPECT_EQ(l->state(), keep ? SongListener::kDone : SongListener::kIdle);
    EXPECT_EQ(l->excerpts().capacity(), 0u);
    EXPECT_TRUE(l->excerptStarts().empty());
    EXPECT_EQ(l->historyLeft().capacity(), 0u);
    EXPECT_EQ(l->historyRight().capacity(), 0u);
  }
}

// Outside a listen the history is empty: collecting reads nothing, and the moments wait.
TEST(SongListenerCollect, WithoutHistoryNothingIsRead) {
  SongListener l;
  l.prepare(kLow);
  l.pushMoment(60000, -10.0f);
  l.pushMoment(70000, -9.0f);
  collect(l);
  EXPECT_EQ(l.momentsPending(), 2u);
  EXPECT_TRUE(l.excerpts().empty());
}

// ---------------------------------------------------------------- collecting moments

// Moments 6 s apart never compete with each other: six fill the places, then each louder
// one takes the place of the first quietest.
TEST(SongListenerCollect, KeepsTheSixLoudestApartMoments) {
  auto l = listening(kLow, 60.0);
  const std::int64_t e = l->excerptLength();
  for (int i = 0; i < 7; ++i) l->pushMoment(e * (i + 1), -10.0f + static_cast<float>(i));
  collect(*l);
  EXPECT_EQ(levels(*l), (std::vector<float>{-4.0f, -9.0f, -8.0f, -7.0f, -6.0f, -5.0f}));
  EXPECT_EQ(l->excerptStarts()[0], static_cast<double>(6 * e));
  EXPECT_EQ(l->momentsPending(), 0u);

  l->pushMoment(e * 8, -9.5f);  // quieter than every kept one
  collect(*l);
  EXPECT_EQ(levels(*l), (std::vector<float>{-4.0f, -9.0f, -8.0f, -7.0f, -6.0f, -5.0f}));

  l->pushMoment(e * 9, -3.0f);
  collect(*l);
  EXPECT_EQ(levels(*l), (std::vector<float>{-4.0f, -3.0f, -8.0f, -7.0f, -6.0f, -5.0f}));
  EXPECT_EQ(l->excerptStarts()[1], static_cast<double>(8 * e));
  expectCopiesOfTheHistory(*l);

  // A moment before one excerpt length has nothing to end.
  l->pushMoment(e - 1, 0.0f);
  collect(*l);
  EXPECT_EQ(levels(*l), (std::vector<float>{-4.0f, -3.0f, -8.0f, -7.0f, -6.0f, -5.0f}));
}

// A moment within an excerpt length of a kept excerpt replaces it only when more than
// 0.5 dB louder.
TEST(SongListenerCollect, CloseMomentReplacesOnlyWhenClearlyLouder) {
  const struct {
    float above;
    bool replaces;
  } cases[] = {{0.4f, false}, {0.5f, false}, {0.6f, true}};
  for (const auto& c : cases) {
    auto l = listening(kLow, 30.0);
    const std::int64_t p = 10 * static_cast<std::int64_t>(kLow);
    l->pushMoment(p, -10.0f);
    l->pushMoment(p + 2 * static_cast<std::int64_t>(kLow), -10.0f + c.above);
    collect(*l);
    ASSERT_EQ(l->excerpts().size(), 1u) << c.above;
    EXPECT_EQ(l->excerpts()[0].level, c.replaces ? -10.0f + c.above : -10.0f) << c.above;
    const double start = static_cast<double>(p - l->excerptLength() + (c.replaces ? 2 * 8000 : 0));
    EXPECT_EQ(l->excerptStarts()[0], start) << c.above;
    EXPECT_DOUBLE_EQ(l->excerpts()[0].start, start / kLow) << c.above;
  }
}

// The history wrapped: copies follow it across its end.
TEST(SongListenerCollect, CopiesFollowTheHistoryAcrossItsEnd) {
  auto l = listening(kLow, 100.0);
  const std::int64_t start = 716000;  // runs over the end at 720,000
  l->pushMoment(start + l->excerptLength(), -6.0f);
  collect(*l);
  ASSERT_EQ(l->excerpts().size(), 1u);
  expectCopiesOfTheHistory(*l);
}

// At 48 kHz with the history full, an excerpt starting 89.5 s back has less than a
// second left before the writer reaches it; one starting 88.5 s back is taken.
TEST(SongListenerCollect, SkipsExcerptsTheWriterIsAboutToReach) {
  auto l = listening(48000.0, 90.0);
  const std::int64_t newest = l->historyWritten();
  const std::int64_t e = l->excerptLength();
  l->pushMoment(newest - 4296000 + e, -5.0f);  // 89.5 s
  l->pushMoment(newest - 4272001 + e, -5.0f);  // one sample past the margin
  l->pushMoment(newest - 4248000 + e, -6.0f);  // 88.5 s
  collect(*l);
  ASSERT_EQ(l->excerpts().size(), 1u);
  EXPECT_EQ(l->excerpts()[0].level, -6.0f);
  EXPECT_EQ(l->excerptStarts()[0], static_cast<double>(newest - 4248000));
  EXPECT_EQ(l->momentsPending(), 0u);
}

// With more than 16,368 moments pending only the newest 16,368 are read: of two usable
// moments, the one just outside that span is never seen.
TEST(SongListenerCollect, ReadsAtMostTheNewest16368Moments) {
  const struct {
    int pushed;
    int firstRead;
  } cases[] = {{16368, 0}, {16369, 1}, {20000, 20000 - 16368}};
  for (const auto& c : cases) {
    auto l = listening(kLow, 20.0);
    const std::int64_t e = l->excerptLength();
    for (int i = 0; i < c.pushed; ++i) {
      if (i == c.firstRead - 1) {
        l->pushMoment(e, -1.0f);
      } else if (i == c.firstRead) {
        l->pushMoment(3 * e, -2.0f);
      } else {
        l->pushMoment(0, 0.0f);  // ends before one excerpt length: skipped
      }
    }
    collect(*l);
    EXPECT_EQ(levels(*l), (std::vector<float>{-2.0f})) << c.pushed;
    EXPECT_EQ(l->momentsPending(), 0u) << c.pushed;
  }
}

}  // namespace
