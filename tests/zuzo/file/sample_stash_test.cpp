// The sample stash gives back exactly what it was given, from its file or, where no file
// can be made, from memory; a copy shares what it holds, and a stash that cannot read its
// file back says so and holds nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "zuzo/file/SampleStash.hpp"

namespace {

using zd::SampleStash;

// Values whose bits a float round trip through text or arithmetic would change.
std::vector<float> awkwardSamples(std::size_t n, float seed) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = seed / static_cast<float>(i + 3) - 1e-38f * static_cast<float>(i % 5);
  return v;
}

// Sets TMPDIR for the test's life and puts the old value back.
class TmpDir {
 public:
  explicit TmpDir(const char* dir) {
    if (const char* old = std::getenv("TMPDIR")) old_ = old, had_ = true;
    ::setenv("TMPDIR", dir, 1);
  }
  ~TmpDir() {
    if (had_) {
      ::setenv("TMPDIR", old_.c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

 private:
  std::string old_;
  bool had_ = false;
};

TEST(SampleStash, GivesBackEveryPartBitForBitFromAFileOrFromMemory) {
  const std::string folder = ::testing::TempDir();
  for (const char* dir : {folder.c_str(), "/nonexistent-folder-for-the-stash"}) {
    const TmpDir tmp(dir);
    const std::vector<float> a = awkwardSamples(200001, 0.7f);
    const std::vector<float> b = awkwardSamples(3, -0.2f);
    const std::vector<float> none;
    SampleStash stash;
    EXPECT_FALSE(stash.holds());
    stash.keep({&a, &none, &b});
    ASSERT_TRUE(stash.holds()) << dir;
    EXPECT_EQ(stash.inFile(), dir == folder.c_str()) << dir;
    std::vector<float> ra(7, 1.0f), rn(4, 1.0f), rb;
    ASSERT_TRUE(stash.restore({&ra, &rn, &rb})) << dir;
    EXPECT_EQ(ra, a);
    EXPECT_TRUE(rn.empty());
    EXPECT_EQ(rb, b);
    // A piece of a part, its very end included, and of a part after others; one reaching past
    // its part is refused and leaves the stash holding.
    std::vector<float> piece(5);
    ASSERT_TRUE(stash.readPiece(0, 199996, 5, piece.data())) << dir;
    EXPECT_EQ(piece, std::vector<float>(a.end() - 5, a.end()));
    ASSERT_TRUE(stash.readPiece(2, 1, 2, piece.data())) << dir;
    EXPECT_EQ(piece[0], b[1]);
    EXPECT_EQ(piece[1], b[2]);
    EXPECT_FALSE(stash.readPiece(2, 2, 2, piece.data()));
    EXPECT_FALSE(stash.readPiece(3, 0, 1, piece.data()));
    EXPECT_TRUE(stash.holds());
    EXPECT_EQ(stash.partSize(0), a.size());
    // It still holds after a restore, for the next one.
    std::vector<float> scaled;
    ASSERT_TRUE(stash.restoreScaled(2, 0.3f, scaled));
    ASSERT_EQ(scaled.size(), b.size());
    for (std::size_t i = 0; i < b.size(); ++i) EXPECT_EQ(scaled[i], b[i] * 0.3f);
    // A copy shares what it holds and outlives the original.
    SampleStash copy;
    {
      const SampleStash original = stash;
      copy = original;
    }
    stash.forget();
    ASSERT_TRUE(copy.restore({&ra, &rn, &rb}));
    EXPECT_EQ(ra, a);
    EXPECT_EQ(rb, b);
  }
}

TEST(SampleStash, MadePieceByPieceEqualsTheWholePart) {
  const TmpDir tmp(::testing::TempDir().c_str());
  const std::vector<float> left = awkwardSamples(150000, 0.9f);
  const std::vector<float> right = awkwardSamples(150000, -0.4f);
  SampleStash stash;
  stash.keepMade(left.size(), [&](std::size_t first, std::size_t n, float* out) {
    for (std::size_t i = 0; i < n; ++i) out[i] = (left[first + i] + right[first + i]) * 0.5f;
  });
  std::vector<float> mix;
  ASSERT_TRUE(stash.restore({&mix}));
  ASSERT_EQ(mix.size(), left.size());
  for (std::size_t i = 0; i < mix.size(); ++i) ASSERT_EQ(mix[i], (left[i] + right[i]) * 0.5f) << i;
}

TEST(SampleStash, AFileLetGoIsWrittenOverByTheNextStashThatNeedsOne) {
  const TmpDir tmp(::testing::TempDir().c_str());
  const std::vector<float> big = awkwardSamples(300000, 0.8f);
  const std::vector<float> small = awkwardSamples(1000, -0.6f);
  const std::vector<float> other = awkwardSamples(5000, 0.3f);
  // Kept whole or made piece by piece, into the file the stash before let go.
  for (const bool made : {false, true}) {
    {
      SampleStash first;
      first.keep({&big, &big});
    }
    SampleStash next;
    if (made) {
      next.keepMade(small.size(), [&](std::size_t at, std::size_t n, float* out) {
        std::copy_n(small.begin() + static_cast<std::ptrdiff_t>(at), n, out);
      });
    } else {
      next.keep({&small});
    }
    ASSERT_TRUE(next.inFile());
    ASSERT_EQ(next.partCount(), 1u);
    std::vector<float> back;
    ASSERT_TRUE(next.restore({&back})) << made;
    EXPECT_EQ(back, small) << made;
    std::vector<float> past(1);
    EXPECT_FALSE(next.readPiece(0, small.size(), 1, past.data())) << made;
    // A stash that needs a file meanwhile gets one of its own.
    SampleStash beside;
    beside.keep({&other});
    ASSERT_TRUE(beside.restore({&back}));
    EXPECT_EQ(back, other);
    ASSERT_TRUE(next.restore({&back}));
    EXPECT_EQ(back, small) << made;
  }
}

TEST(SampleStash, AskedForOtherPartsOrNothingKeptItGivesFalseAndHoldsNothing) {
  const TmpDir tmp(::testing::TempDir().c_str());
  const std::vector<float> a = awkwardSamples(10, 0.5f);
  std::vector<float> out;
  SampleStash empty;
  EXPECT_FALSE(empty.restore({&out}));
  SampleStash stash;
  stash.keep({&a});
  std::vector<float> extra;
  EXPECT_FALSE(stash.restore({&out, &extra}));
  EXPECT_FALSE(stash.holds());
  stash.keep({&a});
  EXPECT_FALSE(stash.restoreScaled(1, 1.0f, out));
  EXPECT_FALSE(stash.holds());
}

}  // namespace
