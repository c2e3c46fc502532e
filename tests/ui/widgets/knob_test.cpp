// Knobs: the widget's drag, geometry and variants, the shown-value smoother, the amount
// knob's interaction and text, and the face's value arc.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ui/HeadlessImGui.hpp"
#include "host/UiHost.hpp"
#include "ui/widgets/Knob.hpp"
#include "ui/look/Palette.hpp"

namespace zd::ui {
namespace {

// Knob angles are in radians with y pointing down: the sweep starts at 0.75 pi (lower left),
// passes 1.5 pi (straight up) at half range and ends at 2.25 pi (lower right).
constexpr float kPi = 3.14159265358979f;

// Dear ImGui keeps a tooltip's window after it closes, so finding it by name is not enough: Active
// tells whether it was submitted in the latest frame. Before the first tooltip the lookup gives
// null.
bool tooltipShowing() {
  ImGuiWindow* w = ImGui::FindWindowByName("##Tooltip_00");
  return w != nullptr && w->Active;
}

// Pointer movement of one frame in pixels; y grows downwards, so a negative dy is an upward drag.
struct Move {
  float dx;
  float dy;
};

TEST(KnobWidget, DragsByTheSpeedPerPixelPastTheThresholdAndClampsToTheRange) {
  // Range 0..100 from 50, format "%.1f". Each move is one frame with the button held; the
  // press itself happens in the frame before the first move.
  const struct {
    const char* name;
    // Value units per pixel. With 0 the range is spread over 250 px: 25 px up is 25 / 250 x 100 =
    // 10, so 50 becomes 60.
    float speed;
    int flags;
    // The frame that reaches the threshold counts with its whole movement, so a single 20 px move
    // gives the full 20. Of four 1 px moves the first two are lost and the last two count: 52.
    std::vector<Move> moves;
    float expected;
  } cases[] = {
      {"up raises", 1.0f, 0, {{0, -20}}, 70.0f},
      {"down lowers", 1.0f, 0, {{0, 12}}, 38.0f},
      {"the first pixels under the 3 px threshold are lost", 1.0f, 0, {{0, -1}, {0, -1}, {0, -1}, {0, -1}}, 52.0f},
      {"sideways does nothing on a vertical knob", 1.0f, 0, {{30, 0}}, 50.0f},
      {"a horizontal knob follows x", 1.0f, kKnobDragHorizontal, {{20, -40}}, 70.0f},
      {"speed 0 sweeps the range over 250 px", 0.0f, 0, {{0, -25}}, 60.0f},
      {"clamped at the top", 1.0f, 0, {{0, -500}}, 100.0f},
      {"clamped at the bottom", 1.0f, 0, {{0, 400}}, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::HeadlessImGui ui;
    float value = 50.0f;
    // Runs one whole frame with the knob; value is captured by reference and so carries over from
    // frame to frame.
    auto frame = [&](ImVec2 mouse, bool down) {
      ui.setMouse(mouse, down);
      ui.beginFrame();
      const KnobGeometry k = knobWithDrag("k", &value, 0.0f, 100.0f, c.speed, "%.1f", 40.0f, c.flags | kKnobNoInput);
      ui.endFrame();
      return k;
    };
    // The first frame only lays the knob out, with the pointer away, to learn its centre. The
    // pointer then hovers for a frame before the button goes down, so the press lands on a knob
    // that is already known.
    ImVec2 mouse = frame(ImVec2(-100, -100), false).center;
    frame(mouse, false);
    frame(mouse, true);
    bool changed = false;
    for (const Move& m : c.moves) {
      mouse = ImVec2(mouse.x + m.dx, mouse.y + m.dy);
      // Collected over all moves, because a frame still under the threshold changes nothing.
      changed |= frame(mouse, true).valueChanged;
    }
    EXPECT_NEAR(value, c.expected, 1e-4f);
    // Only the sideways row expects 50, so it is the one that must report no change.
    EXPECT_EQ(changed, c.expected != 50.0f);
    // One frame delivers the release; the next one checks that the knob has let go.
    frame(mouse, false);
    EXPECT_FALSE(frame(mouse, false).isActive);
  }
}

TEST(KnobWidget, GeometryAnglesAndTitle) {
  test::HeadlessImGui ui;
  ui.io().FontGlobalScale = 1.5f;
  // Minimum, middle and maximum of the range: for 5, t = (5 + 10) / 30 = 0.5 and the angle is 0.75
  // pi + 0.5 x 1.5 pi = 1.5 pi.
  for (const auto& [value, angle] : {std::pair{-10.0f, 0.75f * kPi}, std::pair{5.0f, 1.5f * kPi}, std::pair{20.0f, 2.25f * kPi}}) {
    float v = value;
    ui.beginFrame();
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const KnobGeometry titled = knobWithDrag("Drive", &v, -10.0f, 20.0f, 0.0f, nullptr, 40.0f, kKnobNoInput);
    // Must be read before the second knob is submitted, since it refers to the last item.
    const float titledBottom = ImGui::GetItemRectMax().y;
    ImGui::SetCursorScreenPos(ImVec2(start.x + 200, start.y));
    const KnobGeometry bare = knobWithDrag("Bare", &v, -10.0f, 20.0f, 0.0f, nullptr, 40.0f, kKnobNoInput | kKnobNoTitle);
    ui.endFrame();
    EXPECT_FLOAT_EQ(titled.radius, 30.0f) << "size times the font global scale, halved";
    EXPECT_NEAR(titled.angle, angle, 1e-5f);
    EXPECT_NEAR(titled.angleCos, std::cos(angle), 1e-5f);
    EXPECT_NEAR(titled.angleSin, std::sin(angle), 1e-5f);
    EXPECT_NEAR(titled.t, (value + 10.0f) / 30.0f, 1e-6f);
    EXPECT_FLOAT_EQ(titled.center.x, start.x + 30.0f);
    EXPECT_FLOAT_EQ(titled.center.y + titled.radius, titledBottom) << "the knob closes the group";
    EXPECT_GT(titled.center.y - start.y, 30.0f) << "the title sits above the knob";
    EXPECT_FLOAT_EQ(bare.center.y - start.y, 30.0f) << "without a title the knob starts at the top";
  }
  // Size 0 is four font sizes wide.
  float v = 0.0f;
  // GetFontSize already contains the global scale, so the scale goes back to 1 to stay out of this
  // comparison. It is set before the frame begins, which is when the font size is worked out.
  ui.io().FontGlobalScale = 1.0f;
  ui.beginFrame();
  const KnobGeometry k = knobWithDrag("Auto", &v, 0.0f, 1.0f, 0.0f, nullptr, 0.0f, kKnobNoInput);
  EXPECT_FLOAT_EQ(k.radius, 2.0f * ImGui::GetFontSize());
  ui.endFrame();
}

TEST(KnobWidget, EachVariantDrawsInTheStyleColoursAndNothingWhenTheyAreClear) {
  const int variants[] = {kKnobTick, kKnobDot, kKnobWiper, kKnobWiperOnly, kKnobWiperDot, kKnobStepped, kKnobSpace};
  for (bool clear : {false, true}) {
    // More values than there are variants: one that is not in the list above, such as a
    // combination of two, must draw nothing rather than fall back to some default look.
    for (int variant : {0, 1, 2, 3, 4, 8, 16, 32, 64, 128}) {
      SCOPED_TRACE(std::to_string(variant) + (clear ? " clear" : " opaque"));
      test::HeadlessImGui ui;
      ui.beginFrame();
      // With alpha 0 the draw list skips a shape altogether, so clear colours show up as no added
      // vertices, not as invisible ones.
      if (clear)
        for (ImGuiCol c : {ImGuiCol_ButtonActive, ImGuiCol_ButtonHovered, ImGuiCol_Button, ImGuiCol_FrameBg})
          ImGui::PushStyleColor(c, ImVec4(0.2f, 0.8f, 0.4f, 0.0f));
      float value = 0.5f;
      ImDrawList* dl = ImGui::GetWindowDrawList();
      const int before = dl->VtxBuffer.Size;
      // The title is switched off because its text would add vertices of its own and hide a
      // variant that draws nothing.
      knobWidget("##v", &value, 0.0f, 1.0f, 0.0f, nullptr, variant, 48.0f, kKnobNoTitle | kKnobNoInput, 10);
      const int drawn = dl->VtxBuffer.Size - before;
      if (clear) ImGui::PopStyleColor(4);
      ui.endFrame();
      const bool known = std::find(std::begin(variants), std::end(variants), variant) != std::end(variants);
      if (clear || !known)
        EXPECT_EQ(drawn, 0);
      else
        EXPECT_GT(drawn, 0);
    }
  }
}

TEST(KnobDisplay, EasesOnlyRecentInactiveEntriesAndEmptiesAFullMap) {
  // Exponential approach with a time constant of 0.055 s: in 16 ms about 25 % of the way from 0.2
  // to 0.8 is covered, giving about 0.35. After 0.1 s it is about 84 %, giving about 0.70.
  const float eased16 = 0.2f + 0.6f * (1.0f - std::exp(-0.016f / 0.055f));
  const float eased100 = 0.2f + 0.6f * (1.0f - std::exp(-0.1f / 0.055f));  // long frames count 0.1 s
  // One frame of dt seconds. If drawn is false the knob is left out and only time passes, so the
  // remaining fields go unused.
  struct Step {
    float dt;
    bool drawn;
    float t;
    bool held;
    float expected;
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"first sight shows t", {{0.016f, true, 0.3f, false, 0.3f}}},
      {"a change eases with 55 ms", {{0.016f, true, 0.2f, false, 0.2f}, {0.016f, true, 0.8f, false, eased16}}},
      {"a long frame eases as 0.1 s", {{0.016f, true, 0.2f, false, 0.2f}, {0.2f, true, 0.8f, false, eased100}}},
      {"held shows t at once", {{0.016f, true, 0.2f, true, 0.2f}, {0.016f, true, 0.8f, true, 0.8f}}},
      {"unseen for more than 0.25 s shows t at once",
       {{0.016f, true, 0.2f, false, 0.2f}, {0.3f, false, 0, false, 0}, {0.016f, true, 0.8f, false, 0.8f}}},
      {"within 0.0004 snaps", {{0.016f, true, 0.2f, false, 0.2f}, {0.1f, true, 0.2003f, false, 0.2003f}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::HeadlessImGui ui;
    KnobDisplayMap map;
    // Find the button once so that a held step can press on it.
    ui.beginFrame();
    ImGui::InvisibleButton("knob", ImVec2(40, 40));
    const ImVec2 centre(ImGui::GetItemRectMin().x + 20, ImGui::GetItemRectMin().y + 20);
    ui.endFrame();
    for (const Step& s : c.steps) {
      ui.setMouse(s.held ? centre : ImVec2(-100, -100), s.held);
      ui.beginFrame(s.dt);
      if (s.drawn) {
        ImGui::InvisibleButton("knob", ImVec2(40, 40));
        // The function takes no ID and works on the last item, so it has to follow the button
        // directly. The tolerance is tight enough to show the snap: easing from 0.2 to 0.2003 for
        // 0.1 s would still be about 0.00005 short.
        EXPECT_NEAR(knobDisplayValue(map, s.t), s.expected, 1e-5f);
      }
      ui.endFrame();
    }
  }

  // Items without an ID show t and leave no entry; 801 entries are emptied and refilled.
  test::HeadlessImGui ui;
  KnobDisplayMap map;
  ui.beginFrame();
  ImGui::Dummy(ImVec2(4, 4));
  EXPECT_EQ(knobDisplayValue(map, 0.7f), 0.7f);
  EXPECT_TRUE(map.empty());
  // The entries carry the current time, so it is their number and not their age that gets them
  // removed. The one entry left afterwards is the button's own.
  for (ImGuiID id = 1; map.size() < 801; ++id) map[id] = {0.1f, ImGui::GetTime()};
  ImGui::InvisibleButton("knob", ImVec2(40, 40));
  EXPECT_EQ(knobDisplayValue(map, 0.6f), 0.6f);
  EXPECT_EQ(map.size(), 1u);
  ui.endFrame();
}

// An amount knob at (10, 300) of the test window, with its own look state and map.
struct AmountKnobRig {
  explicit AmountKnobRig(float zoom = 1.0f) { ui.look.zoom = zoom; }
  // Runs one frame and returns whether the knob reported a change. The group rectangle is taken
  // right after the knob, while it is still the last item.
  bool frame(ImVec2 mouse, bool down, float dt = 1.0f / 60.0f) {
    ui.setMouse(mouse, down);
    ui.beginFrame(dt);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const int before = dl->VtxBuffer.Size;
    const bool changed = amountKnob(ui.look, shown, "De-breath", "Breaths", value, 10.0f, 300.0f, 75.0f);
    group = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    lastVertex = dl->VtxBuffer.Size > before ? dl->VtxBuffer.back() : ImDrawVert{};
    ui.endFrame();
    return changed;
  }
  // Uses the rectangle of the latest frame, so frame() must have run once before. The centre lies
  // 23 units in from the group's left and bottom edges, scaled by the zoom.
  ImVec2 knobCentre() const { return ImVec2(group.Min.x + 23.0f * ui.look.zoom, group.Max.y - 23.0f * ui.look.zoom); }

  test::HeadlessImGui ui;
  KnobDisplayMap shown;
  float value = 75.0f;
  ImRect group;
  ImDrawVert lastVertex{};
};

TEST(KnobAmount, TwoHundredTwentyPixelsSweepTheRangeAtEveryZoomAndScale) {
  for (const auto& [zoom, fontScale] : {std::pair{1.0f, 1.0f}, std::pair{1.4f, 1.0f}, std::pair{1.0f, 2.0f}}) {
    SCOPED_TRACE(zoom);
    AmountKnobRig rig(zoom);
    rig.ui.io().FontGlobalScale = fontScale;
    rig.value = 0.0f;
    rig.frame(ImVec2(-100, -100), false);
    // Dear ImGui truncates mouse positions to whole pixels: keep the pointer on them.
    ImVec2 m(std::floor(rig.knobCentre().x), std::floor(rig.knobCentre().y));
    rig.frame(m, false);
    rig.frame(m, true);
    bool changed = false;
    for (int i = 0; i < 10; ++i) {
      // Ten steps of 22 px make 220 px, each worth 15, which takes the value from 0 to exactly
      // 150.
      m.y -= 22.0f;
      changed |= rig.frame(m, true);
    }
    EXPECT_TRUE(changed);
    EXPECT_FLOAT_EQ(rig.value, 150.0f);
    m.y += 88.0f;  // back down 88 px: 60 %
    rig.frame(m, true);
    // 88 / 220 x 150 = 60 less than 150, whatever the zoom or font scale.
    EXPECT_FLOAT_EQ(rig.value, 90.0f);
  }
}

TEST(KnobAmount, DoubleClickResetsCursorAndTooltipFollowTheHover) {
  AmountKnobRig rig;
  rig.value = 130.0f;
  rig.frame(ImVec2(-100, -100), false);
  const ImVec2 c = rig.knobCentre();
  EXPECT_EQ(rig.ui.look.requestedCursor, -1);
  EXPECT_FALSE(rig.frame(c, false));
  EXPECT_EQ(rig.ui.look.requestedCursor, DISTRHO::kMouseCursorUpDown);
  EXPECT_FALSE(tooltipShowing()) << "the tooltip waits for the tooltip delay";
  // Set by hand in place of waiting for the delay.
  rig.ui.look.tooltipReady = true;
  rig.frame(c, false);
  EXPECT_TRUE(tooltipShowing());
  rig.frame(c, true);
  EXPECT_FALSE(tooltipShowing()) << "no tooltip while held";
  rig.frame(c, false);
  // Press, release and press again take three frames of 1/60 s at one spot, well within Dear
  // ImGui's default double-click time.
  EXPECT_TRUE(rig.frame(c, true)) << "the second click of a double click";
  // 75 is the default that the rig passes to the knob.
  EXPECT_EQ(rig.value, 75.0f);
  rig.frame(c, false);
  EXPECT_FALSE(rig.frame(c, false));
}

TEST(KnobAmount, ValueTextAndItsColour) {
  // Exact halves round to the even number: 0.5 gives 0 and 75.5 gives 76. The colour goes by the
  // value, not by the text: up to 0.5 from the default 75 is muted, so 75.5 and 75.6 both read 76%
  // but only the latter is in the accent.
  const struct {
    float value;
    const char* text;
    bool accent;
  } cases[] = {
      {0.4f, "off", true}, {0.5f, "0%", true}, {74.6f, "75%", false}, {75.5f, "76%", false},
      {75.6f, "76%", true}, {150.0f, "150%", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    char text[32];
    amountText(c.value, text);
    EXPECT_STREQ(text, c.text);
    AmountKnobRig rig;
    rig.value = c.value;
    rig.frame(ImVec2(-100, -100), false);
    // The value text is the last thing the knob draws.
    EXPECT_EQ(rig.lastVertex.col, ImGui::ColorConvertFloat4ToU32(c.accent ? colAccent : colTextMuted));
  }
}

// Vertices of the face's value arc: the active colour at 0.96 alpha.
std::vector<ImDrawVert> valueArcVertices(float t) {
  test::HeadlessImGui ui;
  KnobDisplayMap map;
  ui.look.accentColour = ImVec4(0.2f, 0.6f, 0.9f, 1.0f);
  ui.beginFrame();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const int before = dl->VtxBuffer.Size;
  drawKnobFace(ui.look, map, dl, false, ImVec2(200, 200), 40.0f, t, 0.0f, -1.0f);
  // Compared exactly, which also leaves out the transparent vertices of the anti-aliased fringe.
  const ImU32 arc = ImGui::ColorConvertFloat4ToU32(ImVec4(0.2f, 0.6f, 0.9f, 0.96f));
  // Copies, because the draw list belongs to ui, which is destroyed on return.
  std::vector<ImDrawVert> out;
  for (const ImDrawVert& v : test::verticesFrom(dl, before))
    if (v.col == arc) out.push_back(v);
  ui.endFrame();
  return out;
}

TEST(KnobFace, TheValueArcRunsFromTheLowerLeftToTheValueAndVanishesAtZero) {
  EXPECT_TRUE(valueArcVertices(0.0f).empty());
  EXPECT_TRUE(valueArcVertices(-0.5f).empty()) << "t is clamped";
  for (float t : {0.25f, 0.5f, 1.0f}) {
    SCOPED_TRACE(t);
    const std::vector<ImDrawVert> arc = valueArcVertices(t);
    // Without this an arc that was not drawn would pass, as the loop below would check nothing.
    ASSERT_FALSE(arc.empty());
    const float end = 0.75f * kPi + 1.5f * kPi * t;
    for (const ImDrawVert& v : arc) {
      const float dx = v.pos.x - 200.0f;
      const float dy = v.pos.y - 200.0f;
      const float radius = std::sqrt(dx * dx + dy * dy);
      // The arc's middle line is at 0.86 x 40 = 34.4 px; half its thickness and the fringe may add
      // or take up to 4.5 px.
      EXPECT_NEAR(radius, 0.86f * 40.0f, 0.075f * 40.0f + 1.5f);
      // Angle measured clockwise on screen from the lower-left end of the sweep.
      float angle = std::atan2(dy, dx);
      while (angle < 0.75f * kPi - 0.3f) angle += 2.0f * kPi;
      // atan2 gives at most pi, so full turns were added until the angle lies on the sweep. The
      // 0.3 allowed below the start keeps vertices just before it from being taken for a turn
      // further on; the 0.12 here leaves room at the value's end.
      EXPECT_LE(angle, end + 0.12f);
    }
  }
}

}  // namespace
}  // namespace zd::ui
