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

// On a 1000 px screen: a remembered XL opens as L (and is remembered so), and the badge's
// clicks pass XL over.
TEST_F(LookWindow, TheWindowOpensAndStepsOnlyAtSizesThatFitTheScreen) {
  plugin->setEditorValue(11, 3.0f);
  host->setWindowRoom(1280, 1000);
  DISTRHO::ZandrelUI& ui = openUi();
  host->turn();
  EXPECT_EQ(plugin->editorValue(11), 2.0f);
  EXPECT_FLOAT_EQ(ui.zoom, 1.2f);
  EXPECT_EQ(host->width(), 1152u);
  EXPECT_EQ(host->height(), 869u);

  // A click on the badge from L: XL does not fit, so S.
  const auto clickBadge = [&] {
    host->setMouse(24.0f * ui.zoom, 24.0f * ui.zoom, false);
    host->turn();
    host->setMouse(24.0f * ui.zoom, 24.0f * ui.zoom, true);
    host->turn();
    host->setMouse(24.0f * ui.zoom, 24.0f * ui.zoom, false);
    host->turn();
  };
  clickBadge();
  EXPECT_EQ(plugin->editorValue(11), 1.0f);
  EXPECT_EQ(host->width(), 816u);
  clickBadge();
  EXPECT_EQ(plugin->editorValue(11), 0.0f);
  clickBadge();
  EXPECT_EQ(plugin->editorValue(11), 2.0f);

  // A new scale factor that makes L too large: the window steps down to what fits.
  host->changeScaleFactor(1.25);
  host->turn();
  EXPECT_EQ(plugin->editorValue(11), 0.0f);  // M at 1.25: 1200 x 905
  EXPECT_EQ(host->width(), 1200u);
}

}  // namespace
}  // namespace zd::test
