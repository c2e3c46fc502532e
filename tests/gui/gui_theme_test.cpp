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
void expectColour(const Picture::Rgb& c, int r, int g, int b, const char* what) {
  EXPECT_LE(std::abs(c.r - r), 3) << what << ": " << c.r << "," << c.g << "," << c.b;
  EXPECT_LE(std::abs(c.g - g), 3) << what << ": " << c.r << "," << c.g << "," << c.b;
  EXPECT_LE(std::abs(c.b - b), 3) << what << ": " << c.r << "," << c.g << "," << c.b;
}

TEST(ThemeWindow, LightChosenInThePopupShowsAtOnceIsSavedAndHoldsAfterARestart) {
  ZD_REQUIRE_DISPLAY(display);
  ZD_REQUIRE_TOOL("import");
  const ImVec2 themeButton = themeButtonCentre();

  const std::string data = makeTempFolder("gui-theme");
  const std::string shots = shotFolder();
  PageApp app = startPageApp(display, data);
  ASSERT_FALSE(app.window.empty()) << readText(app.log);
  waitForWindowSize(display, app, "960x724");
  const std::string away = "mousemove --window " + app.window + " 480 700";  // no item, no tooltip
  display.xdotool(away);
  Picture dark;
  ASSERT_TRUE(settledPicture(display, app, dark));  // the header stroke has drawn itself in
  // The dark window background, 0.047 0.045 0.043.
  expectColour(dark.at(kBackgroundX, kBackgroundY), 12, 11, 11, "dark");

  // The popup opens below the header, under the theme button at the right: it is what
  // changes there (the logo's stroke at the left may still be drawing itself in). One click,
  // and a generous wait for its answer.
  const int popupTop = 48;
  const int popupLeft = 480;
  const auto popupShows = [&](const Picture& p) {
    const PixelBox box = changedBox(dark, p, popupTop, popupLeft);
    return box.w > 150 && box.h > 60;
  };
  Picture popupOpen;
  // The pointer stays on the button until the popup shows: the window reads the pointer's
  // position when it gets round to the press, which may be well after it was sent.
  clickAt(display, app, themeButton.x, themeButton.y);
  const bool shown = waitForPicture(display, app, popupOpen, popupShows, 60s);
  display.xdotool(away);
  ASSERT_TRUE(shown) << "the theme popup did not open";
  ASSERT_TRUE(settledPicture(display, app, popupOpen));
  EXPECT_TRUE(savePicture(display, app, shots + "/theme-popup.png"));
  // Inside the popup: 12 x 10 units of padding, the 13 px caption line and 6 units of spacing
  // above the two 100 x 26 buttons, DARK, 8 units, then LIGHT.
  const PixelBox popup = changedBox(dark, popupOpen, popupTop, popupLeft);
  SCOPED_TRACE(::testing::Message() << "popup " << popup.x << "," << popup.y << " " << popup.w << "x" << popup.h);
  ASSERT_TRUE(popup.w > 200 && popup.w < 400 && popup.h > 60 && popup.h < 250);

  // LIGHT, clicked once.
  const auto isLight = [](const Picture& p) { return p.at(kBackgroundX, kBackgroundY).r > 100; };
  Picture light;
  clickAt(display, app, popup.x + 12 + 100 + 8 + 50, popup.y + 10 + 13 + 6 + 13);
  const bool turned = waitForPicture(display, app, light, isLight, 60s);
  display.xdotool(away);
  ASSERT_TRUE(turned) << "LIGHT was never taken";
  ASSERT_TRUE(settledPicture(display, app, light));
  EXPECT_TRUE(savePicture(display, app, shots + "/page-light.png"));
  // The light background 0.878 0.886 0.902 at the light theme's softness of 60 %: blended
  // 0.65 x 0.6 = 39 % of the way to the grey 0.55 0.56 0.58, so 0.750 0.759 0.776.
  expectColour(light.at(kBackgroundX, kBackgroundY), 191, 194, 198, "light");
  EXPECT_NE(readText(data + "/settings.txt").find("colortheme=light\n"), std::string::npos)
      << readText(data + "/settings.txt");
  EXPECT_EQ(stopPageApp(app), 0) << readText(app.log);

  PageApp again = startPageApp(display, data);
  ASSERT_FALSE(again.window.empty()) << readText(again.log);
  waitForWindowSize(display, again, "960x724");
  Picture restarted;
  ASSERT_TRUE(settledPicture(display, again, restarted));
  expectColour(restarted.at(kBackgroundX, kBackgroundY), 191, 194, 198, "after the restart");
  EXPECT_EQ(stopPageApp(again), 0) << readText(again.log);
}

}  // namespace
