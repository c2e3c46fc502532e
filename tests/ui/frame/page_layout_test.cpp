// The page frame on the real window object: the pill, the footer rule and the six card
// regions at M and XL, and the card section wrapper's accent colour and body.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstring>
#include <string>

#include "tests/ui/PageFixture.hpp"
#include "ui/frame/CardLayout.hpp"
#include "ui/look/Palette.hpp"

namespace {

using zd::test::PageProbe;

using zd::test::PageUi;

// The child region the page made for a card ("TESK/<name>_<id>"), or null.
ImGuiWindow* cardRegion(ImGuiContext* context, const char* name) {
  const std::string prefix = std::string("TESK/") + name + "_";
  for (ImGuiWindow* window : context->Windows)
    if ((window->Flags & ImGuiWindowFlags_ChildWindow) && window->Active &&
        std::strncmp(window->Name, prefix.c_str(), prefix.size()) == 0)
      return window;
  return nullptr;
}

TEST_F(PageUi, PillRightEdgeAndFooterRuleScaleWithTheZoom) {
  struct Row {
    float sizeIndex;
    float z;
  };
  for (const Row& r : {Row{0, 1.0f}, Row{3, 1.4f}}) {
    SCOPED_TRACE(r.z);
    plugin->setEditorValue(11, r.sizeIndex);
    openUi();
    PageProbe probe("status pill", "footer rule");
    host->turn();
    ASSERT_TRUE(probe.seenLastFrame(0) && probe.seenLastFrame(1));
    EXPECT_NEAR(probe.max(0).x, 944 * r.z, 0.01f);
    EXPECT_NEAR(probe.min(0).y, 18 * r.z, 0.01f);
    EXPECT_NEAR(probe.max(0).y - probe.min(0).y, 26 * r.z, 0.01f);
    // Width is the word in the body font plus 38 units: the word is tens of pixels wide.
    EXPECT_GT(probe.max(0).x - probe.min(0).x, 38 * r.z + 20);
    EXPECT_NEAR(probe.min(1).y, 694 * r.z, 0.01f);
    EXPECT_NEAR(probe.min(1).x, 16 * r.z, 0.01f);
    EXPECT_NEAR(probe.max(1).x, 944 * r.z, 0.01f);
  }
}

TEST_F(PageUi, CardsSitAtTheirPlacesAndOnlyTheReportScrolls) {
  plugin->setEditorValue(11, 3);  // XL: every unit is 1.4 pixels
  openUi();
  host->turn();
  host->turn();
  struct Row {
    const char* name;
    float x, y, w, h;
    bool scroll;
  };
  // clang-format off
  const Row rows[] = {
    {"pfile",    16,  66, 312, 152, false},
    {"pamount", 340,  66, 604, 152, false},
    {"pwave",    16, 228, 928, 224, false},
    {"preport",  16, 462, 540, 224, true},
    {"palign",  564, 462, 380,  86, false},
    {"psave",   564, 556, 380, 130, false},
  };
  // clang-format on
  const float z = 1.4f;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ImGuiWindow* card = cardRegion(host->context(), r.name);
    ASSERT_NE(card, nullptr);
    // Dear ImGui puts child regions on whole pixels, rounding down.
    EXPECT_NEAR(card->Pos.x, std::floor(r.x * z), 0.01f);
    EXPECT_NEAR(card->Pos.y, std::floor(r.y * z), 0.01f);
    EXPECT_NEAR(card->Size.x, std::floor(r.w * z), 0.01f);
    EXPECT_NEAR(card->Size.y, std::floor(r.h * z), 0.01f);
    EXPECT_EQ((card->Flags & ImGuiWindowFlags_NoScrollbar) == 0, r.scroll);
    EXPECT_EQ((card->Flags & ImGuiWindowFlags_NoScrollWithMouse) == 0, r.scroll);
  }
}

TEST_F(PageUi, CardSectionRunsItsBodyInItsAccentAndRestoresTheOldOne) {
  DISTRHO::ZandrelUI& ui = openUi();
  host->turn();
  // A frame of our own in the window's context.
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(960, 724));
  ImGui::Begin("cards under test");
  const ImVec4 before(0.1f, 0.2f, 0.3f, 1.0f);
  ui.accentColour = before;
  ui.pageOffsetX = 10;
  int runs = 0;
  ImVec4 during;
  ImVec2 regionPos;
  auto body = [&] {
    ++runs;
    during = ui.accentColour;
    regionPos = ImGui::GetWindowPos();
  };
  // An inactive card still runs its body, in its own accent colour.
  ui.drawCardSection("ptest", body, false, &zd::ui::colRed, false, 20, 30, 100, 50);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(during.x, zd::ui::colRed.x);
  EXPECT_EQ(during.y, zd::ui::colRed.y);
  EXPECT_EQ(ui.accentColour.x, before.x);
  EXPECT_EQ(ui.accentColour.z, before.z);
  EXPECT_NEAR(regionPos.x, 30.0f, 0.01f);  // x + pageOffsetX
  EXPECT_NEAR(regionPos.y, 30.0f, 0.01f);
  // Without an accent the body sees the colour in force.
  ui.drawCardSection("ptest2", body, true, nullptr, true, 20, 90, 100, 50);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(during.x, before.x);
  EXPECT_EQ(ui.accentColour.y, before.y);
  ImGui::End();
  ImGui::EndFrame();
  ui.pageOffsetX = 0;
}

}  // namespace
