// The card page's copies of the runner's state: the amounts (as percent, except while the
// user edits them) and the waveform overview (only when a new result arrives).
#include <gtest/gtest.h>

#include <mutex>

#include "tests/ui/PageFixture.hpp"

namespace {

using zd::test::PageUi;

TEST_F(PageUi, AmountsFollowTheRunnerAsPercentExceptWhileEdited) {
  DISTRHO::ZandrelUI& ui = openUi();
  editSettings([](zd::prep::Settings& s) { s = zd::prep::Settings{0.5f, 1.2f, 0.0f, 1.5f, -14.0f, 0.25f}; });
  host->turn();
  const float expected[5] = {50.0f, 120.0f, 0.0f, 150.0f, 25.0f};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(ui.zuzoAmounts[i], expected[i], 1e-4f) << i;
  EXPECT_EQ(ui.zuzoTargetLufs, -14.0f);

  ui.zuzoEditing = true;
  host->setMouse(-100.0f, -100.0f, true);  // the edit's button is still held: the card hands nothing over
  ui.zuzoAmounts[0] = 77.0f;
  editSettings([](zd::prep::Settings& s) {
    s.cleanup = 1.0f;
    s.targetLufs = -20.0f;
  });
  host->turn();
  EXPECT_EQ(ui.zuzoAmounts[0], 77.0f) << "the user's value is kept while editing";
  EXPECT_EQ(ui.zuzoTargetLufs, -14.0f);

  ui.zuzoEditing = false;
  host->turn();
  EXPECT_NEAR(ui.zuzoAmounts[0], 100.0f, 1e-4f);
  EXPECT_EQ(ui.zuzoTargetLufs, -20.0f);
}

TEST_F(PageUi, OverviewIsCopiedOnlyWhenTheResultGenerationChanges) {
  DISTRHO::ZandrelUI& ui = openUi();
  host->turn();
  const int generation = status().generation;
  EXPECT_EQ(ui.waveGeneration, generation);
  EXPECT_EQ(ui.waveOverview.points, 0);

  // New curves under the same generation are not a new result.
  editOverview([](zd::prep::WaveOverview& o) {
    o.points = 3;
    o.sourceEnvelope = {0.1f, 0.5f, 0.2f};
    o.preparedEnvelope = {0.3f, 0.4f, 0.3f};
    o.levelChange = {-1.0f, 0.0f, 2.5f};
    o.pointKinds = {0, 1, 2};
  });
  host->turn();
  EXPECT_EQ(ui.waveOverview.points, 0);
  EXPECT_TRUE(ui.waveOverview.sourceEnvelope.empty());

  editStatus([&](zd::prep::Status& s) { s.generation = generation + 1; });
  host->turn();
  EXPECT_EQ(ui.waveGeneration, generation + 1);
  EXPECT_EQ(ui.waveOverview.points, 3);
  EXPECT_EQ(ui.waveOverview.sourceEnvelope, (std::vector<float>{0.1f, 0.5f, 0.2f}));
  EXPECT_EQ(ui.waveOverview.preparedEnvelope, (std::vector<float>{0.3f, 0.4f, 0.3f}));
  EXPECT_EQ(ui.waveOverview.levelChange, (std::vector<float>{-1.0f, 0.0f, 2.5f}));
  EXPECT_EQ(ui.waveOverview.pointKinds, (std::vector<std::uint8_t>{0, 1, 2}));

  // The window's copy stays its own: a later change under the same generation is not seen.
  editOverview([](zd::prep::WaveOverview& o) { o.sourceEnvelope[0] = 0.9f; });
  host->turn();
  EXPECT_EQ(ui.waveOverview.sourceEnvelope[0], 0.1f);
}

}  // namespace
