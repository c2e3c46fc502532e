// The theme popup in the real window: choosing LIGHT turns the window light at once,
// is written to the settings file and holds when the program starts again.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/gui/PageWindow.hpp"

namespace {

using namespace zd::test;

// The window background outside every card: left of the cards, below the header.
constexpr int kBackgroundX = 6;
constexpr int kBackgroundY = 400;

// Within 3 of (r, g, b) on each channel (the window system may round a colour by one).
void expectColour(const Rgb& c, int r, int g, int b, const char* what) {
  EXPECT_LE(std::abs(c.r - r), 3) << what << ": " << c.r << "," << c.g << "," << c.b;
  EXPECT_LE(std::abs(c.g - g), 3) << what << ": " << c.r << "," << c.g << "," << c.b;
  EXPECT_LE(std::abs(c.b - b), 3) << what << ": " << c.r << "," << c.g << "," << c.b;
}

TEST(themeWindow, LightChosenInThePopupShowsAtOnceIsSavedAndHoldsAfterARestart) {
  ZD_REQUIRE_DISPLAY(display);
  ZD_REQUIRE_TOOL("import");
  const ImVec2 themeButton = themeButtonCentre();

  const std::string data = makeTempFolder("gui-theme");
  const std::string shots = shotFolder();
  PageApp app = startPageApp(display, data);
  ASSERT_FALSE(app.window.empty()) << readText(app.log);
  waitForWindowSize(display, app, "960x724");
  display.xdotool("mousemove --window " + app.window + " 480 700");
  std::this_thread::sleep_for(1800ms);  // the header stroke has drawn itself in
  ASSERT_TRUE(screenshot(display, app, data + "/dark.png"));
  // The dark window background, 0.047 0.045 0.043.
  expectColour(pixelAt(data + "/dark.png", kBackgroundX, kBackgroundY), 12, 11, 11, "dark");

  // Open the popup, then park the pointer where it shows no tooltip and lights nothing.
  clickAt(display, app, themeButton.x, themeButton.y);
  display.xdotool("mousemove --window " + app.window + " 480 700");
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(screenshot(display, app, shots + "/theme-popup.png"));
  // The popup is what changed. Inside it: 12 x 10 units of padding, the 13 px caption line
  // and 6 units of spacing above the two 100 x 26 buttons, DARK, 8 units, then LIGHT.
  const PixelBox popup = changedBox(data + "/dark.png", shots + "/theme-popup.png");
  ASSERT_GT(popup.w, 200) << popup.x << "," << popup.y << " " << popup.w << "x" << popup.h;
  ASSERT_GT(popup.h, 60);
  clickAt(display, app, popup.x + 12 + 100 + 8 + 50, popup.y + 10 + 13 + 6 + 13);
  display.xdotool("mousemove --window " + app.window + " 480 700");
  std::this_thread::sleep_for(400ms);
  ASSERT_TRUE(screenshot(display, app, shots + "/page-light.png"));
  // The light background 0.878 0.886 0.902 at the light theme's softness of 60 %: blended
  // 0.65 x 0.6 = 39 % of the way to the grey 0.55 0.56 0.58, so 0.750 0.759 0.776.
  expectColour(pixelAt(shots + "/page-light.png", kBackgroundX, kBackgroundY), 191, 194, 198, "light");
  EXPECT_NE(readText(data + "/settings.txt").find("colortheme=light\n"), std::string::npos)
      << readText(data + "/settings.txt");
  EXPECT_EQ(stopPageApp(app), 0) << readText(app.log);

  PageApp again = startPageApp(display, data);
  ASSERT_FALSE(again.window.empty()) << readText(again.log);
  waitForWindowSize(display, again, "960x724");
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(screenshot(display, again, data + "/restarted.png"));
  expectColour(pixelAt(data + "/restarted.png", kBackgroundX, kBackgroundY), 191, 194, 198, "after the restart");
  EXPECT_EQ(stopPageApp(again), 0) << readText(again.log);
}

}  // namespace
