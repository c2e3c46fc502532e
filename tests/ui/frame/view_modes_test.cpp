// View modes and the host-size watchdog against the real plug-in: the layouts and zooms
// the modes give for a screen width, and what the watchdog does when a host keeps the
// window at a size of its own.
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/UiFixture.hpp"
#include "ui/frame/ViewModes.hpp"
#include "ui/frame/WindowSize.hpp"

using UiViewModes = zd::test::UiFixture;

namespace {

// The watchdog goes by the ending of this path, as WatchdogRunsOnlyInsideAnAaxHost shows; the
// folder /x has no meaning.
constexpr const char* kAaxBundle = "/x/TESK.aaxplugin";

// Calls uiIdle directly rather than taking whole host turns, so the tests can count exactly: while
// the size is wrong each call adds one tick, and the 45th moves the watch to its next phase and
// sets ticks back to 0.
void idle(DISTRHO::ZandrelUI& ui, int calls) {
  for (int i = 0; i < calls; ++i) ui.uiIdle();
}

}  // namespace

// The expected fit is f = (screen - 40) / (1920 c), with c the scale of the chosen size. Size L on
// 1500 px: 1460 / 2304 = 0.63, which steps down to 0.6, so the zoom is 1.2 x 0.6 = 0.72 and the
// page 1382 x 521. On a known screen mode 3 takes the wide page whatever f is, while mode 0 takes
// it from 0.75 up and otherwise shows the normal page.
TEST_F(UiViewModes, FitTheWidePageToTheScreenAndNeverRaiseTheZoom) {
  struct Row {
    const char* name;
    int appliedSize;  // applyWindowSize before the mode; -1 none
    int storedSize;   // editor value 11 written behind the UI's back; -1 none
    int screen;
    int mode;
    uint32_t width, height;
    float zoom;
    bool wide, shortPage;
  };
  // The rows for 1480 and 1479 px pin the bound of mode 0: 1440 / 1920 is exactly 0.75 and 1439 /
  // 1920 is just under it. A screen of 0 stands for unknown and is not treated as a narrow one,
  // which would get the floor 0.6 as 30 px does.
  const Row rows[] = {
      {"mode 3 on 1500 px: f = 0.76 steps down to 0.75", -1, -1, 1500, 3, 1440, 543, 0.75f, true, false},
      {"mode 0 on 1500 px: f >= 0.75 fits the same", -1, -1, 1500, 0, 1440, 543, 0.75f, true, false},
      {"mode 0 on 1400 px: f = 0.71 falls back to the normal page", -1, -1, 1400, 0, 960, 724, 1.0f, false, false},
      {"mode 0 on 1480 px: f = 0.75 exactly still fits", -1, -1, 1480, 0, 1440, 543, 0.75f, true, false},
      {"mode 0 on 1479 px: just below 0.75", -1, -1, 1479, 0, 960, 724, 1.0f, false, false},
      {"mode 3 on 1000 px: 0.5 is raised to the floor 0.6", -1, -1, 1000, 3, 1152, 434, 0.6f, true, false},
      {"mode 3 left of the margin still gets the floor", -1, -1, 30, 3, 1152, 434, 0.6f, true, false},
      {"mode 3 on a screen wider than the wide page keeps the zoom", -1, -1, 4000, 3, 1920, 724, 1.0f, true, false},
      {"mode 3 at exactly 40 + 1920 c keeps the zoom", -1, -1, 1960, 3, 1920, 724, 1.0f, true, false},
      {"unknown screen: the size-scaled zoom, here S", -1, 1, 0, 3, 1632, 615, 0.85f, true, false},
      {"unknown screen at M keeps the zoom", -1, -1, 0, 0, 1920, 724, 1.0f, true, false},
      {"size L, mode 3 on 1500 px: c 1.2 x 0.6", 2, -1, 1500, 3, 1382, 521, 0.72f, true, false},
      {"size L, mode 0 on 1500 px falls back at zoom 1.2", 2, -1, 1500, 0, 1152, 869, 1.2f, false, false},
      {"mode 1 is the normal page", -1, -1, 1500, 1, 960, 724, 1.0f, false, false},
      {"mode 2 is the normal page", -1, -1, 1500, 2, 960, 724, 1.0f, false, false},
      {"mode 4 is the short page", -1, -1, 1500, 4, 960, 420, 1.0f, false, true},
      {"mode 4 at size XL", 3, -1, 1500, 4, 1344, 588, 1.4f, false, true},
      {"mode 7 reads as mode 0 on 1500 px", -1, -1, 1500, 7, 1440, 543, 0.75f, true, false},
      {"mode 7 reads as mode 0 on 1400 px", -1, -1, 1400, 7, 960, 724, 1.0f, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A new UI takes its zoom from the stored size, so a size left by an earlier row would change
    // this row's result.
    plugin->setEditorValue(zd::ui::kSizeEditorValue, 0.0f);
    DISTRHO::ZandrelUI& ui = openUi();
    if (r.appliedSize >= 0) ui.applyWindowSize(r.appliedSize);
    // The UI still has zoom 1.0 at this point. Getting 0.85 from the mode shows that setViewMode
    // reads the stored index again instead of relying on the zoom in force.
    if (r.storedSize >= 0) plugin->setEditorValue(zd::ui::kSizeEditorValue, static_cast<float>(r.storedSize));
    host->setScreenWidth(r.screen);
    const float zoomBefore = ui.zoom;
    // Applying a size can raise this flag too, so it is cleared here to leave only what
    // setViewMode does.
    ui.rebuildPending = false;
    const int repaints = host->repaints;

    ui.setViewMode(r.mode);
    EXPECT_FLOAT_EQ(ui.zoom, r.zoom);
    // Fonts and style depend on the zoom alone: a change of layout at the same zoom, such as mode
    // 4 at size M, must not ask for a rebuild.
    EXPECT_EQ(ui.rebuildPending, ui.zoom != zoomBefore);
    EXPECT_EQ(ui.wideLayout, r.wide);
    EXPECT_EQ(ui.shortLayout, r.shortPage);
    EXPECT_EQ(host->width(), r.width);
    EXPECT_EQ(host->height(), r.height);
    // The minimum is the page itself, so the host cannot shrink it.
    EXPECT_EQ(host->minWidth, r.width);
    EXPECT_EQ(host->minHeight, r.height);
    EXPECT_TRUE(host->keepAspectRatio);
    // A repaint is due even when nothing moves, as in the row where mode 1 is set on a page that
    // is already normal.
    EXPECT_GT(host->repaints, repaints);
    // The mode is stored as given, not as laid out: 7 stays 7, and 0 stays 0 even where the normal
    // page was shown instead.
    EXPECT_EQ(plugin->editorValue(zd::ui::kViewModeEditorValue), static_cast<float>(r.mode));
  }
}

TEST_F(UiViewModes, OnceShrunkStaySmallUntilASizeIsChosen) {
  DISTRHO::ZandrelUI& ui = openUi();
  host->setScreenWidth(1500);
  ui.setViewMode(3);
  ASSERT_FLOAT_EQ(ui.zoom, 0.75f);
  // A wider screen does not enlarge the wide page, nor does the normal page.
  host->setScreenWidth(4000);
  // 3960 / 1920 is above 1, so no shrinking is needed, and the zoom kept is the 0.75 in force, not
  // the 1.0 of size M.
  ui.setViewMode(3);
  EXPECT_FLOAT_EQ(ui.zoom, 0.75f);
  EXPECT_EQ(host->width(), 1440u);
  ui.setViewMode(1);
  EXPECT_FLOAT_EQ(ui.zoom, 0.75f);
  EXPECT_EQ(host->width(), 720u);
  EXPECT_EQ(host->height(), 543u);
  // Choosing a size gives its zoom back.
  ui.applyWindowSize(0);
  EXPECT_FLOAT_EQ(ui.zoom, 1.0f);
  EXPECT_EQ(host->width(), 960u);
}

// The offsets are taken from size M's 960 x 724. One side more than 3 px off, in either direction,
// is enough for a wrong size: (3, 4) fails on its height alone, while (-3, 3) still fits.
TEST_F(UiViewModes, WatchdogCountsOnlyWhenMoreThanThreePixelsOff) {
  const struct {
    int dw, dh;
    bool fits;
  } rows[] = {{0, 0, true}, {2, -2, true}, {-3, 3, true}, {4, 0, false}, {0, -4, false}, {3, 4, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.dw << ", " << r.dh);
    host->setBundlePath(kAaxBundle);
    DISTRHO::ZandrelUI& ui = openUi();
    host->forceSize(static_cast<uint32_t>(960 + r.dw), static_cast<uint32_t>(724 + r.dh));
    idle(ui, 2);
    EXPECT_EQ(ui.hostSizeWatch.ticks, r.fits ? 0 : 2);
    // A remembered mode of -1 means that no size has fitted yet.
    EXPECT_EQ(ui.hostSizeWatch.rememberedViewMode, r.fits ? 1 : -1);
  }
}

// Follows the watch through its phases: 0 counts wrong sizes, 1 means the normal page has been
// tried, 2 means the last fitting size was asked for and the watch is quiet.
TEST_F(UiViewModes, WatchdogTriesTheNormalPageThenRestoresTheSizeThatFitted) {
  host->setBundlePath(kAaxBundle);
  host->setScreenWidth(4000);
  DISTRHO::ZandrelUI& ui = openUi();
  ui.applyWindowSize(2);  // L: zoom 1.2
  ui.setViewMode(3);
  ASSERT_TRUE(ui.wideLayout);
  ASSERT_EQ(host->width(), 2304u);
  idle(ui, 1);  // fits: remembered
  // Held by reference, so the checks further down read the live state and not a copy from this
  // moment.
  const zd::ui::HostSizeWatch& watch = ui.hostSizeWatch;
  // Mode 3 is in force, yet 1 is remembered. The wide page is carried by rememberedWide, which is
  // why the restore below brings back wideLayout while the stored mode reads 1.
  EXPECT_EQ(watch.rememberedViewMode, 1);
  EXPECT_EQ(watch.rememberedSizeIndex, 2);
  EXPECT_FLOAT_EQ(watch.rememberedZoom, 1.2f);
  EXPECT_TRUE(watch.rememberedWide);
  EXPECT_FALSE(watch.rememberedShort);

  // The host keeps the window at a size of its own.
  host->forceSize(1000, 700);
  idle(ui, 44);
  EXPECT_EQ(watch.ticks, 44);
  EXPECT_TRUE(ui.wideLayout);
  idle(ui, 1);
  EXPECT_EQ(watch.phase, 1);
  EXPECT_EQ(watch.ticks, 0);
  EXPECT_FALSE(watch.restoring);
  EXPECT_FALSE(ui.wideLayout) << "the normal page is tried first";
  // The forced window stays at 1000 x 700, so the requested size, not the window's own, shows what
  // the UI asked for: 960 x 724 times 1.2, rounded.
  EXPECT_EQ(host->requestedWidth, 1152u);
  EXPECT_EQ(host->requestedHeight, 869u);
  EXPECT_EQ(plugin->editorValue(zd::ui::kViewModeEditorValue), 1.0f);

  // Editor values changed meanwhile are put back by the restore.
  plugin->setEditorValue(zd::ui::kViewModeEditorValue, 3.0f);
  plugin->setEditorValue(zd::ui::kSizeEditorValue, 0.0f);
  idle(ui, 44);
  EXPECT_EQ(watch.phase, 1);
  idle(ui, 1);
  EXPECT_EQ(watch.phase, 2);
  EXPECT_TRUE(ui.wideLayout);
  EXPECT_FALSE(ui.shortLayout);
  EXPECT_FLOAT_EQ(ui.zoom, 1.2f);
  EXPECT_EQ(host->requestedWidth, 2304u);
  EXPECT_EQ(host->requestedHeight, 869u);
  EXPECT_EQ(host->minWidth, 2304u);
  EXPECT_EQ(host->minHeight, 869u);
  EXPECT_EQ(plugin->editorValue(zd::ui::kViewModeEditorValue), 1.0f);
  EXPECT_EQ(plugin->editorValue(zd::ui::kSizeEditorValue), 2.0f);

  // Then quiet while the size stays wrong.
  const int requests = host->sizeRequests;
  // 200 calls would be more than four turns of 45, so a watch that was still counting would have
  // asked for a size again.
  idle(ui, 200);
  EXPECT_EQ(watch.phase, 2);
  EXPECT_EQ(watch.ticks, 0);
  EXPECT_EQ(host->sizeRequests, requests);

  // A fit re-arms it; the next wrong size counts from the start.
  host->forceSize(2305, 867, false);
  // 2305 x 867 is 1 and 2 px off the restored 2304 x 869, within the tolerance, so a single call
  // is enough.
  idle(ui, 1);
  EXPECT_EQ(watch.phase, 0);
  host->forceSize(1000, 700);
  idle(ui, 45);
  EXPECT_EQ(watch.phase, 1);
  EXPECT_FALSE(ui.wideLayout);
}

TEST_F(UiViewModes, WatchdogRestoresTheZoomThatFittedOnTheNormalPage) {
  host->setBundlePath(kAaxBundle);
  host->setScreenWidth(1500);
  DISTRHO::ZandrelUI& ui = openUi();
  ui.setViewMode(3);
  idle(ui, 1);
  ASSERT_FLOAT_EQ(ui.hostSizeWatch.rememberedZoom, 0.75f);
  // A new scale factor leaves the wide page at a zoom the host does not follow.
  host->forceSize(1440, 543);
  host->changeScaleFactor(2.0);
  // The page now wants 1920 x 1448 while the window is held at 1440 x 543, which is the mismatch
  // the watch has to notice.
  ASSERT_FALSE(ui.wideLayout);
  ASSERT_FLOAT_EQ(ui.zoom, 2.0f);
  ui.rebuildPending = false;
  // Not wide: the first turn of 45 goes straight to the restore.
  idle(ui, 45);
  EXPECT_EQ(ui.hostSizeWatch.phase, 2);
  EXPECT_TRUE(ui.wideLayout);
  // Only the remembered zoom gives 0.75; size M at the new window scale would give 2.0.
  EXPECT_FLOAT_EQ(ui.zoom, 0.75f);
  EXPECT_TRUE(ui.rebuildPending);
  EXPECT_EQ(host->requestedWidth, 1440u);
  EXPECT_EQ(host->requestedHeight, 543u);
}

TEST_F(UiViewModes, WatchdogRestoreBeforeAnyFitOnlyEndsTheWatch) {
  host->setBundlePath(kAaxBundle);
  host->setScreenWidth(4000);
  // Forced before the UI opens, so no idle call ever sees a fitting size and there is nothing to
  // restore.
  host->forceSize(1000, 700);
  DISTRHO::ZandrelUI& ui = openUi();
  ui.setViewMode(3);
  ASSERT_TRUE(ui.wideLayout);
  idle(ui, 45);
  EXPECT_EQ(ui.hostSizeWatch.phase, 1);
  const int requests = host->sizeRequests;
  // The first try has stored mode 1. These two values act as marks: they would change if the
  // second turn wrote anything back.
  plugin->setEditorValue(zd::ui::kViewModeEditorValue, 3.0f);
  plugin->setEditorValue(zd::ui::kSizeEditorValue, 2.0f);
  idle(ui, 45);
  EXPECT_EQ(ui.hostSizeWatch.phase, 2);
  EXPECT_EQ(ui.hostSizeWatch.rememberedViewMode, -1);
  EXPECT_EQ(host->sizeRequests, requests);
  EXPECT_FALSE(ui.wideLayout);
  EXPECT_EQ(plugin->editorValue(zd::ui::kViewModeEditorValue), 3.0f);
  EXPECT_EQ(plugin->editorValue(zd::ui::kSizeEditorValue), 2.0f);

  // A size the user chooses, or a view mode, starts the count afresh.
  ui.applyWindowSize(0);
  EXPECT_EQ(ui.hostSizeWatch.phase, 0);
  idle(ui, 10);
  EXPECT_EQ(ui.hostSizeWatch.ticks, 10);
  // Sets the count of 10 back to 0, so the 45 calls below make one full turn.
  ui.setViewMode(1);
  EXPECT_EQ(ui.hostSizeWatch.ticks, 0);
  idle(ui, 45);
  EXPECT_EQ(ui.hostSizeWatch.phase, 2) << "the normal page goes straight to the end";
}

TEST_F(UiViewModes, WithoutThePluginStoreNothingAndRememberSizeM) {
  host->setBundlePath(kAaxBundle);
  host->setScreenWidth(4000);
  DISTRHO::ZandrelUI& ui = openUi();
  ui.applyWindowSize(2);
  // 4 is neither the mode set below nor the 1 the watchdog writes, so a write from either would
  // show.
  plugin->setEditorValue(zd::ui::kViewModeEditorValue, 4.0f);
  host->setPlugin(nullptr);

  ui.setViewMode(3);
  EXPECT_EQ(plugin->editorValue(zd::ui::kViewModeEditorValue), 4.0f);
  // Without the plug-in the size reads as M.
  EXPECT_FLOAT_EQ(ui.zoom, 1.0f);
  // The wide page at zoom 1.0: losing the size lowers the zoom from L's 1.2, although the screen
  // has room for it.
  EXPECT_EQ(host->width(), 1920u);
  idle(ui, 1);
  EXPECT_EQ(ui.hostSizeWatch.rememberedViewMode, 1);
  EXPECT_EQ(ui.hostSizeWatch.rememberedSizeIndex, 0);

  host->forceSize(1000, 700);
  // Two turns of 45: the first tries the normal page, the second restores the wide one.
  idle(ui, 90);
  EXPECT_EQ(ui.hostSizeWatch.phase, 2);
  EXPECT_TRUE(ui.wideLayout);
  EXPECT_EQ(host->requestedWidth, 1920u);
  EXPECT_EQ(plugin->editorValue(zd::ui::kViewModeEditorValue), 4.0f);
  EXPECT_EQ(plugin->editorValue(zd::ui::kSizeEditorValue), 2.0f);
}

// The path has to end in ".aaxplugin", dot included: a bare "aaxplugin" and a path that goes on
// inside the bundle are both refused.
TEST_F(UiViewModes, WatchdogRunsOnlyInsideAnAaxHost) {
  const struct {
    const char* bundle;  // empty: the standalone program
    bool watched;
  } rows[] = {{"", false}, {"/x/TESK.vst3", false}, {"aaxplugin", false}, {"/x/TESK.aaxplugin/x", false},
              {".aaxplugin", true}, {kAaxBundle, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.bundle);
    host->setBundlePath(r.bundle);
    host->forceSize(1000, 700);
    DISTRHO::ZandrelUI& ui = openUi();
    // Whole host turns this time, to show that the watch also runs from the host's own loop. 60
    // leaves a margin over the 45 that a normal page needs to reach phase 2.
    for (int i = 0; i < 60; ++i) host->turn();
    if (r.watched) {
      EXPECT_EQ(ui.hostSizeWatch.phase, 2);
    } else {
      EXPECT_EQ(ui.hostSizeWatch.ticks, 0);
      EXPECT_EQ(ui.hostSizeWatch.phase, 0);
      EXPECT_EQ(ui.hostSizeWatch.rememberedViewMode, -1);
    }
    EXPECT_FALSE(ui.wideLayout);
    EXPECT_EQ(host->width(), 1000u);
  }
}
