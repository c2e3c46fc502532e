// Tooltips kept inside the window: where one goes for the pointer or an anchor of its own,
// how its text is wrapped, and a real one at the window's edge.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <string>

#include "ui/HeadlessImGui.hpp"
#include "ui/widgets/Tooltip.hpp"

namespace zd::ui {
namespace {

const ImVec2 kWindow(960.0f, 724.0f);

bool inside(ImVec2 at, ImVec2 size) {
  return at.x >= kTooltipMargin && at.y >= kTooltipMargin && at.x + size.x <= kWindow.x - kTooltipMargin &&
         at.y + size.y <= kWindow.y - kTooltipMargin;
}

bool coversPointer(ImVec2 at, ImVec2 size, ImVec2 pointer) {
  return pointer.x >= at.x && pointer.x <= at.x + size.x && pointer.y >= at.y && pointer.y <= at.y + size.y;
}

TEST(Tooltip, GoesBesideThePointerWhereItFitsElseAcrossTheWindow) {
  const struct {
    const char* what;
    ImVec2 pointer, size;
    bool rightOf, leftOf, below, above;
  } rows[] = {
      {"room on the right", {100, 300}, {300, 40}, true, false, false, false},
      {"at the right edge: left of the pointer", {900, 300}, {300, 40}, false, true, false, false},
      {"low in the window: moved up beside it", {100, 710}, {300, 60}, true, false, false, false},
      {"too wide for either side: below", {480, 300}, {700, 40}, false, false, true, false},
      {"too wide, low in the window: above", {480, 700}, {700, 40}, false, false, false, true},
  };
  for (const auto& r : rows) {
    const ImVec2 at = tooltipPosition(r.pointer, r.size, kWindow);
    EXPECT_TRUE(inside(at, r.size)) << r.what << " at " << at.x << ", " << at.y;
    EXPECT_FALSE(coversPointer(at, r.size, r.pointer)) << r.what;
    EXPECT_EQ(at.x > r.pointer.x, r.rightOf) << r.what;
    EXPECT_EQ(at.x + r.size.x < r.pointer.x, r.leftOf) << r.what;
    EXPECT_EQ(at.y > r.pointer.y, r.below) << r.what;
    EXPECT_EQ(at.y + r.size.y < r.pointer.y, r.above) << r.what;
  }
}

TEST(Tooltip, AnAnchoredOneIsMovedInFromTheEdges) {
  // The save button's: its bottom left corner above the button, wider than the room right of it.
  const ImVec2 size(520, 40);
  const ImVec2 at = anchoredTooltipPosition(ImVec2(620, 596), ImVec2(0, 1), size, kWindow);
  EXPECT_TRUE(inside(at, size));
  EXPECT_EQ(at.y + size.y, 596.0f) << "still above its anchor";
  EXPECT_EQ(anchoredTooltipPosition(ImVec2(100, 596), ImVec2(0, 1), size, kWindow).x, 100.0f) << "where it fits";
}

float bytes(std::string_view text) { return static_cast<float>(text.size()); }

TEST(Tooltip, TextIsWrappedAtTheWidthAndLongWordsAreBroken) {
  const struct {
    const char* text;
    float width;
    const char* expected;
  } rows[] = {
      {"one two three", 7, "one two\nthree"},
      {"Window size M\nClick: S, M, L, XL in turn", 12, "Window size\nM\nClick: S, M,\nL, XL in\nturn"},
      {"/home/me/music/takes/take.wav", 15, "/home/me/music/\ntakes/take.wav"},  // after a '/'
      {"abcdefghijklmnop", 6, "abcdef\nghijkl\nmnop"},
      {"short", 40, "short"},
      {"", 10, ""},
  };
  for (const auto& r : rows) EXPECT_EQ(wrapTooltipText(r.text, r.width, &bytes), r.expected) << r.text;
}

// A real tooltip for the pointer at the right edge of the window, its text longer than the
// window is wide: all of it inside.
TEST(Tooltip, OneLongerThanTheWindowStaysInsideIt) {
  test::HeadlessImGui ui(true);
  std::string text = "Saves next to the original as \"";
  for (int i = 0; i < 12; ++i) text += "Strophe " + std::to_string(i) + " (roh, zweiter Versuch) ";
  text += ".wav\"";
  const ImGuiWindow* tooltip = nullptr;
  for (int frame = 0; frame < 3; ++frame) {
    ui.setMouse(ImVec2(ui.io().DisplaySize.x - 10.0f, 200.0f));
    ui.beginFrame();
    showTooltip(text);
    ui.endFrame();
    for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
      if ((w->Flags & ImGuiWindowFlags_Tooltip) != 0 && w->Active) tooltip = w;
  }
  ASSERT_NE(tooltip, nullptr);
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  EXPECT_GE(tooltip->Pos.x, 0.0f);
  EXPECT_LE(tooltip->Pos.x + tooltip->Size.x, display.x);
  EXPECT_LE(tooltip->Pos.y + tooltip->Size.y, display.y);
  EXPECT_GT(tooltip->Size.y, 3.0f * ImGui::GetTextLineHeight());
}

}  // namespace
}  // namespace zd::ui
