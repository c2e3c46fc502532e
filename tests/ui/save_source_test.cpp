// Save as through the window's save panel, after the loaded recording was renamed in the
// file manager: the new name is still the original, so the save is refused and the
// recording is left as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/TestSupport.hpp"
#include "tests/ui/UiFixture.hpp"
#include "tests/zuzo/AudioFixtures.hpp"

using SaveSource = zd::test::UiFixture;

TEST_F(SaveSource, SaveAsOntoTheRenamedSourceIsRefused) {
  const std::string folder = zd::test::makeTempFolder("save-source");
  const std::string take = folder + "/take.wav";
  const std::string renamed = folder + "/renamed.wav";
  ASSERT_TRUE(zd::test::writeToneWav(take));
  DISTRHO::ZandrelUI& ui = openUi();
  host->turn();
  runner().requestLoad(take);
  ASSERT_TRUE(waitForStatus([](const zd::prep::Status& s) { return !s.busy && s.hasResult; },
                            std::chrono::seconds(60)));
  const std::vector<unsigned char> original = zd::test::readBytes(take);
  ASSERT_EQ(std::rename(take.c_str(), renamed.c_str()), 0);

  const int saves = status().saveCount;
  ui.dialogPurpose = 0;
  ASSERT_TRUE(zd::FileDialog::open(*host, ui.fileDialog, 1, "", ""));
  host->panelAnswers.push_back({true, renamed});
  host->turn();
  ASSERT_TRUE(waitForStatus([&](const zd::prep::Status& s) { return s.saveCount > saves; }));
  EXPECT_EQ(status().saveError, "The original recording is never overwritten. Choose another name.");
  EXPECT_TRUE(status().savedPath.empty());
  EXPECT_EQ(zd::test::readBytes(renamed), original);
}
