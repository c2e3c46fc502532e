// Procedural strokes, their seed, the animation clock and the glow disc.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ui/HeadlessImGui.hpp"
#include "ui/look/Art.hpp"
#include "ui/look/Palette.hpp"

namespace zd::ui {
namespace {

// Checks the drawing of procedural strokes and glows by running headless Dear ImGui frames and
// inspecting the vertices they add to the window's draw list. A stroke's name is hashed to a seed,
// the seed yields a repeatable number sequence, and a fade from 0 to 1 sets how much of the stroke
// shows. The tests cover that chain in parts: hash, sequence, finished stroke, glow disc, and the
// clock that supplies the fade. The stroke tests pass the fade in directly, so they don't depend
// on the clock.
TEST(ArtSeed, FnvOneAVectors) {
  // Published test vectors of 32-bit FNV-1a.
  EXPECT_EQ(fnv1a32(""), 0x811c9dc5u);
  // One letter is one round, which pins the order of xor first and multiply second; plain FNV-1
  // does it the other way round and gives another value.
  EXPECT_EQ(fnv1a32("a"), 0xe40c292cu);
  EXPECT_EQ(fnv1a32("foobar"), 0xbf9cf968u);
}

TEST(ArtSeed, SequenceValuesLieInTheUnitInterval) {
  std::uint32_t seed = fnv1a32("header");
  for (std::uint32_t k = 0; k < 5000; ++k) {
    // The value depends on the seed and the index alone, so it can be asked for in any order.
    const float r = strokeRandom(seed, k);
    ASSERT_GE(r, 0.0f);
    // Exactly 1 is allowed, so code that scales a value to an array index must allow for it.
    ASSERT_LE(r, 1.0f);
  }
  // Stepping the state by the increment is the same as asking for the next value.
  EXPECT_EQ(strokeRandom(seed + 3 * kStrokeStep, 2), strokeRandom(seed, 5));
}

constexpr float kHeaderW = 150.0f;
constexpr float kHeaderH = 4.2f;

// Holds copies, because Dear ImGui reuses its draw list buffers in later frames and two strokes
// must be comparable afterwards.
struct Drawn {
  StrokeCounts counts;
  std::vector<ImDrawVert> vertices;
  std::vector<ImDrawIdx> indices;
};

// Draws one stroke in a frame of its own, at a fixed position, and returns just what the stroke
// added. W and H are passed on as they are, so a test that changes the zoom must scale them
// itself.
Drawn drawStroke(test::HeadlessImGui& ui, const char* name, bool drip, float W, float H, float fade,
                 ImVec4 colour = kBrandRed) {
  Drawn d;
  ui.beginFrame();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The window may already have put its own shapes in the list; these sizes mark where the stroke
  // begins.
  const int v0 = dl->VtxBuffer.Size, i0 = dl->IdxBuffer.Size;
  d.counts = drawProceduralArt(ui.look, dl, colour, name, drip, ImVec2(40, 60), W, H, fade);
  d.vertices = test::verticesFrom(dl, v0);
  d.indices.assign(dl->IdxBuffer.Data + i0, dl->IdxBuffer.Data + dl->IdxBuffer.Size);
  ui.endFrame();
  return d;
}

// Compares bit for bit, so the smallest shift in position or colour counts as a difference. Sizes
// come first, which keeps memcmp within both buffers. Two empty lists are equal, so callers must
// check that something was drawn.
bool sameVertices(const std::vector<ImDrawVert>& a, const std::vector<ImDrawVert>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(ImDrawVert)) == 0;
}

TEST(ArtStroke, HeaderStrokeAtZoomOneHasItsGlowsDustAndDrip) {
  test::HeadlessImGui ui;
  const Drawn d = drawStroke(ui, "header", true, kHeaderW, kHeaderH, 1.0f);
  EXPECT_EQ(d.counts.glows, 23);  // 22 along the stroke and the end glow
  EXPECT_EQ(d.counts.dust, 115);
  EXPECT_GT(d.counts.dustDrawn, 100);
  EXPECT_LT(d.counts.dustDrawn, 115);  // dots past the revealed end are skipped
  // The number of flecks varies with the seed, so a range is checked here and not one figure.
  EXPECT_GE(d.counts.flecks, 9);
  EXPECT_LE(d.counts.flecks, 12);
  EXPECT_EQ(d.counts.ribbonPoints, 91);
  EXPECT_TRUE(d.counts.endBlob);
  EXPECT_TRUE(d.counts.drip);

  // The theme popup's stroke is lower and has no drip.
  const Drawn tab = drawStroke(ui, "tab1234", false, 90.0f, 2.4f, 1.0f);
  EXPECT_FALSE(tab.counts.drip);
  EXPECT_GT(tab.counts.dust, 0);
}

TEST(ArtStroke, ANameGivesTheSameVerticesEveryFrame) {
  test::HeadlessImGui ui;
  const Drawn first = drawStroke(ui, "header", true, kHeaderW, kHeaderH, 1.0f);
  const Drawn second = drawStroke(ui, "header", true, kHeaderW, kHeaderH, 1.0f);
  // Without this, two strokes that drew nothing would pass as the same.
  ASSERT_FALSE(first.vertices.empty());
  EXPECT_TRUE(sameVertices(first.vertices, second.vertices));
  EXPECT_EQ(first.indices, second.indices);
  // Another name is another stroke.
  const Drawn other = drawStroke(ui, "tab77", true, kHeaderW, kHeaderH, 1.0f);
  EXPECT_FALSE(sameVertices(first.vertices, other.vertices));
}

TEST(ArtStroke, AtFadeZeroOnlyTheStartCircleShows) {
  test::HeadlessImGui ui;
  const Drawn d = drawStroke(ui, "header", true, kHeaderW, kHeaderH, 0.0f);
  // The same circle on its own, for its vertex count.
  ui.beginFrame();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const int v0 = dl->VtxBuffer.Size;
  // The segment count of 12 decides the number of vertices; the colour has no effect on it, so
  // plain white will do.
  dl->AddCircleFilled(ImVec2(40, 60), 0.34f * kHeaderH, IM_COL32_WHITE, 12);
  const int circleVertices = dl->VtxBuffer.Size - v0;
  ui.endFrame();

  EXPECT_EQ(d.counts.glows, 0);
  EXPECT_FALSE(d.counts.drip);
  EXPECT_FALSE(d.counts.endBlob);
  // An equal count shows that no dust, fleck or ribbon was added beside the circle.
  ASSERT_EQ(static_cast<int>(d.vertices.size()), circleVertices);
  // Rounds as Dear ImGui does when it packs a colour: 0.3 * 255 + 0.5 is 77.
  const unsigned startAlpha = static_cast<unsigned>(0.3f * 255.0f + 0.5f);
  for (const ImDrawVert& v : d.vertices) {
    const unsigned a = test::alphaOf(v.col);
    EXPECT_TRUE(a == startAlpha || a == 0) << a;  // the body, or its anti-aliased fringe
  }
}

// The limit is in unscaled units, so it grows with the zoom: at zoom 2 it is 16 pixels. 15.9 is
// 7.95 units and draws nothing, while 16.0 is exactly 8 and draws.
TEST(ArtStroke, StrokesShorterThanEightUnitsDrawNothing) {
  test::HeadlessImGui ui;
  EXPECT_TRUE(drawStroke(ui, "header", true, 7.9f, kHeaderH, 1.0f).vertices.empty());
  ui.look.zoom = 2.0f;
  EXPECT_TRUE(drawStroke(ui, "header", true, 15.9f, kHeaderH, 1.0f).vertices.empty());
  EXPECT_FALSE(drawStroke(ui, "header", true, 16.0f, kHeaderH, 1.0f).vertices.empty());
}

TEST(ArtGlow, SolidDiscOfTwoHundredEightyOneVerticesOrNothing) {
  test::HeadlessImGui ui;
  struct Row {
    float r0, r1, strength, styleAlpha;
    bool drawn;
  };
  // A disc needs r1 greater than r0 and strength times style alpha above 0.002: 0.004 * 0.5 is
  // just 0.002 and draws nothing, 0.0041 * 0.5 is 0.00205 and does.
  const Row rows[] = {
      {0, 10, 0.5f, 1.0f, true},   {10, 10, 0.5f, 1.0f, false}, {12, 10, 0.5f, 1.0f, false},
      {0, 10, 0.002f, 1.0f, false}, {0, 10, 0.004f, 0.5f, false},  // faded by the style alpha
      {0, 10, 0.0041f, 0.5f, true},
  };
  for (const Row& r : rows) {
    ui.beginFrame();
    ImGui::GetStyle().Alpha = r.styleAlpha;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const int v0 = dl->VtxBuffer.Size, i0 = dl->IdxBuffer.Size;
    drawGlow(dl, ImVec4(1, 0.5f, 0, 1), ImVec2(200, 200), r.r0, r.r1, r.strength);
    const int vertices = dl->VtxBuffer.Size - v0, indices = dl->IdxBuffer.Size - i0;
    if (r.drawn) {
      EXPECT_EQ(vertices, 281);
      // Three indices make a triangle, so this is 520 triangles.
      EXPECT_EQ(indices, 1560);
      const ImDrawVert* v = dl->VtxBuffer.Data + v0;
      EXPECT_EQ(test::alphaOf(v[0].col), test::alphaOf(v[1].col));  // solid out to r0
      EXPECT_EQ(test::alphaOf(v[280].col), 0u);                      // gone at r1
      EXPECT_NEAR(std::hypot(v[280].pos.x - 200, v[280].pos.y - 200), r.r1, 1e-3);
    } else {
      EXPECT_EQ(vertices, 0) << r.r0 << " " << r.r1 << " " << r.strength;
    }
    // The rows share one context, so the alpha is put back before the next one.
    ImGui::GetStyle().Alpha = 1.0f;
    ui.endFrame();
  }
}

TEST(ArtClock, RisesOverOnePointSixSecondsAndRestartsAfterAGap) {
  test::HeadlessImGui ui;
  // The clock is asked once a frame, so dt is both the step of the animation and the gap since the
  // last call.
  auto frame = [&](float dt) {
    ui.beginFrame(dt);
    const float fade = animationClock(ui.look, "header");
    ui.endFrame();
    return fade;
  };
  EXPECT_EQ(frame(0.1f), 0.0f);  // first call for a name
  float fade = 0;
  for (int i = 0; i < 8; ++i) fade = frame(0.1f);
  // Eight steps of 0.1 s out of 1.6 s make one half; the tolerance takes up the rounding of the
  // summed times.
  EXPECT_NEAR(fade, 0.5f, 1e-4f);  // after 0.8 s
  for (int i = 0; i < 8; ++i) fade = frame(0.1f);
  EXPECT_NEAR(fade, 1.0f, 1e-4f);
  fade = frame(0.1f);
  // Past the end the fade is held at exactly 1.
  EXPECT_EQ(fade, 1.0f);
  EXPECT_EQ(frame(0.45f), 1.0f);  // a gap of up to 0.5 s keeps it going
  EXPECT_EQ(frame(0.55f), 0.0f);  // a longer one restarts it
  // After the restart it climbs from zero again: 0.1 / 1.6 is 0.0625.
  EXPECT_NEAR(frame(0.1f), 0.0625f, 1e-4f);
}

}  // namespace
}  // namespace zd::ui
