// The size button over the header badge in the real window: clicks walk the sizes, a
// right click goes back to M. Leaves screenshots of the page at M and XL in gui-shots.
#include <gtest/gtest.h>

#include "tests/gui/PageWindow.hpp"

namespace {

using namespace zd::test;

TEST(SizeWindow, BadgeClicksResizeTheWindowAndRightClickReturnsToMedium) {
  ZD_REQUIRE_TOOL("Xvfb");
  ZD_REQUIRE_TOOL("xdotool");
  ZD_REQUIRE_TOOL("import");
  VirtualDisplay display("1600x1200x24");  // room for the XL window, 1344 x 1014
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  PageApp app = startPageApp(display, makeTempFolder("gui-size"));
  ASSERT_FALSE(app.window.empty()) << readText(app.log);
  std::string geometry = waitForWindowSize(display, app, "960x724");
  ASSERT_NE(geometry.find("960x724"), std::string::npos) << geometry;
  const std::string shots = shotFolder();
  display.xdotool("mousemove --window " + app.window + " 480 700");
  Picture settled;
  EXPECT_TRUE(settledPicture(display, app, settled));  // the header stroke has drawn itself in
  EXPECT_TRUE(savePicture(display, app, shots + "/page-M.png"));

  // The badge starts at (16, 12) units; (24, 24) lies inside it at every size.
  clickAt(display, app, 24, 24);
  geometry = waitForWindowSize(display, app, "1152x869");
  EXPECT_NE(geometry.find("1152x869"), std::string::npos) << "M -> L: " << geometry;
  clickAt(display, app, 24 * 1.2f, 24 * 1.2f, 3);
  geometry = waitForWindowSize(display, app, "960x724");
  EXPECT_NE(geometry.find("960x724"), std::string::npos) << "right click -> M: " << geometry;

  clickAt(display, app, 24, 24);
  waitForWindowSize(display, app, "1152x869");
  clickAt(display, app, 24 * 1.2f, 24 * 1.2f);
  geometry = waitForWindowSize(display, app, "1344x1014");
  EXPECT_NE(geometry.find("1344x1014"), std::string::npos) << "L -> XL: " << geometry;
  // Away from the badge, so its tooltip goes; the fonts are rebuilt for the new size.
  display.xdotool("mousemove --window " + app.window + " 700 990");
  EXPECT_TRUE(settledPicture(display, app, settled));
  EXPECT_TRUE(savePicture(display, app, shots + "/page-XL.png"));

  EXPECT_EQ(stopPageApp(app), 0) << readText(app.log);
}

// A screen 1000 px high: XL (1344 x 1014) would not fit, so the badge steps from L to S.
// With the desktop's text scaled by 1.5 (Xft.dpi 144), M would be 1440 x 1086: the window
// opens as S, the largest size that fits.
TEST(SizeWindow, OnASmallScreenTheSizesThatDoNotFitArePassedOver) {
  ZD_REQUIRE_TOOL("Xvfb");
  ZD_REQUIRE_TOOL("xdotool");
  ZD_REQUIRE_TOOL("xprop");
  {
    VirtualDisplay display("1280x1000x24");
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    PageApp app = startPageApp(display, makeTempFolder("gui-size-small"));
    ASSERT_FALSE(app.window.empty()) << readText(app.log);
    std::string geometry = waitForWindowSize(display, app, "960x724");
    ASSERT_NE(geometry.find("960x724"), std::string::npos) << geometry;
    clickAt(display, app, 24, 24);
    geometry = waitForWindowSize(display, app, "1152x869");
    ASSERT_NE(geometry.find("1152x869"), std::string::npos) << "M -> L: " << geometry;
    clickAt(display, app, 24 * 1.2f, 24 * 1.2f);
    geometry = waitForWindowSize(display, app, "816x615");
    EXPECT_NE(geometry.find("816x615"), std::string::npos) << "L -> S, XL passed over: " << geometry;
    EXPECT_EQ(stopPageApp(app), 0) << readText(app.log);
  }
  {
    VirtualDisplay display("1600x1000x24");
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    ASSERT_EQ(runCommand("DISPLAY=" + display.name() +
                         " xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER 'Xft.dpi:\t144\n'"),
              0);
    PageApp app = startPageApp(display, makeTempFolder("gui-size-scaled"));
    ASSERT_FALSE(app.window.empty()) << readText(app.log);
    const std::string geometry = waitForWindowSize(display, app, "1224x923");
    EXPECT_NE(geometry.find("1224x923"), std::string::npos) << "M at 1.5 does not fit: " << geometry;
    EXPECT_EQ(stopPageApp(app), 0) << readText(app.log);
  }
}

}  // namespace
