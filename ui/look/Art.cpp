/*
 * Draws soft round glows and a brush stroke with dust, flecks and an optional drip into a Dear
 * ImGui draw list. The stroke's shapes come from a pseudo-random sequence seeded with a hash of
 * its name, so nothing about them is stored between frames. One progress value reveals the stroke
 * from left to right, fades it in and grows the drip; animationClock gives such a 0 to 1 value
 * from the time a name has been in use.
 */
#include "ui/look/Art.hpp"

#include <algorithm>
#include <cmath>

#include "ui/ImGuiCompat.hpp"

namespace zd::ui {

namespace {

// The output step of the mulberry32 generator. It keeps no state; strokeRandom supplies the
// advanced counter. The arithmetic relies on unsigned wrap-around.
std::uint32_t mulberryMix(std::uint32_t x) {
  x = (x ^ (x >> 15)) * (x | 1u);
  x ^= x + (x ^ (x >> 7)) * (x | 61u);
  return x ^ (x >> 14);
}

// Expects x in 0 to 1: it gives 0, 0.5 and 1 at 0, 0.5 and 1, with a flat slope at both ends.
float smoothstep(float x) { return x * x * (3.0f - 2.0f * x); }

// The stroke's frame: along t = (cos 1.5°, -sin 1.5°), across n = (sin 1.5°, cos 1.5°).
struct StrokeFrame {
  // Screen y grows downwards, so a positive v lies below the stroke, and the stroke rises to the
  // right: s = 100 moves about 100 right and 2.6 up.
  ImVec2 origin;
  ImVec2 at(float s, float v) const {
    return ImVec2(origin.x + s * 0.99965733f + v * 0.02617695f, origin.y - s * 0.02617695f + v * 0.99965733f);
  }
};

// GetColorU32 applies the style's alpha, but c.w is ignored here, so callers multiply it into
// alpha themselves.
ImU32 faded(const ImVec4& c, float alpha) { return ImGui::GetColorU32(ImVec4(c.x, c.y, c.z, alpha)); }

constexpr float kDripTilt = -0.0261799395f;  // the stroke's -1.5°

}  // namespace

std::uint32_t fnv1a32(std::string_view bytes) {
  std::uint32_t h = 0x811c9dc5u;
  // Read as unsigned char, so bytes from 0x80 up are not sign-extended before the xor.
  for (unsigned char b : bytes) {
    h ^= b;
    h *= 16777619u;
  }
  return h;
}

// Reads the k-th value after state without changing state, so values can be taken in any order or
// skipped. The result can be exactly 1, because the largest quotients round up when narrowed to
// float.
float strokeRandom(std::uint32_t state, std::uint32_t k) {
  return static_cast<float>(static_cast<double>(mulberryMix(state + k * kStrokeStep)) / 4294967296.0);
}

float animationClock(LookState& look, std::string_view name) {
  const double now = ImGui::GetTime();
  AnimationClockMap& clocks = look.animationClocks;
  // Bounds the map; the clocks still in use start again from 0 after a clear.
  if (clocks.size() > 200) clocks.clear();
  auto it = clocks.find(name);
  if (it == clocks.end()) it = clocks.emplace(std::string(name), AnimationClock{}).first;
  AnimationClock& clock = it->second;
  // A name not asked for during more than half a second starts over, so a running animation needs
  // a call in nearly every frame.
  if (clock.lastSeen == 0.0 || now - clock.lastSeen > 0.5) clock.start = now;
  clock.lastSeen = now;
  // Reaches 1 after 1.6 seconds; 0.8 seconds give 0.5.
  return static_cast<float>(std::min(1.0, (now - clock.start) * 0.625));
}

void drawGlow(ImDrawList* drawList, const ImVec4& colour, ImVec2 centre, float r0, float r1, float strength) {
  if (r0 >= r1) return;
  // The style's alpha goes in here because ColorConvertFloat4ToU32 below does not apply it.
  // colour.w plays no part.
  const float d = strength * ImGui::GetStyle().Alpha;
  if (d <= 0.002f) return;
  constexpr int kRings = 7;
  constexpr int kSegments = 40;
  constexpr int kVertices = 1 + kRings * kSegments;                              // 281
  constexpr int kIndices = kSegments * 3 + (kRings - 1) * kSegments * 6;         // 1560
  // Directions of the 40 ring vertices (0, 9, ..., 351 degrees), computed once.
  struct RingDirections {
    ImVec2 d[kSegments];
    RingDirections() {
      for (int j = 0; j < kSegments; ++j) {
        const float angle = static_cast<float>(j) * (2.0f * IM_PI / kSegments);
        d[j] = ImVec2(std::cos(angle), std::sin(angle));
      }
    }
  };
  static const RingDirections ring40;
  const ImVec2 uv = drawList->_Data->TexUvWhitePixel;
  // The writes below must match these two counts exactly.
  drawList->PrimReserve(kIndices, kVertices);
  // Read after PrimReserve, which may restart the index count for a new vertex offset, and before
  // PrimWriteVtx, which advances it.
  const unsigned base = drawList->_VtxCurrentIdx;
  drawList->PrimWriteVtx(centre, uv, ImGui::ColorConvertFloat4ToU32(ImVec4(colour.x, colour.y, colour.z, d)));
  for (int i = 0; i < kRings; ++i) {
    const float x = static_cast<float>(i) / 6.0f;
    const float radius = r0 + x * (r1 - r0);
    // Fades from d on ring 0 through half of d on ring 3 to nothing on ring 6, so the rim has no
    // visible edge.
    const float alpha = i == 0 ? d : d * (1.0f - smoothstep(x));
    const ImU32 col = ImGui::ColorConvertFloat4ToU32(ImVec4(colour.x, colour.y, colour.z, alpha));
    for (int j = 0; j < kSegments; ++j)
      drawList->PrimWriteVtx(ImVec2(centre.x + ring40.d[j].x * radius, centre.y + ring40.d[j].y * radius), uv, col);
  }
  // The modulo closes the circle: j = 40 is vertex 0 of the same ring.
  auto ring = [base](int i, int j) { return static_cast<ImDrawIdx>(base + 1 + i * kSegments + (j % kSegments)); };
  for (int j = 0; j < kSegments; ++j) {
    drawList->PrimWriteIdx(static_cast<ImDrawIdx>(base));
    drawList->PrimWriteIdx(ring(0, j));
    drawList->PrimWriteIdx(ring(0, j + 1));
  }
  for (int i = 0; i + 1 < kRings; ++i) {
    for (int j = 0; j < kSegments; ++j) {
      drawList->PrimWriteIdx(ring(i, j));
      drawList->PrimWriteIdx(ring(i + 1, j));
      drawList->PrimWriteIdx(ring(i + 1, j + 1));
      drawList->PrimWriteIdx(ring(i, j));
      drawList->PrimWriteIdx(ring(i + 1, j + 1));
      drawList->PrimWriteIdx(ring(i, j + 1));
    }
  }
}

StrokeCounts drawProceduralArt(const LookState& look, ImDrawList* dl, const ImVec4& C, std::string_view name,
                               bool drip, ImVec2 start, float W, float H, float F) {
  StrokeCounts counts;
  const float z = look.zoom;
  // Also keeps the divisions by W below away from zero at a positive zoom.
  if (W < 8.0f * z) return counts;
  const StrokeFrame frame{start};
  const std::uint32_t phi = kStrokeStep;
  std::uint32_t S = fnv1a32(name);

  // The phases overlap: the reveal is complete at F = 0.55, the opacity a runs from F = 0.1 to
  // 0.7, and late from 0.45 to 1. At F = 0.5 they give about 0.91, 0.67 and 0.09.
  const float reveal = std::min(1.0f, F * 1.8181818f);
  const float L = reveal * W;
  const float a = std::clamp(F * 1.6666666f - 0.16666667f, 0.0f, 1.0f);
  const float late = std::max(0.0f, F * 1.8181818f - 0.81818175f);

  // Glows along the stroke, then one at the end once it is nearly revealed.
  if (F > 0.05f) {
    // At least four, so count - 1 is never zero. W = 400 and H = 20 give 12 glows, spread from
    // 0.06 W to 0.94 W.
    const int count = std::max(4, static_cast<int>(W / (1.6f * H)));
    for (int i = 0; i < count; ++i) {
      const float d = (static_cast<float>(i) * 0.88f / static_cast<float>(count - 1) + 0.06f) * W;
      if (d > L) break;
      drawGlow(dl, C, frame.at(d, 0.1f * H), 0.0f, 2.0f * H, 0.035f * a);
      ++counts.glows;
    }
    if (L >= 0.95f * W) {
      drawGlow(dl, C, frame.at(W - 0.6f * H, 0.3f * H), 0.0f, 3.2f * H, 0.08f * a);
      ++counts.glows;
    }
  }

  // Dust: seven sequence values per dot, whether it is drawn or not.
  const int dust = static_cast<int>(std::min(1.0f, H / (4.0f * z)) * (W / (2.0f * z) + 40.0f));
  for (int j = 0; j < dust; ++j) {
    const std::uint32_t Sj = S + 7u * static_cast<std::uint32_t>(j) * phi;
    ++counts.dust;
    // The square root crowds the dots towards the end: a random 0.25 already lands about halfway.
    const float s = (W + 8.0f * z) * std::sqrt(strokeRandom(Sj, 1)) - 3.0f * z;
    if (s > L + 2.0f * z) continue;
    // Summing four values gathers the dots around 0.1 H, within -1.4 H to 1.6 H.
    const float v = ((strokeRandom(Sj, 2) + strokeRandom(Sj, 3) + strokeRandom(Sj, 4) + strokeRandom(Sj, 5)) * 0.75f - 1.4f) * H;
    const float radius = z * (strokeRandom(Sj, 6) * 0.5f + 0.3f);
    const float alpha = (strokeRandom(Sj, 7) * 0.34f + 0.14f) * a * C.w;
    dl->AddCircleFilled(frame.at(s, v), radius, faded(C, alpha), 6);
    ++counts.dustDrawn;
  }
  if (dust > 0) S += 7u * static_cast<std::uint32_t>(dust) * phi;

  // Ribbon: two wavy edges around a gently curving centre line, widening at the end.
  const float ph0 = strokeRandom(S, 1) * 6.0f;
  const float f1 = strokeRandom(S, 2) * 6.0f + 11.0f;
  const float f2 = strokeRandom(S, 3) * 9.0f + 23.0f;
  const float ph1 = strokeRandom(S, 4) * 6.3f;
  const float ph2 = strokeRandom(S, 5) * 6.3f;
  const float ds = std::max(W / 90.0f, z);
  const float E = std::min(L, W);
  // ds >= W / 90 and E <= W give at most 91 points (92 with rounding); no allocation per frame.
  constexpr int kMaxPoints = 96;
  ImVec2 upper[kMaxPoints], lower[kMaxPoints], haloUpper[kMaxPoints], haloLower[kMaxPoints];
  int n = 0;
  for (int i = 0; n < kMaxPoints; ++i) {
    const float s = static_cast<float>(i) * ds;
    // Written as a negation so that a NaN ends the loop too.
    if (!(s <= E + 0.01f)) break;
    const float u = s / W;
    float g;
    // Width factor: 0.62 at the start, 1 at u = 0.14, a slight waver around 1, then from 1 at u =
    // 0.72 up to 1.38 at the end. Changing one piece means matching its neighbours at these
    // joints.
    if (u < 0.14f) g = 0.62f + 2.7142856f * u;
    else if (u < 0.72f) g = 1.0f + 0.04f * std::sin(9.0f * u + ph0);
    else g = 0.02285719f + 1.3571428f * u;
    const float h = 0.5f * H * g;
    const float c = 0.6f * u * z + 0.06f * H * std::sin(7.3f * u + ph0);
    // The two edges share frequencies but not phases, so the width varies instead of the whole
    // ribbon just swaying.
    const float top = c - h + 0.05f * H * std::sin(f1 * u + ph1) + 0.03f * H * std::sin(f2 * u + ph2);
    const float bottom = c + h + 0.05f * H * std::sin(f1 * u + ph1 + 2.1f) + 0.03f * H * std::sin(f2 * u + ph2 + 1.3f);
    upper[n] = frame.at(s, top);
    lower[n] = frame.at(s, bottom);
    haloUpper[n] = ImVec2(upper[n].x, upper[n].y - 0.7f * z);
    haloLower[n] = ImVec2(lower[n].x, lower[n].y + 0.7f * z);
    ++n;
  }
  counts.ribbonPoints = n;
  if (n >= 2) {
    // The fainter, slightly taller band goes first, so the body covers all but its rim.
    compat::fillBand(dl, haloUpper, haloLower, n, faded(C, 0.12f * a * C.w));
    compat::fillBand(dl, upper, lower, n, faded(C, (0.3f + 0.7f * a) * C.w));
  }

  // Round start, always; blob at the end once nearly revealed.
  const ImU32 body = faded(C, (0.3f + 0.7f * a) * C.w);
  dl->AddCircleFilled(frame.at(0.6f * z, 0.0f), 0.34f * H, body, 12);
  if (L >= 0.97f * W) {
    dl->AddCircleFilled(frame.at(W - 0.55f * H, 0.15f * H), 0.74f * H, body, 16);
    counts.endBlob = true;
  }

  // Flecks: most around the end, some along the stroke, a few beyond its end.
  S += 6u * phi;
  const int flecks = static_cast<int>(strokeRandom(S, 0) * 4.0f) + 9;
  const ImU32 fleckColour = faded(C, a * C.w);
  for (int k = 0; k < flecks; ++k) {
    ++counts.flecks;
    const float sel = strokeRandom(S, 1);
    const float b = strokeRandom(S, 2);
    float s, sizeFactor;
    if (sel < 0.7f) {
      // From W - 3.5 H to W + 2.5 H; the other branch covers 0.7 H to W - 3.3 H.
      s = (b * 6.0f - 3.5f) * H + W;
      sizeFactor = 1.0f;
    } else {
      s = b * (W - 4.0f * H) + 0.7f * H;
      sizeFactor = 0.6f;
    }
    const float side = strokeRandom(S, 3);
    // S2 marks where the remaining values start: four steps on, or five for a fleck past the end,
    // whose height is drawn anew.
    std::uint32_t S2 = S + 4u * phi;
    const float e = strokeRandom(S2, 0);
    float v = side < 0.22f ? -0.9f * H - e * 0.8f * H : (e * 1.6f + 0.95f) * H;
    if (s > W + 0.3f * H) {
      S2 = S + 5u * phi;
      v = (strokeRandom(S2, 0) - 0.35f) * 2.2f * H;
    }
    const float size = (strokeRandom(S2, 1) * sizeFactor + 0.5f) * z;
    // L stops at W, so a fleck more than H past the end stays undrawn even at full reveal.
    if (s > L + H) {
      S = S2 + phi;
      continue;
    }
    const float q = strokeRandom(S2, 2);
    if (q >= 0.25f) {
      dl->AddCircleFilled(frame.at(s, v), 0.9f * size, fleckColour, 8);
      S = S2 + 2u * phi;
    } else {
      compat::fillEllipse(dl, frame.at(s, v), 1.62f * size, 0.675f * size, strokeRandom(S2, 3) - 0.52617991f, 10,
                          fleckColour);
      S = S2 + 3u * phi;
    }
    ++counts.flecksDrawn;
  }

  // Drip hanging from near the end, growing in during the last part of the fade.
  if (drip) {
    // The full length is between about 1.55 H and 2.24 H; H = 20 with a random 0.5 gives about 38.
    const float G = smoothstep(std::min(late, 1.0f)) * H * (9.0f + 4.0f * strokeRandom(S, 2)) / 5.8f;
    if (G > 0.3f * z) {
      counts.drip = true;
      const float lean = (strokeRandom(S, 3) * 0.2f - 0.1f) * H;
      const float s0 = W - 0.8f * H - 0.4f * H * strokeRandom(S, 1);
      struct Edge {
        float s, half, v;
      };
      // Keeps the thin part of the neck at least 0.7 zoomed pixels wide when H is small.
      const float pad = 0.35f * z;
      const Edge edges[6] = {
          {s0, 0.5f * H, 0.25f * H},
          {s0 + 0.2f * lean, 0.1972f * H + pad, 0.25f * H + 0.2f * G},
          {s0 + 0.4f * lean, 0.1444f * H + pad, 0.25f * H + 0.4f * G},
          {s0 + 0.6f * lean, 0.0916f * H + pad, 0.25f * H + 0.6f * G},
          {s0 + 0.8f * lean, 0.085f * H + pad, 0.25f * H + 0.8f * G},
          {s0 + lean, 0.085f * H + pad, 0.25f * H + G},
      };
      const ImU32 dripColour = faded(C, 0.96f * C.w);
      for (int i = 0; i + 1 < 6; ++i) {
        const Edge& p = edges[i];
        // Hides the ribbon's point count n inside this loop.
        const Edge& n = edges[i + 1];
        dl->AddQuadFilled(frame.at(p.s - p.half, p.v), frame.at(p.s + p.half, p.v), frame.at(n.s + n.half, n.v),
                          frame.at(n.s - n.half, n.v), dripColour);
      }
      // The bead's centre is 0.18 H below the neck's tip and its half height 0.44 H, so the two
      // overlap without a gap.
      compat::fillEllipse(dl, frame.at(s0 + lean, 0.25f * H + G + 0.18f * H), 0.4f * H, 0.44f * H, kDripTilt, 14,
                          faded(C, 0.98f * C.w));
      compat::fillEllipse(dl, frame.at(s0 + lean - 0.12f * H, 0.25f * H + G - 0.02f * H), 0.08f * H, 0.15f * H,
                          kDripTilt, 8, IM_COL32(255, 138, 143, 120));
    }
  }
  return counts;
}

}  // namespace zd::ui
