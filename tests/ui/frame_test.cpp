// The frame driver against the real plug-in: toasts, stalled playback, gestures, cursor,
// scale changes, the paste chord and the page without an engine.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <tuple>

#include "core/ParamIndex.hpp"
#include "core/Parameters.hpp"
#include "fit/presets/PresetTables.hpp"
#include "support/TestSupport.hpp"
#include "tests/ui/UiFixture.hpp"

using UiFrame = zd::test::UiFixture;

namespace {

// Windows of the current frame's context that are children of another window.
int childWindowCount(ImGuiContext* context) {
  int count = 0;
  // ImGui keeps windows of earlier frames in this list, so Active is needed to leave out children
  // that are no longer drawn.
  for (ImGuiWindow* window : context->Windows)
    if ((window->Flags & ImGuiWindowFlags_ChildWindow) && window->Active) ++count;
  return count;
}

}  // namespace

TEST_F(UiFrame, ToastsOnlyNoticesThatArriveAfterTheWindowOpened) {
  // Set before the window opens, so that 3 is the count the UI starts from; only a later rise to 4
  // may show a toast.
  editStatus([](zd::prep::Status& s) { s.noticeCount = 3; });
  DISTRHO::ZandrelUI& ui = openUi();
  run(0.5);
  EXPECT_FALSE(ui.toastShowing()) << "a notice from before the window opened";
  editStatus([](zd::prep::Status& s) { s.noticeCount = 4; });
  host->turn(0.1f);
  EXPECT_TRUE(ui.toastShowing());
  const double shownAt = ImGui::GetTime();
  // Brackets how long a toast lasts: still there 8.8 s after shownAt, gone at about 9.1 s.
  run(8.8, 0.1f);
  EXPECT_TRUE(ui.toastShowing()) << ImGui::GetTime() - shownAt;
  run(0.3, 0.1f);
  EXPECT_FALSE(ui.toastShowing()) << ImGui::GetTime() - shownAt;
}

TEST_F(UiFrame, CallsPlaybackStalledAfterMoreThanEightTenthsOfASecond) {
  DISTRHO::ZandrelUI& ui = openUi();
  runner().positionSeconds.store(2.5);
  runner().playing.store(true);
  host->turn(0.1f);  // the first frame sees the position move from "none"
  host->turn(0.1f);  // stands still from here
  // -1 means the position is not stuck, so a value from 0 up shows that the clock has started.
  EXPECT_GE(ui.positionStuckSince, 0.0);
  // 0.79 s stays just under the limit of 0.8 s, and the 0.05 s that follow take it to about 0.84
  // s.
  run(0.79, 0.01f);
  EXPECT_FALSE(ui.playbackStalled());
  run(0.05, 0.01f);
  EXPECT_TRUE(ui.playbackStalled());
  // The slightest move clears it at once.
  runner().positionSeconds.store(2.5 + 1e-9);
  // The step of 1e-9 survives only in double precision; near 2.5 a float would round it away and
  // playback would still look stuck.
  host->turn(0.01f);
  EXPECT_EQ(ui.positionStuckSince, -1.0);
  EXPECT_FALSE(ui.playbackStalled());
  // Not playing is never stalled.
  runner().playing.store(false);
  run(1.0, 0.05f);
  EXPECT_EQ(ui.positionStuckSince, -1.0);
  EXPECT_FALSE(ui.playbackStalled());
}

TEST_F(UiFrame, DragOverManyFramesIsOneGestureAndOneHistoryEntry) {
  DISTRHO::ZandrelUI& ui = openUi();
  zd::ParamRange range;
  ASSERT_TRUE(zd::parameterRange(zd::param::kTarget, range));
  // The value is set directly below, not by a widget under the mouse. The held button is what
  // keeps the gesture open between frames.
  host->setMouse(100.0f, 100.0f, true);
  for (int frame = 0; frame < 30; ++frame) {
    // Runs from 20 to 78 percent of the range, so each frame brings a new value and could wrongly
    // start a gesture of its own.
    const float value = range.min + (range.max - range.min) * (0.2f + 0.02f * frame);
    ui.setParameterFromUi(zd::param::kTarget, false, value);
    host->turn();
  }
  ASSERT_EQ(host->gestures.size(), 1u);
  EXPECT_TRUE(host->gestures[0].started);
  EXPECT_TRUE(ui.undoHistory.empty()) << "nothing commits while the button is held";
  host->setMouse(100.0f, 100.0f, false);
  host->turn();
  host->turn();
  ASSERT_EQ(host->gestures.size(), 2u);
  EXPECT_EQ(host->gestures[1].index, zd::param::kTarget);
  EXPECT_FALSE(host->gestures[1].started);
  ASSERT_EQ(ui.undoHistory.size(), 1u);
  ASSERT_EQ(ui.undoHistory[0].changes.size(), 1u);
  // The entry goes back to the value before the first frame of the drag, not to the one before the
  // last frame, so a single undo takes back the whole drag.
  EXPECT_EQ(ui.undoHistory[0].changes[0].before, zd::parameterDefault(zd::param::kTarget));
  EXPECT_FLOAT_EQ(plugin->getParameterValue(zd::param::kTarget), ui.undoHistory[0].changes[0].after);
}

TEST_F(UiFrame, SetsTheCursorOnlyWhenItChanges) {
  DISTRHO::ZandrelUI& ui = openUi();
  // Far outside the page, so no widget asks for a cursor of its own during the test.
  host->setMouse(-1000.0f, -1000.0f, false);
  host->turn();
  host->turn();
  ASSERT_EQ(host->cursorChanges, std::vector<int>{DISTRHO::kMouseCursorArrow});
  // A request lasts one frame: the first turn applies it and resets it to -1, and the second,
  // finding none, goes back to the arrow. That gives the three entries expected below.
  ui.requestedCursor = DISTRHO::kMouseCursorUpDown;
  host->turn();
  host->turn();
  EXPECT_EQ(host->cursorChanges,
            (std::vector<int>{DISTRHO::kMouseCursorArrow, DISTRHO::kMouseCursorUpDown, DISTRHO::kMouseCursorArrow}));
  EXPECT_EQ(ui.requestedCursor, -1);
}

// A scale change works in two steps: zoom and window size follow at once, while fonts and style
// wait for the next turn, with rebuildPending set in between.
TEST_F(UiFrame, ScaleChangesBelowOneHundredthAreIgnored) {
  DISTRHO::ZandrelUI& ui = openUi();
  host->turn();
  ASSERT_EQ(host->width(), 960u);
  ASSERT_EQ(host->height(), 724u);

  host->changeScaleFactor(1.005);
  host->turn();
  // Compared exactly: the small change must not be taken over even in part, or a series of them
  // could add up unseen.
  EXPECT_EQ(ui.windowScale, 1.0f);
  EXPECT_EQ(ui.zoom, 1.0f);
  EXPECT_EQ(host->fontTextureDrops, 0);
  EXPECT_EQ(host->width(), 960u);

  host->changeScaleFactor(1.02);
  EXPECT_TRUE(ui.rebuildPending);
  EXPECT_FLOAT_EQ(ui.zoom, 1.02f);
  EXPECT_EQ(host->width(), 979u);   // round(960 * 1.02)
  EXPECT_EQ(host->height(), 738u);  // round(724 * 1.02)
  EXPECT_EQ(host->minWidth, 979u);
  EXPECT_TRUE(host->keepAspectRatio);
  // IndentSpacing is one of the sizes the theme leaves alone: only the reset and the scale
  // by the zoom decide it.
  ImGui::GetStyle().IndentSpacing = 100.0f;  // the rebuild starts from the default style
  host->turn();
  EXPECT_FALSE(ui.rebuildPending);
  EXPECT_EQ(host->fontTextureDrops, 1);
  EXPECT_FLOAT_EQ(ui.fontZoom, 1.02f);
  // ImGui rounds sizes down when it scales a style, hence the floor here. The padding checked next
  // is not rounded, since the theme sets it from the zoom itself.
  EXPECT_EQ(ImGui::GetStyle().IndentSpacing, std::floor(ImGuiStyle().IndentSpacing * 1.02f));
  EXPECT_FLOAT_EQ(ImGui::GetStyle().WindowPadding.x, 12.0f * 1.02f) << "the theme's sizes follow the zoom";
  ASSERT_NE(ui.fontHeading, nullptr);
  // 25 x 1.02 = 25.5, rounded to whole pixels.
  EXPECT_EQ(ui.fontHeading->FontSize, 26.0f) << "25 units at zoom 1.02";

  host->changeScaleFactor(2.0);
  host->turn();
  EXPECT_EQ(host->fontTextureDrops, 2);
  EXPECT_EQ(ImGui::GetStyle().IndentSpacing, 2.0f * ImGuiStyle().IndentSpacing);
  EXPECT_EQ(ui.fontHeading->FontSize, 50.0f);
  EXPECT_EQ(host->width(), 1920u);
  EXPECT_EQ(host->height(), 1448u);

  // Nonsense scales change nothing.
  for (double bad : {0.0, -2.0}) host->changeScaleFactor(bad);
  // No turn is needed before this check, because a valid scale would have changed windowScale
  // within the call itself.
  EXPECT_FLOAT_EQ(ui.windowScale, 2.0f);
}

TEST_F(UiFrame, TheWindowSizeFollowsTheStoredSizeIndex) {
  plugin->setEditorValue(11, 3.0f);  // XL
  DISTRHO::ZandrelUI& ui = openUi();
  EXPECT_FLOAT_EQ(ui.zoom, 1.4f);
  EXPECT_EQ(host->width(), 1344u);
  EXPECT_EQ(host->height(), 1014u);  // round(724 * 1.4) = round(1013.6)
  // The stored size is read when a UI opens, so the new value needs a new UI.
  host->destroyUi();
  plugin->setEditorValue(11, 7.0f);  // out of range: M
  DISTRHO::ZandrelUI& again = openUi();
  EXPECT_FLOAT_EQ(again.zoom, 1.0f);
  host->destroyUi();

  // On a screen of scale 2 the host's style is already scaled; size M keeps it, L rescales.
  const float indent = ImGuiStyle().IndentSpacing;
  // L on a screen of scale 2 gives 2 x 1.2 = 2.4, so 2304 x 1738. Its indent must come from the
  // default style scaled once by 2.4; scaling the host's doubled style by 2.4 again would give
  // about twice as much.
  for (const auto& [sizeIndex, zoom, width, height, pad] :
       {std::tuple{0.0f, 2.0f, 1920u, 1448u, 2.0f * indent}, std::tuple{2.0f, 2.4f, 2304u, 1738u, std::floor(2.4f * indent)}}) {
    plugin->setEditorValue(11, sizeIndex);
    // A new host for each pass, since the scale factor is given when it is made; it goes away with
    // its UI at the end of the pass.
    DISTRHO::HeadlessHost hidpi(plugin.get(), 2.0);
    auto& ui = *static_cast<DISTRHO::ZandrelUI*>(hidpi.createUi());
    EXPECT_FLOAT_EQ(ui.windowScale, 2.0f);
    EXPECT_FLOAT_EQ(ui.zoom, zoom);
    EXPECT_EQ(hidpi.width(), width);
    EXPECT_EQ(hidpi.height(), height);
    EXPECT_EQ(ImGui::GetStyle().IndentSpacing, pad) << sizeIndex;
  }
}

TEST_F(UiFrame, WithoutAnEngineDrawsOnlyTheSentence) {
  // Taken away before the UI opens, so that even the first frame has no engine.
  host->setPlugin(nullptr);
  openUi();
  host->turn();
  host->turn();
  EXPECT_EQ(childWindowCount(host->context()), 0);
  EXPECT_TRUE(host->cursorChanges.empty()) << "the frame ends after the sentence";
  // The page window itself is still drawn, because the sentence needs it; only the cards inside
  // are missing.
  ImGuiWindow* page = ImGui::FindWindowByName("TESK");
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->Active);

  // The same open UI has to pick up the engine on a later frame, without being made again.
  host->setPlugin(plugin.get());
  host->turn();
  host->turn();
  EXPECT_GE(childWindowCount(host->context()), 1) << "with an engine the page draws its cards";
  EXPECT_FALSE(host->cursorChanges.empty());
}

TEST_F(UiFrame, HearsEveryParameterThenEachChange) {
  DISTRHO::ZandrelUI& ui = openUi();
  const int stylePreset = 200;
  const int fxPreset = 17;
  plugin->setParameterValue(zd::param::kStylePreset, static_cast<float>(stylePreset));
  plugin->setParameterValue(zd::param::kFxPreset, static_cast<float>(fxPreset));
  host->turn();
  EXPECT_EQ(ui.paramCache[zd::param::kStylePreset], static_cast<float>(stylePreset));
  // Presets count from 1 and the tables from 0, so preset 200 is entry 199. Value 0 means no
  // preset and has no entry, which is why it must not be looked up.
  EXPECT_EQ(ui.styleCategory, zd::fit::kStylePresets[stylePreset - 1].category);
  EXPECT_EQ(ui.fxCategory, zd::fit::kFxPresets[fxPreset - 1].category);
  // No preset keeps the category shown.
  plugin->setParameterValue(zd::param::kStylePreset, 0.0f);
  host->turn();
  EXPECT_EQ(ui.styleCategory, zd::fit::kStylePresets[stylePreset - 1].category);
}

// The mouse button is never released here, so closing the window is the only thing that can end
// the gesture. Without that end the host would go on treating the parameter as held.
TEST_F(UiFrame, ClosingTheWindowStopsPlaybackAndEndsGestures) {
  DISTRHO::ZandrelUI& ui = openUi();
  host->setMouse(10.0f, 10.0f, true);
  ui.setParameterFromUi(zd::param::kTarget, false, -14.0f);
  host->turn();
  // Set after the last turn, so no frame runs between this and the closing, and the stop can only
  // come from destroyUi.
  runner().playing.store(true);
  host->destroyUi();
  EXPECT_FALSE(runner().playing.load());
  ASSERT_EQ(host->gestures.size(), 2u);
  EXPECT_FALSE(host->gestures[1].started);
}
