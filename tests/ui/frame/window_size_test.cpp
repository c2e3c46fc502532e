// Window sizes: the four steps, the stored size index and the size button's clicks.
#include <gtest/gtest.h>

#include <cmath>

#include "ui/HeadlessImGui.hpp"
#include "ui/frame/WindowSize.hpp"

namespace zd::ui {
namespace {

TEST(LookWindowSize, EachSizeGivesItsWindowAtScaleOne) {
  struct Row {
    int index;
    const char* letter;
    std::uint32_t width, height;
  };
  const Row rows[] = {{0, "M", 960, 724}, {1, "S", 816, 615}, {2, "L", 1152, 869}, {3, "XL", 1344, 1014}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.letter);
    WindowSizeChoice window;
    float zoom = 1.0f;
    const WindowPixels px = chooseWindowSize(r.index, window, zoom);
    EXPECT_EQ(px.width, r.width);
    EXPECT_EQ(px.height, r.height);
    EXPECT_FLOAT_EQ(zoom, kSizeScales[r.index]);
    EXPECT_EQ(window.rebuildPending, r.index != 0);  // M is the zoom already in force
    EXPECT_STREQ(kSizeLetters[r.index], r.letter);
  }
}

TEST(LookWindowSize, ChoosingASizeFollowsScaleAndLayouts) {
  // The window's scale factor multiplies the size scale; the short layout keeps 420 units.
  WindowSizeChoice window;
  window.windowScale = 2.0f;
  window.wideLayout = true;
  window.shortLayout = true;
  float zoom = 2.0f;
  WindowPixels px = chooseWindowSize(1, window, zoom);
  EXPECT_FLOAT_EQ(zoom, 1.7f);
  EXPECT_FALSE(window.wideLayout);  // a chosen size always leaves the wide layout
  EXPECT_TRUE(window.shortLayout);
  EXPECT_EQ(px.width, 1632u);
  EXPECT_EQ(px.height, 714u);

  // The size already in force changes nothing but still gives the geometry.
  window.rebuildPending = false;
  px = chooseWindowSize(1, window, zoom);
  EXPECT_FALSE(window.rebuildPending);
  EXPECT_EQ(px.width, 1632u);
}

TEST(LookWindowSize, StoredIndexRoundsToNearestAndForeignValuesReadAsMedium) {
  const struct {
    float stored;
    int index;
  } rows[] = {{0.0f, 0}, {1.0f, 1}, {2.4f, 2}, {2.6f, 3}, {3.0f, 3}, {3.6f, 0},
              {-0.4f, 0}, {-1.0f, 0}, {99.0f, 0}, {std::nanf(""), 0}};
  for (const auto& r : rows) EXPECT_EQ(sizeIndexFromValue(r.stored), r.index) << r.stored;
}

// Presses and releases a mouse button over the size button; returns what it asked for.
int clickSizeButton(test::HeadlessImGui& ui, int current, bool right) {
  const ImVec2 min(100, 100), max(180, 130);
  int result = -1;
  auto frame = [&](bool down) {
    ui.setMouse(ImVec2(140, 115), down && !right, down && right);
    ui.beginFrame();
    const int r = drawSizeButton(ui.look, "##size", min, max, current);
    if (r >= 0) result = r;
    ui.endFrame();
  };
  frame(false);
  frame(true);
  frame(false);
  return result;
}

TEST(LookWindowSize, SizeButtonCyclesOnLeftClicksAndGivesMediumOnRightClicks) {
  test::HeadlessImGui ui;
  // Left clicks from S walk M, L, XL and back to S.
  int index = 1;
  const int walk[] = {0, 2, 3, 1};
  for (int expected : walk) {
    index = clickSizeButton(ui, index, false);
    EXPECT_EQ(index, expected);
  }
  for (int from = 0; from < 4; ++from) EXPECT_EQ(clickSizeButton(ui, from, true), 0) << "from " << from;

  // Hovering asks for the hand cursor; elsewhere the button asks for nothing.
  ui.look.requestedCursor = -1;
  ui.setMouse(ImVec2(140, 115));
  ui.beginFrame();
  EXPECT_EQ(drawSizeButton(ui.look, "##size", ImVec2(100, 100), ImVec2(180, 130), 0), -1);
  ui.endFrame();
  ui.beginFrame();
  drawSizeButton(ui.look, "##size", ImVec2(100, 100), ImVec2(180, 130), 0);
  EXPECT_EQ(ui.look.requestedCursor, 3);
  ui.endFrame();
  ui.look.requestedCursor = -1;
  ui.setMouse(ImVec2(500, 500));
  ui.beginFrame();
  drawSizeButton(ui.look, "##size", ImVec2(100, 100), ImVec2(180, 130), 0);
  EXPECT_EQ(ui.look.requestedCursor, -1);
  ui.endFrame();
}

}  // namespace
}  // namespace zd::ui

namespace zd::ui {
namespace {

// The sizes against the screen: a step whose window would not fit is passed over, and a
// stored size that does not fit opens as the largest that does.
TEST(LookWindowSize, SizesThatDoNotFitTheScreenArePassedOver) {
  const WindowPixels unknown{0, 0};
  const WindowPixels thousand{1280, 1000};  // XL, 1344 x 1014, does not fit
  const WindowPixels small{900, 700};       // only S, 816 x 615
  const struct {
    const char* what;
    float scale;
    WindowPixels room;
    int from, next, fitting;
  } rows[] = {
      {"unknown screen: every size", 1.0f, unknown, 2, 3, 2},
      {"L to XL on a big screen", 1.0f, {1600, 1200}, 2, 3, 2},
      {"L skips XL for S", 1.0f, thousand, 2, 1, 2},
      {"a stored XL opens as L", 1.0f, thousand, 3, 1, 2},
      {"M to L", 1.0f, thousand, 0, 2, 0},
      {"only S fits: M goes to S", 1.0f, small, 0, 1, 1},
      {"only S fits: S stays", 1.0f, small, 1, 1, 1},
      {"at scale 1.5 M is 1440 x 1086: it opens as S", 1.5f, thousand, 0, 1, 1},
      {"nothing fits: S, the smallest", 1.0f, {640, 480}, 2, 1, 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(nextFittingSize(r.from, r.scale, false, r.room), r.next);
    EXPECT_EQ(fittingSize(r.from, r.scale, false, r.room), r.fitting);
  }
  // The short layout's 420 units make room.
  EXPECT_TRUE(sizeFits(3, 1.0f, true, thousand) == false);  // 1344 wide
  EXPECT_TRUE(sizeFits(2, 1.0f, true, {1280, 600}));        // 1152 x 504
  EXPECT_FALSE(sizeFits(2, 1.0f, false, {1280, 600}));
}

}  // namespace
}  // namespace zd::ui
