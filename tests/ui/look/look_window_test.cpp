// The look kit inside the window: size choices reach the plug-in's state, the window and
// the fonts; the theme and fonts are the program's from the first frame.
#include "ui/UiFixture.hpp"
#include "ui/look/Palette.hpp"

namespace zd::test {
namespace {

using LookWindow = UiFixture;

TEST_F(LookWindow, ChoosingASizeStoresItResizesTheWindowAndRebuildsTheFonts) {
  DISTRHO::ZandrelUI& ui = openUi();
  host->turn();
  ASSERT_EQ(ImGui::GetIO().Fonts->Fonts.Size, 6);
  EXPECT_EQ(ImGui::GetFont()->FontSize, 15.0f);
  EXPECT_EQ(ImGui::GetStyle().Colors[ImGuiCol_WindowBg].x, ui::colWindowBg.x);

  const int repaints = host->repaints;
  ui.wideLayout = true;
  ui.applyWindowSize(3);
  EXPECT_EQ(plugin->editorValue(11), 3.0f);
  EXPECT_FLOAT_EQ(ui.zoom, 1.4f);
  EXPECT_FALSE(ui.wideLayout);
  EXPECT_EQ(host->width(), 1344u);
  EXPECT_EQ(host->height(), 1014u);
  EXPECT_EQ(host->minWidth, 1344u);
  EXPECT_GT(host->repaints, repaints);
  EXPECT_TRUE(ui.rebuildPending);
  host->turn();
  EXPECT_FALSE(ui.rebuildPending);
  EXPECT_EQ(ImGui::GetIO().Fonts->Fonts[3]->FontSize, 38.0f);  // the title font at XL
  EXPECT_FLOAT_EQ(ImGui::GetStyle().FramePadding.x, 8 * 1.4f);

  // The same size again changes neither zoom nor fonts but sets the window again.
  const int drops = host->fontTextureDrops;
  host->setSize(100, 100);
  ui.applyWindowSize(3);
  EXPECT_FALSE(ui.rebuildPending);
  EXPECT_EQ(host->width(), 1344u);
  host->turn();
  EXPECT_EQ(host->fontTextureDrops, drops);

  // Without a plug-in the size is not stored and reads as M.
  host->setPlugin(nullptr);
  ui.applyWindowSize(2);
  EXPECT_EQ(plugin->editorValue(11), 3.0f);
  EXPECT_FLOAT_EQ(ui.zoom, 1.0f);
  EXPECT_EQ(host->width(), 960u);
}

}  // namespace
}  // namespace zd::test
