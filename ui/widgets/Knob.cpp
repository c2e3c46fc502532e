/*
 * Turns drags on an invisible square into a value and paints the knob for it. The general path
 * runs from knobWithDrag, which handles input and fills a KnobGeometry, to drawKnobVariant, whose
 * primitives read only that geometry and a colour set. The amount knob runs the same path with
 * transparent colours, then paints its own face over the spot. Hover and display easing live in
 * maps outside the widget and look at the last submitted item, so amountKnob must call them before
 * it submits another one.
 */
#include "ui/widgets/Knob.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/UiHost.hpp"
#include "ui/look/Art.hpp"
#include "ui/widgets/Buttons.hpp"
#include "ui/LayoutProbe.hpp"
#include "ui/look/Palette.hpp"
#include "ui/Texts.hpp"
#include "ui/widgets/Tooltip.hpp"

namespace zd::ui {
namespace {

// Tests the alpha byte only. The variant primitives leave early on this, which is how amountKnob
// silences the widget's own drawing.
bool visible(ImU32 colour) { return ((colour >> IM_COL32_A_SHIFT) & 0xFF) != 0; }

ImVec2 polar(ImVec2 c, float radius, float angle) {
  return ImVec2(c.x + std::cos(angle) * radius, c.y + std::sin(angle) * radius);
}

ImU32 u32(const ImVec4& c) { return ImGui::GetColorU32(c); }

ImVec4 timesAlpha(const ImVec4& c, float k) { return ImVec4(c.x, c.y, c.z, c.w * k); }

// Expects x in 0..1 and does not clamp; outside that range the cubic overshoots (x = 2 gives -4),
// so callers clamp first.
float smoothstep01(float x) { return x * x * (3.0f - 2.0f * x); }

// Works on a copy of the style entry and leaves alpha alone, so a transparent style colour stays
// transparent.
ImU32 halvedStyleColour(ImGuiCol idx) {
  ImVec4 c = ImGui::GetStyle().Colors[idx];
  c.x *= 0.5f;
  c.y *= 0.5f;
  c.z *= 0.5f;
  return ImGui::GetColorU32(c);
}

// Recolours the vertices [first, end) of a filled shape: each keeps its own anti-aliasing
// alpha, times `alpha`, over the colour `colourAt` gives for its height.
template <class ColourAt>
void recolourVertices(ImDrawList* dl, int first, float alpha, ColourAt colourAt) {
  // Runs to the end of the buffer, so it must follow directly after the fill it recolours.
  for (int i = first; i < dl->VtxBuffer.Size; ++i) {
    ImDrawVert& v = dl->VtxBuffer[i];
    // The fill must have been drawn in opaque white: only then is the vertex alpha pure edge
    // coverage.
    const float aa = static_cast<float>((v.col >> IM_COL32_A_SHIFT) & 0xFF) / 255.0f;
    ImVec4 c = colourAt(v.pos.y);
    c.w *= aa * alpha;
    // This conversion does not apply the style alpha, which is why the caller passes it in as
    // `alpha`.
    v.col = ImGui::ColorConvertFloat4ToU32(c);
  }
}

// A soft band along the value arc, built straight into the draw list: spokes of five
// vertices across the arc, neighbouring spokes joined by two triangles per pair.
void drawArcGlowBand(ImDrawList* dl, const ImVec4& accent, ImVec2 c, float r, float lo, float hi, float g) {
  // Fractions of r, symmetric about 0.86, the radius of the value arc. With the alphas below, the
  // band is strongest on the arc and fades to nothing at its inner and outer edges.
  constexpr float kRadii[5] = {0.575f, 0.7175f, 0.86f, 1.0025f, 1.145f};
  constexpr float kAlpha[5] = {0.0f, 0.5f, 1.0f, 0.5f, 0.0f};
  const float e = 0.2565f / 0.86f;  // radians the band runs past each end
  const float start = lo - e;
  const float end = hi + e;
  const float length = end - start;
  // About 12.5 segments per radian. A full sweep of 4.71 rad plus both overruns is 5.31 rad and
  // gives 67.
  const int n = std::max(6, static_cast<int>(std::ceil(length * 12.5f)));
  const ImVec2 uv = dl->_Data->TexUvWhitePixel;
  // The reserved counts must equal what the loops write: 5 vertices on each of n + 1 spokes, and 4
  // quads of 6 indices in each of n gaps.
  dl->PrimReserve(24 * n, 5 * (n + 1));
  // Read after PrimReserve, which may start a new vertex offset and reset this index, and before
  // PrimWriteVtx advances it.
  const unsigned base = dl->_VtxCurrentIdx;
  for (int i = 0; i <= n; ++i) {
    const float phi = start + length * static_cast<float>(i) / static_cast<float>(n);
    // The fade is 2e long, half of it beyond the arc's end and half within. At lo itself w is e /
    // 2e = 0.5, so the glow has half its strength there.
    const float w = std::clamp(std::min(phi - start, end - phi) / (2.0f * e), 0.0f, 1.0f);
    const float strength = g * smoothstep01(w);
    const float cs = std::cos(phi);
    const float sn = std::sin(phi);
    for (int j = 0; j < 5; ++j) {
      const ImU32 col = ImGui::ColorConvertFloat4ToU32(ImVec4(accent.x, accent.y, accent.z, accent.w * kAlpha[j] * strength));
      dl->PrimWriteVtx(ImVec2(c.x + cs * kRadii[j] * r, c.y + sn * kRadii[j] * r), uv, col);
    }
  }
  // Spoke a and its neighbour b lie five vertices apart; each j splits the quad between rings j
  // and j + 1 along one diagonal.
  for (int i = 0; i < n; ++i) {
    const unsigned a = base + 5u * static_cast<unsigned>(i);
    const unsigned b = a + 5u;
    for (unsigned j = 0; j < 4; ++j) {
      dl->PrimWriteIdx(static_cast<ImDrawIdx>(a + j));
      dl->PrimWriteIdx(static_cast<ImDrawIdx>(a + j + 1));
      dl->PrimWriteIdx(static_cast<ImDrawIdx>(b + j + 1));
      dl->PrimWriteIdx(static_cast<ImDrawIdx>(a + j));
      dl->PrimWriteIdx(static_cast<ImDrawIdx>(b + j + 1));
      dl->PrimWriteIdx(static_cast<ImDrawIdx>(b + j));
    }
  }
}

}  // namespace

KnobColours knobPrimaryColours() {
  return {ImGui::GetColorU32(ImGuiCol_ButtonActive), ImGui::GetColorU32(ImGuiCol_ButtonHovered),
          ImGui::GetColorU32(ImGuiCol_ButtonHovered)};
}

KnobColours knobSecondaryColours() {
  return {halvedStyleColour(ImGuiCol_ButtonActive), halvedStyleColour(ImGuiCol_ButtonHovered),
          halvedStyleColour(ImGuiCol_ButtonHovered)};
}

KnobColours knobTrackColours() {
  const ImU32 c = ImGui::GetColorU32(ImGuiCol_FrameBg);
  return {c, c, c};
}

KnobGeometry knobWithDrag(const char* label, float* value, float minimum, float maximum, float speed,
                          const char* format, float size, int flags) {
  if (format == nullptr) format = "%.3f";
  if (speed == 0.0f) speed = (maximum - minimum) * 0.004f;
  // GetFontSize already contains the global font scale, so only an explicit size is multiplied by
  // it.
  const float width = size == 0.0f ? ImGui::GetFontSize() * 4.0f : size * ImGui::GetIO().FontGlobalScale;
  const ImGuiSliderFlags dragFlags =
      (flags & kKnobDragHorizontal) != 0 ? 0 : static_cast<ImGuiSliderFlags>(ImGuiSliderFlags_Vertical);

  ImGui::PushID(label);
  ImGui::PushItemWidth(width);
  ImGui::BeginGroup();
  // Clears the text offset left by a framed item earlier on the same line, which would push the
  // title down.
  ImGui::GetCurrentWindow()->DC.CurrLineTextBaseOffset = 0.0f;

  if ((flags & kKnobNoTitle) == 0) {
    const char* end = ImGui::FindRenderedTextEnd(label);
    const float labelWidth = ImGui::CalcTextSize(label, end).x;
    // A title wider than the knob gives a negative shift and overhangs both sides equally.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (width - std::ceil(labelWidth)) * 0.5f);
    ImGui::TextUnformatted(label, end);
  }

  KnobGeometry k;
  k.radius = width * 0.5f;
  // Taken before the button is submitted, since that moves the cursor; the centre is derived from
  // it below.
  const ImVec2 topLeft = ImGui::GetCursorScreenPos();
  ImGui::InvisibleButton(label, ImVec2(2.0f * k.radius, 2.0f * k.radius));
  const ImGuiID id = ImGui::GetItemID();
  // DragBehavior acts only while this ID is active, and the invisible button makes it active on a
  // press. It also rounds the result to the precision of `format`, so the format sets the finest
  // step of the value.
  k.valueChanged = ImGui::DragBehavior(id, ImGuiDataType_Float, value, speed, &minimum, &maximum, format, dragFlags);
  k.isActive = ImGui::IsItemActive();
  k.isHovered = ImGui::IsItemHovered();
  const float range = maximum - minimum;
  // An empty range would divide by zero and is shown at the start of the sweep. The share is not
  // clamped here.
  k.t = range != 0.0f ? (*value - minimum) / range : 0.0f;
  k.angle = k.angleMin + (k.angleMax - k.angleMin) * k.t;
  k.angleCos = std::cos(k.angle);
  k.angleSin = std::sin(k.angle);
  k.center = ImVec2(topLeft.x + k.radius, topLeft.y + k.radius);

  // Must come before the drag field, because the hover test refers to the last item. The active
  // test keeps the tooltip up when a drag leaves the knob.
  if ((flags & kKnobValueTooltip) != 0 && (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled) || k.isActive))
    showTooltipFormatted(format, static_cast<double>(*value));

  if ((flags & kKnobNoInput) == 0) {
    // The ID after ### is the same for every knob and is kept apart by the PushID above. The
    // geometry is already computed, so an edit made here does not turn this frame's pointer.
    if (ImGui::DragScalar("###knob_drag", ImGuiDataType_Float, value, speed, &minimum, &maximum, format, dragFlags))
      k.valueChanged = true;
  }

  // From here title, button and field count as one item, which is what callers query after the
  // widget returns.
  ImGui::EndGroup();
  ImGui::PopItemWidth();
  ImGui::PopID();
  return k;
}

bool knobWidget(const char* label, float* value, float minimum, float maximum, float speed, const char* format,
                int variant, float size, int flags, int steps) {
  const KnobGeometry k = knobWithDrag(label, value, minimum, maximum, speed, format, size, flags);
  drawKnobVariant(k, variant, steps);
  return k.valueChanged;
}

void drawKnobArc(const KnobGeometry& k, float fraction, float width, float a0, float a1, const KnobColours& colours) {
  const ImU32 col = colours.pick(k);
  const float span = a1 - a0;
  if (!visible(col) || std::fabs(span) < 1e-6f) return;
  const float r = k.radius * fraction;
  // Quarter turns at most per piece, each a cubic with handles 4/3 tan(step / 4) long.
  const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(span) / (0.5f * IM_PI))));
  const float step = span / static_cast<float>(pieces);
  // Carries the sign of step, so an arc with a1 below a0 is drawn backwards correctly. A span of 2
  // rad makes two pieces of 1 rad with handles of 0.34 r.
  const float handle = 4.0f / 3.0f * std::tan(step / 4.0f) * r;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Each Bezier call starts from the last path point, so the first one has to be placed by hand.
  dl->PathLineTo(polar(k.center, r, a0));
  for (int i = 0; i < pieces; ++i) {
    const float b0 = a0 + step * static_cast<float>(i);
    const float b1 = b0 + step;
    const ImVec2 p0 = polar(k.center, r, b0);
    const ImVec2 p3 = polar(k.center, r, b1);
    // The handles lie along the tangent (-sin, cos), forwards from the start point and backwards
    // from the end point.
    const ImVec2 p1(p0.x - std::sin(b0) * handle, p0.y + std::cos(b0) * handle);
    const ImVec2 p2(p3.x + std::sin(b1) * handle, p3.y - std::cos(b1) * handle);
    dl->PathBezierCubicCurveTo(p1, p2, p3);
  }
  dl->PathStroke(col, ImDrawFlags_None, width * k.radius);
}

void drawKnobCircle(const KnobGeometry& k, float fraction, const KnobColours& colours, int segments) {
  const ImU32 col = colours.pick(k);
  const float r = k.radius * fraction;
  if (!visible(col) || r < 0.5f) return;
  ImGui::GetWindowDrawList()->AddCircleFilled(k.center, r, col, segments);
}

void drawKnobTick(const KnobGeometry& k, float from, float to, float width, float angle, const KnobColours& colours) {
  const ImU32 col = colours.pick(k);
  if (!visible(col)) return;
  ImGui::GetWindowDrawList()->AddLine(polar(k.center, from * k.radius, angle), polar(k.center, to * k.radius, angle),
                                      col, width * k.radius);
}

void drawKnobDot(const KnobGeometry& k, float size, float distance, float angle, const KnobColours& colours,
                 int segments) {
  const ImU32 col = colours.pick(k);
  if (!visible(col)) return;
  ImGui::GetWindowDrawList()->AddCircleFilled(polar(k.center, distance * k.radius, angle), size * k.radius, col,
                                              std::clamp(segments, 3, 512));
}

void drawKnobVariant(const KnobGeometry& k, int variant, int steps) {
  const KnobColours primary = knobPrimaryColours();
  const KnobColours secondary = knobSecondaryColours();
  const KnobColours track = knobTrackColours();
  switch (variant) {
    case kKnobTick:
      drawKnobCircle(k, 0.85f, secondary, 32);
      drawKnobTick(k, 0.5f, 0.85f, 0.08f, k.angle, primary);
      break;
    case kKnobDot:
      drawKnobCircle(k, 0.85f, secondary, 32);
      drawKnobDot(k, 0.12f, 0.6f, k.angle, primary, 12);
      break;
    case kKnobWiper:
    case kKnobWiperOnly:
      if (variant == kKnobWiper) drawKnobCircle(k, 0.7f, secondary, 32);
      drawKnobArc(k, 0.8f, 0.205f, k.angleMin, k.angleMax, track);
      // Slightly wider than the track so it covers the track's edges; left out near zero, where it
      // would be a sliver.
      if (k.t > 0.01f) drawKnobArc(k, 0.8f, 0.215f, k.angleMin, k.angle, primary);
      break;
    case kKnobWiperDot:
      drawKnobCircle(k, 0.6f, secondary, 32);
      drawKnobArc(k, 0.85f, 0.205f, k.angleMin, k.angleMax, track);
      drawKnobDot(k, 0.1f, 0.85f, k.angle, primary, 12);
      break;
    case kKnobStepped:
      for (int n = 0; n < steps; ++n) {
        // A single step would divide by zero and sits at the start of the sweep instead; zero or
        // fewer steps draw no ticks.
        const float share = steps > 1 ? static_cast<float>(n) / static_cast<float>(steps - 1) : 0.0f;
        drawKnobTick(k, 0.7f, 0.9f, 0.04f, k.angleMin + (k.angleMax - k.angleMin) * share, primary);
      }
      drawKnobCircle(k, 0.6f, secondary, 32);
      drawKnobDot(k, 0.12f, 0.4f, k.angle, primary, 12);
      break;
    case kKnobSpace:
      drawKnobCircle(k, 0.3f - 0.1f * k.t, secondary, 16);
      if (k.t > 0.01f) {
        // Three arcs centred on the value angle, opening wider with the value.
        for (float fraction : {0.4f, 0.6f, 0.8f}) {
          // The half-angle grows with the radius too: at t = 0.5 it is 0.09 pi on the 0.4 arc and
          // 0.18 pi on the 0.8 arc.
          const float half = (0.1f + 0.25f * k.t) * IM_PI * fraction;
          drawKnobArc(k, fraction, 0.075f, k.angle - half, k.angle + half, primary);
        }
      }
      break;
    default:
      break;
  }
}

float knobDisplayValue(KnobDisplayMap& map, float t) {
  const ImGuiID id = ImGui::GetItemID();
  // Items without an ID would all share one entry and pull each other's value about.
  if (id == 0) return t;
  if (map.size() > kKnobDisplayLimit) map.clear();
  const double now = ImGui::GetTime();
  auto it = map.find(id);
  if (it != map.end() && now - it->second.lastSeen <= kKnobDisplayStaleSeconds) {
    KnobDisplayValue& e = it->second;
    float shown = t;
    // A held knob skips the easing so the face follows the pointer without lag.
    if (!ImGui::IsItemActive()) {
      const float dt = std::clamp(ImGui::GetIO().DeltaTime, 0.0f, 0.1f);
      // The exponential makes the speed independent of the frame rate. At 60 frames a second about
      // 26 % of the gap closes per frame; the cap on dt limits one step after a stall to about 84
      // %.
      shown = e.shown + (t - e.shown) * (1.0f - std::exp(-18.181818f * dt));  // 55 ms
      if (std::fabs(t - shown) <= 0.0004f) shown = t;
    }
    e = {shown, now};
    return shown;
  }
  map[id] = {t, now};
  return t;
}

void drawKnobFace(const LookState& look, KnobDisplayMap& shownMap, ImDrawList* dl, bool bipolar, ImVec2 c, float r,
                  float t, float h, float origin) {
  const float z = look.zoom;
  // Needed for the glow band and the recoloured fills, whose colour conversion skips the style
  // alpha.
  const float A = ImGui::GetStyle().Alpha;
  const float s = knobDisplayValue(shownMap, std::clamp(t, 0.0f, 1.0f));
  // Every moving part below uses this eased angle, so arc, pointer and dot stay together. A share
  // of 0.5 gives 1.5 pi, straight up.
  const float a = 0.75f * IM_PI + 1.5f * IM_PI * s;
  const float o = origin >= 0.0f ? 0.75f * IM_PI + 1.5f * IM_PI * std::min(origin, 1.0f)
                                 : (bipolar ? 1.5f * IM_PI : 0.75f * IM_PI);
  const float L = std::fabs(a - o);
  // Sorted so that the arc also works when the value lies below its origin.
  const float lo = std::min(o, a);
  const float hi = std::max(o, a);
  const ImVec4 activeColour = mixColour(look.accentColour, colLabel, 0.22f * h);

  // The strength rises with the arc: 0.075 for an empty one, 0.135 for a full sweep, and up to
  // 1.55 times that when hovered.
  drawGlow(dl, look.accentColour, c, 0.8f * r, 1.52f * r, (0.075f + 0.04f * L / IM_PI) * (1.0f + 0.55f * h) * themeGlowGain);
  drawGlow(dl, colShadow, ImVec2(c.x, c.y + 2.6f * z), 0.5f * r, 0.98f * r, 0.42f);

  // Track ring with its two end dots.
  const ImU32 trackColour = u32(ImVec4(0, 0, 0, themeTrackAlpha));
  dl->PathArcTo(c, 0.86f * r, 0.75f * IM_PI, 2.25f * IM_PI, 84);
  dl->PathStroke(trackColour, ImDrawFlags_None, 0.15f * r);
  // 0.608 is 0.86 times cos 45 degrees, the ring's two ends; the radius is half the stroke width,
  // which rounds them off.
  dl->AddCircleFilled(ImVec2(c.x - 0.608f * r, c.y + 0.608f * r), 0.075f * r, trackColour, 20);
  dl->AddCircleFilled(ImVec2(c.x + 0.608f * r, c.y + 0.608f * r), 0.075f * r, trackColour, 20);

  if (L > 0.01f) {
    const float g = std::min(themeGlowGain, 1.6f) * (0.15f * h + 0.25f) * A;
    if (L >= 0.002f && g > 0.002f) drawArcGlowBand(dl, look.accentColour, c, r, lo, hi, g);
    const ImU32 arcColour = u32(timesAlpha(activeColour, 0.96f));
    // 56 segments per half turn, so a full sweep is about as smooth as the 84-segment track.
    const int segments = std::max(6, static_cast<int>(L * 56.0f / IM_PI));
    dl->PathArcTo(c, 0.86f * r, lo, hi, segments);
    dl->PathStroke(arcColour, ImDrawFlags_None, 0.15f * r);
    // Rounds only the origin end; the larger dot drawn last covers the value end.
    dl->AddCircleFilled(polar(c, 0.86f * r, o), 0.075f * r, arcColour, 20);
  }

  // Body, shaded from its top colour to its bottom colour.
  const ImVec4 top = mixColour(colKnobTop, colKnobTopHover, h);
  const ImVec4 bottom = mixColour(colKnobBottom, colKnobBottomHover, h);
  // Marks where the body's vertices begin, so the recolouring leaves everything drawn earlier
  // untouched.
  int first = dl->VtxBuffer.Size;
  dl->AddCircleFilled(c, 0.6f * r, IM_COL32_WHITE, 72);
  const float bodyTop = c.y - 0.6f * r;
  recolourVertices(dl, first, A, [&](float y) {
    // 0.8333 / r is one over the body's diameter of 1.2 r, so the blend runs 0..1 from its top to
    // its bottom.
    const ImVec4 m = mixColour(top, bottom, std::clamp((y - bodyTop) * 0.8333f / r, 0.0f, 1.0f));
    return ImVec4(m.x, m.y, m.z, 1.0f);
  });

  // Highlight on the upper half of the body.
  const ImVec2 hc(c.x, c.y - 0.108f * r);
  // The highlight's top is 0.588 r above the centre, just inside the body's edge at 0.6 r. Its
  // fade takes 0.6 r and so ends about level with the centre.
  const float highlightTop = hc.y - 0.48f * r;
  first = dl->VtxBuffer.Size;
  dl->AddCircleFilled(hc, 0.48f * r, IM_COL32_WHITE, 48);
  recolourVertices(dl, first, A, [&](float y) {
    const float u = std::clamp((y - highlightTop) * 1.6667f / r, 0.0f, 1.0f);
    return ImVec4(1.0f, 1.0f, 1.0f, 0.055f * (1.0f - smoothstep01(u)));
  });

  dl->AddCircle(c, 0.6f * r, u32(timesAlpha(colKnobRim, 0.52f + 0.28f * h)), 72, 1.1f * z);
  dl->AddCircle(c, 0.6f * r - 2.0f * z, u32(ImVec4(0, 0, 0, 0.2f)), 64, 1.0f);

  // Pointer with its shadow and round caps.
  const ImVec2 p1 = polar(c, 0.18f * r, a);
  const ImVec2 p2 = polar(c, 0.48f * r, a);
  // The offset is vertical whatever the angle, so the light seems to come from above.
  const float drop = 1.2f * z;
  dl->AddLine(ImVec2(p1.x, p1.y + drop), ImVec2(p2.x, p2.y + drop), u32(ImVec4(0, 0, 0, 0.3f)), 2.6f * z);
  const ImU32 pointer = u32(timesAlpha(colLabel, 0.94f + 0.06f * h));
  dl->AddLine(p1, p2, pointer, 2.0f * z);
  dl->AddCircleFilled(p1, z, pointer, 10);
  dl->AddCircleFilled(p2, z, pointer, 10);

  // Painted last and wider than the ring's stroke, so it sits on top of the arc's end.
  dl->AddCircleFilled(polar(c, 0.86f * r, a), 0.099f * r, u32(activeColour), 16);
}

// The format receives one double, so it must hold a single floating-point conversion. The same
// format goes to the drag in amountKnob and sets its rounding.
void amountText(float value, char (&text)[32]) {
  if (value < 0.5f)
    std::snprintf(text, sizeof text, "%s", ui::texts::kAmountOff);
  else
    std::snprintf(text, sizeof text, ui::texts::kAmountFormat, static_cast<double>(value));
}

bool amountKnob(LookState& look, KnobDisplayMap& shown, const char* label, const char* tooltip, float& value, float x,
                float y, float defaultValue) {
  const float z = look.zoom;
  ImGui::SetCursorPos(ImVec2(x, y));
  ImGui::PushID(label);
  const ImVec2 p0 = ImGui::GetCursorScreenPos();

  // The widget draws in these colours: all clear, so only its title shows.
  const ImVec4 clear(0, 0, 0, 0);
  // These are the entries the widget's colour sets read, plus Button. The pop count after the
  // widget must match the number of pushes.
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, clear);
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, clear);
  ImGui::PushStyleColor(ImGuiCol_Button, clear);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, clear);
  // The widget edits a copy, so `value` is left alone unless a change is reported.
  float copy = value;
  // knobWithDrag multiplies the size by the global font scale; dividing first cancels that and
  // leaves 46 units. The floor prevents a division by zero.
  const float size = 46.0f * z / std::max(ImGui::GetIO().FontGlobalScale, 0.01f);
  bool changed = knobWidget(label, &copy, 0.0f, 150.0f, 150.0f / 220.0f, ui::texts::kAmountFormat, kKnobWiperDot, size,
                            kKnobNoInput, 10);
  if (changed) value = copy;
  ImGui::PopStyleColor(4);

  // The group of title and knob; it carries the knob's ID while the knob is held.
  const bool hovered = ImGui::IsItemHovered();
  const bool active = ImGui::IsItemActive();
  // The button is the last thing in the group, so the group's bottom is the knob's bottom whatever
  // the height of the title. The centre is measured up from here.
  const float bottom = ImGui::GetItemRectMax().y;
  layoutProbe(label, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  // Counting a held knob as hovered keeps it lit when the pointer leaves it during a drag.
  const float h = hoverAnimation(look.hoverAnimations, hovered || active, kHoverRiseSeconds, kHoverFallSeconds);
  const ImVec2 c(p0.x + 23.0f * z, bottom - 23.0f * z);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  drawKnobFace(look, shown, dl, false, c, 23.0f * z, value / 150.0f, h, -1.0f);

  // Comes after the face is drawn, so a reset shows in the text below at once and on the face from
  // the next frame. The title belongs to the group and reacts too.
  if (hovered && ImGui::IsMouseDoubleClicked(0)) {
    value = defaultValue;
    changed = true;
  }
  if (hovered || active) look.requestedCursor = DISTRHO::kMouseCursorUpDown;
  if (hovered && !active && look.tooltipsOn && look.tooltipReady) showTooltip(tooltip);

  char text[32];
  amountText(value, text);
  const ImVec2 ts = ImGui::CalcTextSize(text);
  // The accent marks a value away from its default: with a default of 100, 100.4 stays muted and
  // 101 is highlighted.
  const ImVec4& colour = std::fabs(value - defaultValue) > 0.5f ? colAccent : colTextMuted;
  // Drawn directly, not as an item, so it takes no layout space and the caller must leave room
  // under the knob.
  dl->AddText(ImVec2(c.x - ts.x * 0.5f, bottom + z), u32(colour), text);

  ImGui::PopID();
  return changed;
}

}  // namespace zd::ui
