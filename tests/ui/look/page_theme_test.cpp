// The theme button and its popup on the real window object, driven with the mouse: the
// theme choice and the softness go to the settings file at the moments they should.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include "core/files/AppSettings.hpp"
#include "tests/ui/PageFixture.hpp"
#include "ui/look/Palette.hpp"

namespace {

using zd::test::PageUi;
using zd::test::PageProbe;

std::string settingsFile() {
  std::ifstream in(zd::appSettingsPath());
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool fileHas(const std::string& line) { return settingsFile().find(line + "\n") != std::string::npos; }

class PageTheme : public PageUi {
 protected:
  void SetUp() override {
    PageUi::SetUp();
    // The settings are the process's own: every test starts from the dark theme.
    std::lock_guard<std::mutex> lock(zd::appSettingsMutex());
    zd::loadAppSettings();
    zd::appSettings().lightTheme = false;
    zd::appSettings().lightSoftness = 60;
    zd::appSettings().darkSoftness = 0;
    zd::saveAppSettings();
  }

  void moveTo(ImVec2 at, bool down = false) {
    host->setMouse(at.x, at.y, down);
    host->turn();
  }
  void click(ImVec2 at) {
    moveTo(at);
    moveTo(at, true);
    moveTo(at);
  }
  // Opens the popup with the theme button and lets it settle (a popup measures itself
  // in its first frame).
  void openPopup() {
    PageProbe probe("theme button");
    host->turn();
    ASSERT_TRUE(probe.seenLastFrame(0));
    click(probe.centre(0));
    host->turn();
    host->turn();
  }
};

TEST_F(PageTheme, ChoosingLightWritesTheFileAndChoosingItAgainDoesNothing) {
  openUi();
  openPopup();
  PageProbe probe("light button", "dark button");
  host->turn();
  ASSERT_TRUE(probe.seenLastFrame(0)) << "the popup is open";
  EXPECT_LT(probe.max(1).x, probe.min(0).x) << "DARK comes first";
  click(probe.centre(0));
  EXPECT_TRUE(zd::ui::themeIsLight);
  EXPECT_TRUE(fileHas("colortheme=light"));

  // The theme in force: nothing is written (the file, removed here, stays away).
  ASSERT_EQ(std::remove(zd::appSettingsPath().c_str()), 0);
  host->turn();
  ASSERT_TRUE(probe.seenLastFrame(0)) << "the popup stays open";
  click(probe.centre(0));
  EXPECT_TRUE(zd::ui::themeIsLight);
  EXPECT_TRUE(settingsFile().empty());

  click(probe.centre(1));
  EXPECT_FALSE(zd::ui::themeIsLight);
  EXPECT_TRUE(fileHas("colortheme=dark"));
}

TEST_F(PageTheme, SoftnessDragFollowsLiveAndIsWrittenOnceWhenReleased) {
  openUi();
  openPopup();
  PageProbe probe("softness slider", "softness reset");
  host->turn();
  ASSERT_TRUE(probe.seenLastFrame(0));
  const ImVec2 lo = probe.min(0), hi = probe.max(0);
  const float y = (lo.y + hi.y) / 2;
  const ImVec4 bgBefore = zd::ui::colWindowBg;

  moveTo(ImVec2(lo.x + 0.3f * (hi.x - lo.x), y));
  moveTo(ImVec2(lo.x + 0.3f * (hi.x - lo.x), y), true);
  for (int i = 4; i <= 9; ++i) moveTo(ImVec2(lo.x + 0.1f * i * (hi.x - lo.x), y), true);
  // Mid-drag: the dark softness and the window's colours moved, the file did not.
  const int dragged = zd::appSettings().darkSoftness.load();
  EXPECT_GT(dragged, 70);
  EXPECT_NE(zd::ui::colWindowBg.x, bgBefore.x);
  EXPECT_TRUE(fileHas("dark_softness=0"));

  moveTo(ImVec2(lo.x + 0.9f * (hi.x - lo.x), y));
  EXPECT_TRUE(fileHas("dark_softness=" + std::to_string(dragged)));
  EXPECT_EQ(zd::appSettings().lightSoftness.load(), 60) << "only the theme in force changes";

  // RESET writes at once, and the colours return to the unsoftened dark theme.
  ASSERT_TRUE(probe.seenLastFrame(1));
  click(probe.centre(1));
  EXPECT_TRUE(fileHas("dark_softness=0"));
  EXPECT_EQ(zd::ui::colWindowBg.x, bgBefore.x);
}

}  // namespace
