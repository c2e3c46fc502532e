// The width of the screen under the mouse, as the desktop window reports it on a private
// X server whose one monitor has a size no default would give.
#include <gtest/gtest.h>

#include <cstdlib>

#include "host/window/GlfwHost.hpp"
#include "support/EnvironmentScope.hpp"
#include "tests/gui/VirtualDisplay.hpp"

namespace {

TEST(ScreenWidth, WindowReportsTheMonitorsUsableWidthInPixels) {
  ZD_REQUIRE_TOOL("Xvfb");
  zd::test::VirtualDisplay display("1712x900x24");
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  zd::test::EnvironmentScope env;
  for (const auto& [key, value] : display.environment()) env.set(key, value);
  std::unique_ptr<DISTRHO::GlfwHost> host = DISTRHO::GlfwHost::open(nullptr, "screen width");
  ASSERT_NE(host, nullptr) << "no OpenGL window";
  // Without a window manager nothing is reserved, so the work area is the whole monitor.
  EXPECT_EQ(host->screenPixelWidthUnderMouse(), 1712);
}

}  // namespace
