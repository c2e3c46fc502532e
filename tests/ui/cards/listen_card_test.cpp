// The listen card: which overview points each column covers, bars and ride line as drawn,
// the time texts and the order of playback writes; then the real card on the real plug-in:
// clicks and drags on the waveform, the buttons, and the note when playback stalls.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "ui/HeadlessImGui.hpp"
#include "tests/ui/PageFixture.hpp"
#include "ui/cards/ListenCardModel.hpp"
#include "ui/look/Palette.hpp"
#include "ui/Texts.hpp"
#include "ui/cards/Waveform.hpp"

namespace zd::ui {
namespace {

// Checks the split of m points into n half-open ranges, both column by column and as the boundary
// list. The sizes include a single point for 900 columns. With 3 columns over 2000000000 points, 2
// * 2000000000 no longer fits a 32-bit int, so a plain int product would overflow.
TEST(ListenColumns, EveryColumnCoversAtLeastOnePointAndAllPointsAreCovered) {
  // n columns over m points.
  for (const auto& [n, m] : {std::pair{10, 4}, std::pair{7, 7}, std::pair{1270, 1600}, std::pair{1270, 100000},
                             std::pair{900, 1}, std::pair{3, 2000000000}, std::pair{1, 5}}) {
    SCOPED_TRACE(std::to_string(n) + " columns, " + std::to_string(m) + " points");
    std::vector<int> bounds;
    columnBoundaries(n, m, bounds);  // the drawing's division-free form of the same columns
    int covered = 0;
    for (int j = 0; j < n; ++j) {
      const PointRange r = columnPoints(j, n, m);
      // Entry j is where column j begins, j + 1 where it ends and j + 2 where its ride range ends.
      // For the last column j + 2 is n + 1, so the list needs at least n + 2 entries. Ends are
      // raised to begin + 1, so that no column is empty, then cut to m.
      ASSERT_EQ(bounds[j], r.begin) << j;
      ASSERT_EQ(std::min(std::max(bounds[j + 1], r.begin + 1), m), r.end) << j;
      ASSERT_EQ(std::min(std::max(bounds[j + 2], r.begin + 1), m), ridePoints(j, n, m).end) << j;
      ASSERT_GE(r.begin, 0);
      ASSERT_LT(r.begin, r.end) << j;
      ASSERT_LE(r.end, m);
      // Ranges may overlap, but a begin beyond the furthest end so far would leave a gap. Together
      // with the final check against m, this shows that every point belongs to a column.
      ASSERT_LE(r.begin, covered) << "no point is skipped";
      covered = std::max(covered, r.end);
    }
    EXPECT_EQ(covered, m);
  }
  // Fewer points than columns: neighbours repeat points.
  const PointRange expected[10] = {{0, 1}, {0, 1}, {0, 1}, {1, 2}, {1, 2}, {2, 3}, {2, 3}, {2, 3}, {3, 4}, {3, 4}};
  // The begins are j * 4 / 10 rounded down: column 7 gives 2.8, so 2, and column 8 gives 3.2, so
  // 3. Column 0 would end at 0.4, rounded to 0, and gets its one point from the minimum length.
  for (int j = 0; j < 10; ++j) {
    EXPECT_EQ(columnPoints(j, 10, 4).begin, expected[j].begin) << j;
    EXPECT_EQ(columnPoints(j, 10, 4).end, expected[j].end) << j;
  }
  // The ride line's points span two columns.
  EXPECT_EQ(ridePoints(0, 10, 40).end, 8);
  EXPECT_EQ(ridePoints(8, 10, 40).end, 40);
  EXPECT_EQ(ridePoints(9, 10, 4).begin, 3);
  EXPECT_EQ(ridePoints(9, 10, 4).end, 4) << "at most m";
}

// A range leaves out its end, so {1, 4} looks at the last three values and {2, 2} at none, which
// gives a ride of 0. The peak is held at 0 or above, while the ride is chosen by magnitude and
// keeps its sign.
TEST(ListenColumns, PeaksAndRidesOverARange) {
  const std::vector<float> env = {-0.5f, 0.25f, 0.75f, 0.1f};
  EXPECT_EQ(columnPeak(env, {0, 1}), 0.0f) << "never below 0";
  EXPECT_EQ(columnPeak(env, {1, 4}), 0.75f);
  const std::vector<float> ride = {2.0f, -3.0f, 3.0f, -1.0f};
  EXPECT_EQ(largestRide(ride, {0, 4}), -3.0f) << "the first of equal magnitudes";
  EXPECT_EQ(largestRide(ride, {2, 4}), 3.0f);
  EXPECT_EQ(largestRide(ride, {2, 2}), 0.0f);
}

// Times are rounded to tenths before minutes are split off: 59.97 becomes 60.0 and so 1:00.0.
// Minutes run on past 59, so 3600 s reads 60:00.0, and a negative time reads as zero.
TEST(ListenTexts, ClockAndPlayTime) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {{0.0, "0:00.0"}, {-3.0, "0:00.0"}, {7.24, "0:07.2"}, {7.26, "0:07.3"}, {59.94, "0:59.9"},
               {59.97, "1:00.0"}, {125.0, "2:05.0"}, {3600.0, "60:00.0"}};
  for (const auto& c : cases) {
    char text[32];
    formatClock(c.seconds, text);
    EXPECT_STREQ(text, c.text) << c.seconds;
  }
  char both[80];
  formatPlayTime(2.0, 190.5, both);
  EXPECT_STREQ(both, "0:02.0 / 3:10.5");
}

// Controls that record the order of the writes.
struct Recorder {
  // Offers store, the one call playFrom needs from a control, and logs it as name=value. The three
  // cells share the owner's list, which makes their order visible. The owner pointer is set from
  // this, so a copied Recorder would still log into the one it was copied from.
  struct Cell {
    Recorder* owner;
    const char* name;
    template <class T>
    void store(T v) {
      owner->writes.push_back(std::string(name) + "=" + std::to_string(v));
    }
  };
  std::vector<std::string> writes;
  Cell playing{this, "playing"};
  Cell requestedSource{this, "source"};
  Cell seekSeconds{this, "seek"};
};

// Playing is written last, so source and start position are in place before playback is switched
// on. Source 7 is stored as 0. During playback the seek is the only write, and the source passed
// in is ignored.
TEST(ListenPlayback, StoppedSetsSourceThenSeekThenPlayWhilePlayingOnlyJumps) {
  Recorder stopped;
  playFrom(stopped, false, 1, 3.5);
  EXPECT_EQ(stopped.writes, (std::vector<std::string>{"source=1", "seek=3.500000", "playing=1"}));
  Recorder other;
  playFrom(other, false, 7, 0.0);
  EXPECT_EQ(other.writes, (std::vector<std::string>{"source=0", "seek=0.000000", "playing=1"}));
  Recorder running;
  playFrom(running, true, 1, 2.0);
  EXPECT_EQ(running.writes, std::vector<std::string>{"seek=2.000000"});
}

// Gives every point the same values, so the expected drawing does not depend on which points a
// column covers. The count must not be negative: the cast to size_t would make it huge.
prep::WaveOverview flatOverview(int points, float source, float prepared, float ride) {
  prep::WaveOverview o;
  o.points = points;
  o.sourceEnvelope.assign(static_cast<std::size_t>(points), source);
  o.preparedEnvelope.assign(static_cast<std::size_t>(points), prepared);
  o.levelChange.assign(static_cast<std::size_t>(points), ride);
  o.pointKinds.assign(static_cast<std::size_t>(points), 0);
  return o;
}

// Vertices of the contents of a panel at (20, 20) in one colour.
std::vector<ImDrawVert> contentVertices(const prep::WaveOverview& o, float zoom, const ImVec4& colour,
                                        float width = 400.0f) {
  test::HeadlessImGui ui;
  ui.look.zoom = zoom;
  WaveView view;
  // The view holds a pointer. Callers pass a temporary overview, which lives until this call
  // returns, and the drawing is over by then.
  view.overview = &o;
  view.shown = true;
  view.durationSeconds = 10.0;
  ui.beginFrame();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const int before = dl->VtxBuffer.Size;
  drawWaveContents(ui.look, dl, view, ImVec2(20, 20), width);
  std::vector<ImDrawVert> out;
  // Shapes are told apart by packed colour alone, so the caller has to give the drawing colour
  // exactly, alpha included. A slightly different alpha would find no vertices at all.
  const ImU32 want = ImGui::ColorConvertFloat4ToU32(colour);
  for (const ImDrawVert& v : test::verticesFrom(dl, before))
    if (v.col == want) out.push_back(v);
  ui.endFrame();
  return out;
}

TEST(ListenWave, BarsOnlyFromHalfAPixelAndOnePerColumn) {
  const ImVec4 sourceBar(colTextMuted.x, colTextMuted.y, colTextMuted.z, 0.62f);
  const struct {
    float envelope;
    float zoom;
    bool bars;
  } cases[] = {
      {0.01f, 1.0f, false},  // 0.28 px
      {0.02f, 1.0f, true},   // 0.56 px
      {0.01f, 2.0f, true},   // 0.56 px
      {0.0f, 2.0f, false},
      {-1.0f, 1.0f, false},
  };
  // Half the bar's height is envelope * 28 * zoom pixels, and 0.5 is the limit: 0.01 gives 0.28 at
  // zoom 1 and no bar, but 0.56 at zoom 2 and a bar. The prepared envelope stays at 0.5, so only
  // the source bars vary.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.envelope) + " at zoom " + std::to_string(c.zoom));
    const std::vector<ImDrawVert> v = contentVertices(flatOverview(50, c.envelope, 0.5f, 0.0f), c.zoom, sourceBar);
    const int columns = waveColumnCount(400.0f, c.zoom);
    // Each bar is one rectangle of four vertices. Columns that share one of the 50 points still
    // get a bar each.
    EXPECT_EQ(v.size(), c.bars ? 4u * static_cast<unsigned>(columns) : 0u);
  }
  // A full envelope (and above) reaches 28 units either side of the top lane's centre.
  for (float e : {1.0f, 3.0f}) {
    // 3.0 must draw the same bar as 1.0. The lane's centre is at 20 + 32 = 52, so the extremes lie
    // at 24 and 80.
    const std::vector<ImDrawVert> v = contentVertices(flatOverview(50, e, 0.5f, 0.0f), 1.0f, sourceBar);
    ASSERT_FALSE(v.empty());
    float top = 1e9f, bottom = -1e9f;
    for (const ImDrawVert& x : v) {
      top = std::min(top, x.pos.y);
      bottom = std::max(bottom, x.pos.y);
    }
    EXPECT_FLOAT_EQ(top, 20.0f + 32.0f - 28.0f);
    EXPECT_FLOAT_EQ(bottom, 20.0f + 32.0f + 28.0f);
  }
}

TEST(ListenWave, RideLineClampsAtTwelveDecibels) {
  const ImVec4 green(colGreen.x, colGreen.y, colGreen.z, 0.95f);
  const float yT = 20.0f + 32.0f;
  // Twelve decibels are worth 30 units, so one is 2.5: 6 dB lifts the line by 15, from 52 to 37.
  // Beyond 12 the offset stays at 30 in either direction. A positive ride goes up, towards smaller
  // y, hence yT - offset below.
  for (const auto& [ride, offset] : {std::pair{0.0f, 0.0f}, std::pair{6.0f, 15.0f}, std::pair{12.0f, 30.0f},
                                     std::pair{20.0f, 30.0f}, std::pair{-20.0f, -30.0f}}) {
    SCOPED_TRACE(ride);
    const std::vector<ImDrawVert> v = contentVertices(flatOverview(200, 0.5f, 0.5f, ride), 1.0f, green);
    ASSERT_FALSE(v.empty());
    float sum = 0.0f;
    for (const ImDrawVert& x : v) sum += x.pos.y;
    // The line's vertices straddle its path evenly.
    EXPECT_NEAR(sum / static_cast<float>(v.size()), yT - offset, 0.05f);
  }
  // A panel of one column has one ride point: no line.
  EXPECT_TRUE(contentVertices(flatOverview(10, 0.5f, 0.5f, 3.0f), 1.0f, green, 9.0f).empty());
  EXPECT_FALSE(contentVertices(flatOverview(10, 0.5f, 0.5f, 3.0f), 1.0f, green, 11.0f).empty());
}

// The real card on the real plug-in, with a result put in place under the runner's mutex.
class ListenCard : public test::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    ui = &openUi();
  }

  void putResult(double seconds, int points) {
    editStatus([&](prep::Status& s) {
      s.code = prep::StatusCode::Ready;
      s.hasResult = true;
      s.seconds = seconds;
      s.generation += 1;
    });
    editOverview([&](prep::WaveOverview& o) { o = flatOverview(points, 0.5f, 0.6f, 2.0f); });
  }

  // The texts the frame's items drew (not the draw-list texts), through Dear ImGui's log.
  std::string frameText() {
    // Sets the log fields directly because LogToClipboard needs a current window, and there is
    // none between frames. When the log ends, its text goes to the clipboard handler, which is
    // swapped for this one frame. Each call runs a frame, so time moves on and the card takes in
    // changes made just before.
    ImGuiContext& g = *host->context();
    ImGuiIO& io = host->io();
    const auto saved = io.SetClipboardTextFn;
    // The handler is a plain function pointer, so the lambda can capture nothing and reaches its
    // target through a static.
    io.SetClipboardTextFn = [](void*, const char* text) { captured() = text; };
    captured().clear();
    g.LogEnabled = true;
    g.LogType = ImGuiLogType_Clipboard;
    g.LogLinePosY = FLT_MAX;
    g.LogLineFirstItem = true;
    g.LogDepthRef = 0;
    host->turn();
    io.SetClipboardTextFn = saved;
    return captured();
  }
  static std::string& captured() {
    static std::string text;
    return text;
  }

  // Where the panel's columns start and how many there are, from its rectangle.
  struct Columns {
    float x0;
    int n;
  };
  // Columns start 4 units, scaled by the zoom, inside the panel's left edge and are one pixel
  // wide, so column k lies at x0 + k.
  Columns columns(const test::PageProbe& probe) const {
    const float z = ui->zoom;
    return {probe.min(0).x + 4.0f * z, waveColumnCount(probe.max(0).x - probe.min(0).x, z)};
  }

  DISTRHO::ZandrelUI* ui = nullptr;
};

TEST_F(ListenCard, ClickWhileStoppedPlaysTheLastSourceFromThereAndWhilePlayingOnlyJumps) {
  test::PageProbe probe(ui::texts::kWavePanel);
  putResult(10.0, 100);
  host->turn();
  host->turn();
  ASSERT_TRUE(probe.seen(0));
  const Columns c = columns(probe);
  const float y = probe.centre(0).y;

  // Trying both sources catches a click that picks a fixed one. The seek starts at -1, outside the
  // take, so that finding 0 proves a write.
  for (int lastSource : {1, 0}) {
    SCOPED_TRACE(lastSource);
    runner().playing.store(false);
    runner().requestedSource.store(lastSource);
    runner().seekSeconds.store(-1.0);
    host->setMouse(c.x0 - 2.0f, y, false);  // the panel's far left, left of the first column
    host->turn();
    host->setMouse(c.x0 - 2.0f, y, true);
    host->turn();
    EXPECT_TRUE(runner().playing.load());
    EXPECT_EQ(runner().requestedSource.load(), lastSource);
    EXPECT_EQ(runner().seekSeconds.load(), 0.0);
    host->setMouse(c.x0 - 2.0f, y, false);
    host->turn();
  }

  // Playing the source: a click a quarter along jumps there and keeps the source; a drag
  // sideways scrubs, an upright move while held does not.
  runner().playing.store(true);
  runner().requestedSource.store(1);
  runner().seekSeconds.store(-1.0);
  // A quarter of the columns stands for a quarter of the 10 s, so 2.5 s. The tolerance 10 / n is
  // the time of one column.
  const float quarter = std::floor(c.x0 + 0.25f * static_cast<float>(c.n));
  host->setMouse(quarter, y, false);
  host->turn();
  host->setMouse(quarter, y, true);
  host->turn();
  EXPECT_NEAR(runner().seekSeconds.load(), 2.5, 10.0 / c.n);
  EXPECT_EQ(runner().requestedSource.load(), 1);
  runner().seekSeconds.store(-1.0);
  host->setMouse(quarter, y + 10.0f, true);
  host->turn();
  EXPECT_EQ(runner().seekSeconds.load(), -1.0) << "no horizontal move";
  host->setMouse(quarter + 0.5f * static_cast<float>(c.n), y + 10.0f, true);
  host->turn();
  EXPECT_NEAR(runner().seekSeconds.load(), 7.5, 10.0 / c.n);
  // The pointer is now far outside the panel, but the drag goes on while the button is held, and
  // the position stops at the take's length.
  host->setMouse(c.x0 + 5.0f * static_cast<float>(c.n), y, true);
  host->turn();
  EXPECT_EQ(runner().seekSeconds.load(), 10.0) << "dragged past the end";
  host->setMouse(quarter, y, false);
  host->turn();

  // Without a result the panel does nothing.
  editStatus([](prep::Status& s) { s.hasResult = false; });
  runner().playing.store(false);
  runner().seekSeconds.store(-1.0);
  host->turn();
  host->setMouse(quarter, y, true);
  host->turn();
  EXPECT_FALSE(runner().playing.load());
  EXPECT_EQ(runner().seekSeconds.load(), -1.0);
  host->setMouse(quarter, y, false);
  host->turn();
}

TEST_F(ListenCard, ButtonsWaitForAResultThenPlayStopAndStartOver) {
  test::PageProbe probe(ui::texts::kWavePanel);
  host->turn();
  editStatus([](prep::Status& s) {
    s.busy = true;
    s.code = prep::StatusCode::Reading;
  });
  host->turn();
  const float z = ui->zoom;
  // The spot is worked out from the panel: 75 units from its left edge and 17 below its bottom. It
  // is taken while the card is reading and used again after the result arrives, so the row must
  // not move in between.
  const ImVec2 row(probe.min(0).x + 75.0f * z, probe.max(0).y + (2.0f + 15.0f) * z);  // PLAY PREPARED
  host->setMouse(row.x, row.y, false);
  host->turn();
  host->setMouse(row.x, row.y, true);
  host->turn();
  host->setMouse(row.x, row.y, false);
  host->turn();
  EXPECT_FALSE(runner().playing.load()) << "disabled without a result";

  // putResult leaves busy as it is, so it has to be cleared here.
  editStatus([](prep::Status& s) { s.busy = false; });
  putResult(190.5, 400);
  runner().positionSeconds.store(2.0);
  // Set to 1 so that the 0 found after the click must have been written by the button.
  runner().requestedSource.store(1);
  host->turn();
  host->setMouse(row.x, row.y, true);
  host->turn();
  host->setMouse(row.x, row.y, false);
  host->turn();
  EXPECT_TRUE(runner().playing.load());
  EXPECT_EQ(runner().requestedSource.load(), 0);
  const std::string text = frameText();
  EXPECT_NE(text.find("PLAYING PREPARED"), std::string::npos) << text;
  EXPECT_NE(text.find("PLAY ORIGINAL"), std::string::npos) << text;
  EXPECT_NE(text.find("0:02.0 / 3:10.5"), std::string::npos) << text;

  // STOP, then FROM START plays the last source from 0.
  auto click = [&](float x) {
    host->setMouse(x, row.y, false);
    host->turn();
    host->setMouse(x, row.y, true);
    host->turn();
    host->setMouse(x, row.y, false);
    host->turn();
  };
  click(probe.min(0).x + (316.0f + 35.0f) * z);
  EXPECT_FALSE(runner().playing.load());
  runner().seekSeconds.store(-1.0);
  click(probe.min(0).x + (394.0f + 48.0f) * z);
  EXPECT_TRUE(runner().playing.load());
  EXPECT_EQ(runner().seekSeconds.load(), 0.0);
  EXPECT_EQ(runner().requestedSource.load(), 0);
}

TEST_F(ListenCard, StalledPlaybackShowsTheNoSoundNoteAfterEightTenthsOfASecond) {
  putResult(10.0, 100);
  runner().positionSeconds.store(4.0);
  runner().playing.store(true);
  host->turn(0.05f);
  host->turn(0.05f);  // the position stands still from here
  // 0.7 s of standstill is under the limit of 0.8. The frame run by frameText counts too, and the
  // next 0.15 s bring the total to at least 0.85, so the two readings lie on either side of the
  // limit.
  run(0.7, 0.05f);
  std::string text = frameText();
  EXPECT_NE(text.find(ui::texts::kPlaysThrough), std::string::npos) << text;
  EXPECT_EQ(text.find(ui::texts::kStallNote), std::string::npos) << text;
  run(0.15, 0.05f);
  text = frameText();
  EXPECT_NE(text.find(ui::texts::kStallNote), std::string::npos) << text;
  EXPECT_NE(text.find(ui::texts::kStallAdvice), std::string::npos) << text;
  EXPECT_EQ(text.find(ui::texts::kPlaysThrough), std::string::npos) << text;
  runner().positionSeconds.store(4.1);
  text = frameText();
  EXPECT_NE(text.find(ui::texts::kPlaysThrough), std::string::npos) << "moving again: the note goes at once";
}

}  // namespace
}  // namespace zd::ui

namespace zd::ui {
namespace {

// The line under the buttons tells the truth about the output: with no sound device the
// silent clock plays and nothing is heard, and the card says so; the stall note still wins.
TEST_F(ListenCard, SoundLineSaysWhetherAnythingCanBeHeard) {
  // Pins the wording once; the cases below compare with the constants and would not notice a
  // changed text.
  EXPECT_STREQ(ui::texts::kPlaysThrough, "Plays through your speakers or headphones.");
  EXPECT_STREQ(ui::texts::kPlaysSilently, "No sound device found: playing silently.");
  const std::pair<DISTRHO::SoundOutput, const char*> cases[] = {
      {DISTRHO::SoundOutput::Host, ui::texts::kPlaysThrough},
      {DISTRHO::SoundOutput::Jack, ui::texts::kPlaysThrough},
      {DISTRHO::SoundOutput::DefaultDevice, ui::texts::kPlaysThrough},
      {DISTRHO::SoundOutput::None, ui::texts::kPlaysSilently},
  };
  putResult(10.0, 100);
  for (const auto& [output, line] : cases) {
    host->setSoundOutput(output);
    const std::string text = frameText();
    // Compares addresses, not letters, which works because the table takes its lines from the same
    // two constants.
    const char* other = line == ui::texts::kPlaysThrough ? ui::texts::kPlaysSilently : ui::texts::kPlaysThrough;
    EXPECT_NE(text.find(line), std::string::npos) << static_cast<int>(output) << ": " << text;
    EXPECT_EQ(text.find(other), std::string::npos) << static_cast<int>(output) << ": " << text;
  }

  // With no device and a position that stands still, both lines could apply. The 1.0 s run is past
  // the limit of 0.8.
  host->setSoundOutput(DISTRHO::SoundOutput::None);
  runner().positionSeconds.store(4.0);
  runner().playing.store(true);
  host->turn(0.05f);
  run(1.0, 0.05f);
  const std::string text = frameText();
  EXPECT_NE(text.find(ui::texts::kStallNote), std::string::npos) << text;
  EXPECT_EQ(text.find(ui::texts::kPlaysSilently), std::string::npos) << text;
}

}  // namespace
}  // namespace zd::ui
