// Buttons: hover animation, the gradient fill and what the widgets draw and return.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <imgui_internal.h>

#include "ui/HeadlessImGui.hpp"
#include "ui/widgets/Buttons.hpp"
#include "ui/look/Palette.hpp"

namespace zd::ui {
namespace {

// With frame time dt the distance to the target shrinks by the factor exp(-dt / time constant).
// Falling for 0.05 s from 1 leaves exp(-0.3125), about 0.73. Once the remaining distance is below
// 0.004 the value lands on the target: five rising frames of 0.1 s leave 0.0039, four still leave
// 0.0117.
TEST(LookHover, EasesTowardsItsTargetWithClampedFrameTimes) {
  // Each step: one frame of dt seconds in which the item reports `hovered` (or is not
  // drawn at all), then the value it gets. rise 0.09 s, fall 0.16 s.
  struct Step {
    float dt;
    bool drawn;
    bool hovered;
    float expected;
  };
  const float rise60 = 1.0f - std::exp(-(1.0f / 60.0f) / 0.09f);  // 0.1690
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"first sight takes the target at once", {{0.016f, true, true, 1.0f}}},
      {"rises with the rise time", {{0.016f, true, false, 0.0f}, {1 / 60.0f, true, true, rise60}}},
      {"falls with the fall time",
       {{0.016f, true, true, 1.0f}, {0.05f, true, false, std::exp(-0.05f / 0.16f)}}},
      {"a long frame counts as 0.1 s",
       {{0.016f, true, false, 0.0f}, {0.2f, true, true, 1.0f - std::exp(-0.1f / 0.09f)}}},
      {"unseen for more than 0.25 s snaps to the target",
       {{0.016f, true, false, 0.0f}, {0.3f, false, false, 0.0f}, {0.016f, true, true, 1.0f}}},
      {"unseen for 0.2 s keeps easing",
       {{0.016f, true, false, 0.0f}, {0.1f, false, false, 0.0f}, {0.1f, true, true, 1.0f - std::exp(-0.1f / 0.09f)}}},
      {"the last step below 0.004 lands exactly",
       {{0.016f, true, false, 0.0f}, {0.1f, true, true, 1.0f - std::exp(-0.1f / 0.09f)},
        {0.1f, true, true, 1.0f - std::exp(-0.2f / 0.09f)}, {0.1f, true, true, 1.0f - std::exp(-0.3f / 0.09f)},
        {0.1f, true, true, 1.0f - std::exp(-0.4f / 0.09f)},  // 0.0117 short
        {0.1f, true, true, 1.0f}}},                          // 0.0039 short: lands
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new context for each case starts with an empty animation map, so its first drawn step
    // counts as first sight.
    test::HeadlessImGui ui;
    for (const Step& s : c.steps) {
      // Frames that do not draw the item still move the clock, which is how the unseen time builds
      // up. After a gap of 0.2 s the fade resumes with the current frame's 0.1 s only and does not
      // make up for the missed frame.
      ui.beginFrame(s.dt);
      if (s.drawn) {
        // The animation is stored under the ID of the last ImGui item, so the button has to come
        // directly before the call.
        ImGui::InvisibleButton("item", ImVec2(20, 20));
        EXPECT_NEAR(hoverAnimation(ui.look.hoverAnimations, s.hovered, 0.09f, 0.16f), s.expected, 1e-5f);
      }
      ui.endFrame();
    }
  }
}

TEST(LookHover, ItemsWithoutAnIdNegativeFrameTimesAndAFullMap) {
  test::HeadlessImGui ui;
  ui.beginFrame();
  ImGui::Dummy(ImVec2(4, 4));  // no ID
  EXPECT_EQ(hoverAnimation(ui.look.hoverAnimations, true, 0.09f, 0.16f), 1.0f);
  EXPECT_EQ(hoverAnimation(ui.look.hoverAnimations, false, 0.09f, 0.16f), 0.0f);
  // Without an ID there is no key to store a fade under, so the value jumps to the target and the
  // map stays untouched.
  EXPECT_TRUE(ui.look.hoverAnimations.empty());
  ImGui::InvisibleButton("item", ImVec2(20, 20));
  // Leaves the item stored at 0, the value from which the next frame must not move.
  hoverAnimation(ui.look.hoverAnimations, false, 0.09f, 0.16f);
  ui.endFrame();

  ui.beginFrame();
  ImGui::InvisibleButton("item", ImVec2(20, 20));
  // Set after `beginFrame`, so the frame itself starts with a valid time and only the animation
  // sees the negative one.
  ImGui::GetIO().DeltaTime = -0.05f;  // a clock that went backwards does not move the fade
  EXPECT_EQ(hoverAnimation(ui.look.hoverAnimations, true, 0.09f, 0.16f), 0.0f);
  ui.endFrame();

  // 1501 entries: the next request clears the map and the item restarts at its target.
  for (ImGuiID id = 1; ui.look.hoverAnimations.size() < 1501; ++id) ui.look.hoverAnimations[id] = {0.5f, 0.0};
  ui.beginFrame();
  ImGui::InvisibleButton("item", ImVec2(20, 20));
  // The item was stored at 0, so a value of 1 shows that its entry was dropped with the rest and
  // not eased.
  EXPECT_EQ(hoverAnimation(ui.look.hoverAnimations, true, 0.09f, 0.16f), 1.0f);
  EXPECT_EQ(ui.look.hoverAnimations.size(), 1u);
  ui.endFrame();
}

// Colour and alpha both run from top to bottom by height. Halfway down a 40 pixel fill t is 0.5,
// so red and blue are 0.5 each, and the alpha is 0.75, or 0.375 with a style alpha of 0.5. The
// tolerance is one step of an 8-bit channel.
TEST(LookGradient, ColoursEachVertexByItsHeightTimesItsOwnAndTheStyleAlpha) {
  test::HeadlessImGui ui;
  const ImVec4 top(1, 0, 0, 1), bottom(0, 0, 1, 0.5f);
  struct Row {
    float height, rounding, styleAlpha;
  };
  const Row rows[] = {{40, 0, 1}, {40, 8, 1}, {40, 8, 0.5f}, {0, 0, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.height + r.rounding + r.styleAlpha);
    ui.beginFrame();
    ImGui::GetStyle().Alpha = r.styleAlpha;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const int v0 = dl->VtxBuffer.Size;
    const ImVec2 min(10, 100), max(90, 100 + r.height);
    fillVerticalGradient(dl, top, bottom, ImDrawFlags_RoundCornersAll, min, max, r.rounding);
    const auto vertices = test::verticesFrom(dl, v0);
    ASSERT_FALSE(vertices.empty());
    // The lower bound of 1 avoids a division by zero for the row of height 0.
    const float inv = 1.0f / std::max(r.height, 1.0f);
    int fringe = 0;
    for (const ImDrawVert& v : vertices) {
      const float t = std::clamp((v.pos.y - min.y) * inv, 0.0f, 1.0f);
      const ImVec4 c = ImGui::ColorConvertU32ToFloat4(v.col);
      EXPECT_NEAR(c.x, 1 - t, 1.0f / 255 + 1e-4f);
      EXPECT_NEAR(c.z, t, 1.0f / 255 + 1e-4f);
      if (c.w == 0) {
        ++fringe;  // anti-aliased edge: stays transparent
      } else {
        EXPECT_NEAR(c.w, (1 - 0.5f * t) * r.styleAlpha, 1.0f / 255 + 1e-4f);
      }
    }
    // Only rounded fills have the transparent edge vertices, and a square fill must have none.
    EXPECT_EQ(fringe > 0, r.rounding > 0);
    // Put back before the next row, so that this row's alpha does not carry over into other
    // frames.
    ImGui::GetStyle().Alpha = 1.0f;
    ui.endFrame();
  }
}

// Runs frames with the mouse at `pos` (button down or not) and one styled button at (50, 50).
struct ButtonFrame {
  bool clicked = false;
  int base = 0;  // vertex index of vertices[0]
  std::vector<ImDrawVert> vertices;
  std::vector<ImDrawIdx> indices;
};

// The mouse is set before the frame begins so that this frame already sees it. A click therefore
// takes several calls with the same label.
ButtonFrame buttonFrame(test::HeadlessImGui& ui, const char* label, ButtonStyle style, ImVec2 mouse, bool down) {
  ButtonFrame f;
  ui.setMouse(mouse, down);
  ui.beginFrame();
  ImGui::SetCursorScreenPos(ImVec2(50, 50));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The window's list may already hold geometry, so only what is added after these positions
  // belongs to the button.
  const int v0 = dl->VtxBuffer.Size, i0 = dl->IdxBuffer.Size;
  f.base = v0;
  f.clicked = styledButton(ui.look, label, ImVec2(120, 30), style, colRed);
  // Copied while the frame is open, because ImGui reuses the list's buffers for later frames. The
  // copied indices still count from the start of the full list, hence `base`.
  f.vertices = test::verticesFrom(dl, v0);
  f.indices.assign(dl->IdxBuffer.Data + i0, dl->IdxBuffer.Data + dl->IdxBuffer.Size);
  ui.endFrame();
  return f;
}

TEST(LookButtons, FaceIsPaintedBehindTheLabelAndClicksAreReported) {
  test::HeadlessImGui ui;
  ui.beginFrame();
  // ImGui draws solid shapes with the texture position of this white pixel and text with the
  // positions of its glyphs, which tells the face from the label.
  const ImVec2 white = ImGui::GetDrawListSharedData()->TexUvWhitePixel;
  ui.endFrame();
  for (ButtonStyle style : {ButtonStyle::Plain, ButtonStyle::Raised, ButtonStyle::Accent, ButtonStyle::TintedStrong}) {
    SCOPED_TRACE(static_cast<int>(style));
    const ButtonFrame f = buttonFrame(ui, "PLAY", style, ImVec2(400, 400), false);
    // Twelve indices are four triangles, the least that a rectangular face and one glyph need.
    ASSERT_GE(f.indices.size(), 12u);
    ASSERT_FALSE(f.clicked);
    // The first triangles are the face (white pixel), the last ones the label's glyphs.
    const ImDrawVert& firstDrawn = f.vertices[f.indices.front() - f.base];
    EXPECT_TRUE(firstDrawn.uv.x == white.x && firstDrawn.uv.y == white.y);
    const ImDrawVert& lastDrawn = f.vertices[f.indices.back() - f.base];
    EXPECT_FALSE(lastDrawn.uv.x == white.x && lastDrawn.uv.y == white.y);
  }
  // A press and release over the button is one click.
  buttonFrame(ui, "GO", ButtonStyle::Raised, ImVec2(60, 60), false);
  // The frames go hover, press, release. The click is reported on the release, so only the third
  // result is checked.
  buttonFrame(ui, "GO", ButtonStyle::Raised, ImVec2(60, 60), true);
  EXPECT_TRUE(buttonFrame(ui, "GO", ButtonStyle::Raised, ImVec2(60, 60), false).clicked);
}

TEST(LookButtons, GhostDrawsNothingAtRestAndFrameDrawsOnlyImGuisFrame) {
  test::HeadlessImGui ui;
  // Text after `##` is not displayed, so any vertex here would come from the button's face.
  EXPECT_TRUE(buttonFrame(ui, "##ghost", ButtonStyle::Ghost, ImVec2(400, 400), false).vertices.empty());
  // Hovered long enough, it shows a soft fill.
  for (int i = 0; i < 3; ++i) buttonFrame(ui, "##ghost", ButtonStyle::Ghost, ImVec2(60, 60), false);
  EXPECT_FALSE(buttonFrame(ui, "##ghost", ButtonStyle::Ghost, ImVec2(60, 60), false).vertices.empty());

  // Style 1 is ImGui's own button with the card colours: the same geometry as ImGui::Button.
  const ButtonFrame frame = buttonFrame(ui, "##frame", ButtonStyle::Frame, ImVec2(400, 400), false);
  ui.setMouse(ImVec2(400, 400));
  ui.beginFrame();
  ImGui::SetCursorScreenPos(ImVec2(50, 50));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const int v0 = dl->VtxBuffer.Size;
  // Drawn at the same place and size and also away from the mouse, so that both buttons are
  // compared at rest.
  ImGui::Button("##frame2", ImVec2(120, 30));
  const int plain = dl->VtxBuffer.Size - v0;
  ui.endFrame();
  EXPECT_EQ(static_cast<int>(frame.vertices.size()), plain);
  ASSERT_FALSE(frame.vertices.empty());
  // Equal vertex counts alone would also fit ImGui's default colours, so the card colour is
  // checked separately.
  EXPECT_EQ(frame.vertices[0].col, ImGui::ColorConvertFloat4ToU32(colCardBg));
}

TEST(LookButtons, DisabledPillNeverReturnsTrueAndKeepsTheArrow) {
  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled);
    test::HeadlessImGui ui;
    bool clicked = false;
    // The mouse goes up, down and up again over the button, which makes one full click.
    for (bool down : {false, true, false}) {
      // Reset before each frame so that a cursor request from the previous one cannot pass for a
      // new one. -1 means no request, and 0 is ImGui's arrow, which the disabled button asks for.
      ui.look.requestedCursor = -1;
      ui.setMouse(ImVec2(100, 70), down);
      ui.beginFrame();
      ImGui::SetCursorScreenPos(ImVec2(50, 50));
      if (!enabled) ImGui::BeginDisabled();
      // The button stands left of `||` so that it is drawn in every frame. The other way round, a
      // click already recorded would skip the call.
      clicked = pillButton(ui.look, "##load", "LOAD VOCAL FILE", enabled, 200, 44) || clicked;
      if (!enabled) ImGui::EndDisabled();
      ui.endFrame();
    }
    EXPECT_EQ(clicked, enabled);
    EXPECT_EQ(ui.look.requestedCursor, enabled ? -1 : 0);
  }
}

}  // namespace
}  // namespace zd::ui
