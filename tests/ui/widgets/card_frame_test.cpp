// Card frames, section titles, the progress bar and the popup animation.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ui/HeadlessImGui.hpp"
#include "ui/widgets/CardFrame.hpp"
#include "ui/look/Palette.hpp"

namespace zd::ui {
namespace {

const ImVec4 kPureRed(1, 0, 0, 1);  // no palette colour is pure red, so its vertices stand out

bool isRed(ImU32 c) { return (c & 0x00FFFFFFu) == 0x000000FFu; }

TEST(LookProgress, FillIsAtLeastTwelveUnitsAndAtMostTheWidth) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float fraction;
    float fill;  // expected fill width in units, 0: none
  } rows[] = {{0, 0}, {-1, 0}, {nan, 0}, {0.001f, 12}, {0.5f, 150}, {1, 300}, {1.5f, 300}};
  for (float zoom : {1.0f, 1.4f}) {
    test::HeadlessImGui ui;
    ui.look.zoom = zoom;
    for (const auto& r : rows) {
      SCOPED_TRACE(testing::Message() << "fraction " << r.fraction << " zoom " << zoom);
      ui.beginFrame();
      ImGui::SetCursorScreenPos(ImVec2(20, 40));
      ImDrawList* dl = ImGui::GetWindowDrawList();
      const int v0 = dl->VtxBuffer.Size;
      drawProgressBar(ui.look, "Reading...", kPureRed, r.fraction, 300 * zoom);
      // The bar advances the cursor by its own size.
      EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().y, 46 * zoom);
      // The end cap is the only shape in the accent at alpha 0.85; its right edge sits
      // half a unit inside the fill's end (and anti-aliasing keeps its solid part another
      // half pixel inside).
      const ImU32 cap = ImGui::GetColorU32(ImVec4(1, 0, 0, 0.85f));
      float capRight = -1;
      for (const ImDrawVert& v : test::verticesFrom(dl, v0))
        if (v.col == cap) capRight = std::max(capRight, v.pos.x);
      if (r.fill == 0) {
        EXPECT_EQ(capRight, -1);
      } else {
        EXPECT_NEAR(capRight + 0.5f * zoom + 0.5f, 20 + r.fill * zoom, 0.05f);
      }
      ui.endFrame();
    }
  }
}

TEST(LookCards, AccentWashIsFortyUnitsTallWhateverTheCardHeight) {
  test::HeadlessImGui ui;
  for (bool accentOn : {true, false}) {
    for (float height : {60.0f, 300.0f}) {
      SCOPED_TRACE(testing::Message() << accentOn << " " << height);
      ui.beginFrame();
      ImDrawList* dl = ImGui::GetWindowDrawList();
      const int v0 = dl->VtxBuffer.Size;
      drawCard(ui.look, dl, kPureRed, accentOn, ImVec2(30, 50), ImVec2(330, 50 + height), 7);
      float lowestRed = -1;
      int red = 0;
      for (const ImDrawVert& v : test::verticesFrom(dl, v0)) {
        if (!isRed(v.col)) continue;
        ++red;
        lowestRed = std::max(lowestRed, v.pos.y);
      }
      if (accentOn) {
        // The wash ends 40 units below the top (its fringe half a pixel further).
        EXPECT_NEAR(lowestRed, 50 + 40 + 0.5f, 0.6f);
      } else {
        EXPECT_EQ(red, 0);  // the neutral top line, no wash
      }
      ui.endFrame();
    }
  }
}

TEST(LookCards, SectionTitleRuleReachesTheRightContentEdge) {
  test::HeadlessImGui ui;
  ui.beginFrame();
  ImGui::SetNextWindowPos(ImVec2(100, 100));
  ImGui::SetNextWindowSize(ImVec2(400, 200));
  ImGui::BeginChild("card", ImVec2(400, 200), true);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const int v0 = dl->VtxBuffer.Size;
  const ImVec2 start = ImGui::GetCursorScreenPos();
  drawSectionTitle(ui.look, "1", "LOAD", nullptr);
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  const ImU32 rule = ImGui::GetColorU32(ImVec4(colLine.x, colLine.y, colLine.z, colLine.w * 0.55f));
  float ruleRight = -1;
  for (const ImDrawVert& v : test::verticesFrom(dl, v0))
    if (v.col == rule) ruleRight = std::max(ruleRight, v.pos.x);
  EXPECT_NEAR(ruleRight, right, 1.0f);
  // The heading took its line plus the 2-unit gap.
  EXPECT_GE(ImGui::GetCursorScreenPos().y, start.y + ImGui::GetFontSize() + 2);
  ImGui::EndChild();
  ui.endFrame();
}

TEST(LookPopup, FadesAndGrowsOverAFewFramesAndReplaysOnlyAfterAGap) {
  test::HeadlessImGui ui;
  // Each step: a frame of dt seconds in which the popup is drawn or not; the expected
  // smoothstep a of the animation (1: nothing changed).
  const struct {
    float dt;
    bool drawn;
    float a;
  } steps[] = {
      {0.016f, true, 0.0f},      // opens: transparent, 96.5 % size
      {0.055f, true, 0.5f},      // half-way (t = 0.5)
      {0.0275f, true, 0.84375f}, // t = 0.75
      {0.05f, true, 1.0f},       // done after 0.11 s
      {0.15f, false, 0},         // closed for 0.15 s
      {0.016f, true, 1.0f},      // reopened within 0.2 s: no replay
      {0.25f, false, 0},         // closed for longer
      {0.016f, true, 0.0f},      // replays
  };
  const ImVec2 wp(300, 300);
  for (const auto& s : steps) {
    ui.beginFrame(s.dt);
    if (s.drawn) {
      // The popup: a window at wp with one opaque rectangle.
      ImGui::SetNextWindowPos(wp);
      ImGui::SetNextWindowSize(ImVec2(200, 100));
      ImGui::Begin("##popup", nullptr, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoTitleBar);
      ImDrawList* dl = ImGui::GetWindowDrawList();
      const int v0 = dl->VtxBuffer.Size;
      dl->AddRectFilled(ImVec2(310, 320), ImVec2(350, 340), IM_COL32(10, 20, 30, 255));
      popupAppearAnimation(ui.look);
      const ImDrawVert* v = dl->VtxBuffer.Data + v0;
      SCOPED_TRACE(s.a);
      EXPECT_EQ(test::alphaOf(v[0].col), static_cast<unsigned>(std::floor(255 * s.a)));
      EXPECT_EQ(v[0].col & 0x00FFFFFFu, IM_COL32(10, 20, 30, 0));
      const float grow = s.a >= 0.999f ? 1.0f : 0.965f + 0.035f * s.a;
      EXPECT_NEAR(v[0].pos.x, wp.x + 10 * grow, 1e-3f);
      EXPECT_NEAR(v[0].pos.y, wp.y + 20 * grow, 1e-3f);
      ImGui::End();
    }
    ui.endFrame();
  }

  // 65 entries: the next popup clears the map first.
  for (ImGuiID id = 1; ui.look.popupAppearTimes.size() < 65; ++id) ui.look.popupAppearTimes[id] = {0.0, 0.0};
  ui.beginFrame();
  popupAppearAnimation(ui.look);
  EXPECT_EQ(ui.look.popupAppearTimes.size(), 1u);
  ui.endFrame();
}

}  // namespace
}  // namespace zd::ui
