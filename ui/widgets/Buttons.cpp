/*
 * Draws the window's buttons: Dear ImGui handles layout, clicks and hover, while the faces are
 * painted here from the live palette. A styled button submits the ImGui item first, reads back its
 * rectangle and state, eases a hover value and paints a face for its style behind the label. The
 * raised, tinted and plain faces share one gradient fill, which recolours the vertices of an
 * ordinary rounded rectangle. The pill button uses an invisible item instead and draws its own
 * caption, without easing. Hover values persist between frames in a map keyed by item id.
 */
#include "ui/widgets/Buttons.hpp"

#include <algorithm>
#include <cmath>

#include "ui/ImGuiCompat.hpp"
#include "ui/look/Palette.hpp"

namespace zd::ui {

namespace {

// GetColorU32 also multiplies in the style alpha, so lines and borders fade together with the rest
// of the window.
ImU32 u32(const ImVec4& c) { return ImGui::GetColorU32(c); }

ImVec4 timesAlpha(const ImVec4& c, float k) { return ImVec4(c.x, c.y, c.z, c.w * k); }

// A one-pixel line under the top edge, between the rounded corners.
void highlightLine(ImDrawList* dl, ImVec2 min, ImVec2 max, float rounding, const ImVec4& colour, float width) {
  dl->AddLine(ImVec2(min.x + rounding, min.y + 1), ImVec2(max.x - rounding, min.y + 1), u32(colour), width);
}

const ImVec4& labelColour(ButtonStyle style) {
  switch (style) {
    case ButtonStyle::Plain:
    case ButtonStyle::Frame:
    case ButtonStyle::Tinted:
      return colText;
    case ButtonStyle::Ghost:
      return colLabelDim;
    case ButtonStyle::Accent:
      return colOnAccent;
    default:
      return colLabel;
  }
}

void drawFace(const LookState& look, ImDrawList* dl, ButtonStyle style, const ImVec4& tint, ImVec2 min, ImVec2 max,
              float h, bool held) {
  const float r = ImGui::GetStyle().FrameRounding;
  const float z = look.zoom;
  switch (style) {
    case ButtonStyle::Plain: {
      // Held swaps the shading: the released face runs from 1.05 at the top to 0.93 at the bottom,
      // the held one from 0.92 to 0.98, so the light seems to come from below.
      const ImVec4 base = mixColour(colControlBg, colLine, 0.45f * h);
      fillVerticalGradient(dl, scaleRgb(base, held ? 0.92f : 1.05f), scaleRgb(base, held ? 0.98f : 0.93f),
                           ImDrawFlags_RoundCornersAll, min, max, r);
      dl->AddRect(min, max, u32(timesAlpha(mixColour(colLine, colText, 0.08f), 0.55f + 0.25f * h)), r,
                  ImDrawFlags_RoundCornersAll, 1.0f);
      if (!held) highlightLine(dl, min, max, r, ImVec4(1, 1, 1, 0.035f + 0.025f * h), 1.0f);
      break;
    }
    case ButtonStyle::Frame:
      break;
    case ButtonStyle::Raised:
      drawRaisedPanel(dl, held, look.accentColour, min, max, r, z, h, 1.0f);
      break;
    case ButtonStyle::RaisedLit:
      // Passes a hover of 1 whatever h is, so this style keeps its fully hovered look at rest.
      drawRaisedPanel(dl, held, look.accentColour, min, max, r, z, 1.0f, 1.0f);
      break;
    case ButtonStyle::Ghost:
      if (h > 0.002f) dl->AddRectFilled(min, max, u32(timesAlpha(colControlBg, h * (held ? 0.6f : 0.85f))), r);
      break;
    case ButtonStyle::RaisedSoft:
      drawRaisedPanel(dl, held, look.accentColour, min, max, r, z, h, 0.62f);
      break;
    case ButtonStyle::Accent: {
      const ImVec4 base = mixColour(colControlBg, colAccent, held ? 0.28f : 0.34f + 0.04f * h);
      fillVerticalGradient(dl, scaleRgb(base, held ? 0.94f : 1.06f), scaleRgb(base, held ? 1.0f : 0.90f),
                           ImDrawFlags_RoundCornersAll, min, max, r);
      if (!held) highlightLine(dl, min, max, r, timesAlpha(colAccentBright, 0.30f + 0.15f * h), 1.0f);
      dl->AddRect(min, max, u32(timesAlpha(colAccent, 0.65f + 0.20f * h)), r, ImDrawFlags_RoundCornersAll, 1.0f);
      break;
    }
    case ButtonStyle::Tinted:
      drawTintedPanel(dl, tint, held, min, max, r, 0.42f, h);
      break;
    case ButtonStyle::TintedStrong:
      drawTintedPanel(dl, tint, held, min, max, r, 0.62f, h);
      break;
  }
}

}  // namespace

// Must be called straight after the item it describes, since the map key is the last item's id. An
// item without an id gets the bare target, with no easing. Both time constants must be above zero
// because they divide the frame time.
float hoverAnimation(HoverAnimationMap& map, bool hovered, float riseSeconds, float fallSeconds) {
  const float target = hovered ? 1.0f : 0.0f;
  const ImGuiID id = compat::lastItemId();
  if (id == 0) return target;
  const double now = ImGui::GetTime();
  // Bounds the map before the lookup, so no iterator is left dangling. An item that was part way
  // through easing jumps to its target after a clear.
  if (map.size() > 1500) map.clear();
  auto it = map.find(id);
  if (it == map.end()) {
    map.emplace(id, HoverAnimState{target, now});
    return target;
  }
  HoverAnimState& e = it->second;
  // An item unseen for more than a quarter of a second starts at its target rather than resuming a
  // stale fade.
  if (now - e.lastSeen > 0.25) {
    e.value = target;
  } else {
    const float dt = std::clamp(ImGui::GetIO().DeltaTime, 0.0f, 0.1f);
    const float tau = hovered ? riseSeconds : fallSeconds;
    // Exponential approach that does not depend on the frame rate: a frame as long as tau covers
    // about 63% of the remaining distance, so 0 becomes 0.63 on the way to 1. The curve never
    // quite arrives by itself, hence the snap within 0.004.
    float v = e.value + (target - e.value) * (1.0f - std::exp(-dt / tau));
    if (std::fabs(target - v) < 0.004f) v = target;
    e.value = v;
  }
  e.lastSeen = now;
  return e.value;
}

// Lets ImGui build the rounded shape in white, then recolours just the vertices that call added,
// each by its height between min.y and max.y.
void fillVerticalGradient(ImDrawList* dl, const ImVec4& top, const ImVec4& bottom, ImDrawFlags cornerFlags,
                          ImVec2 min, ImVec2 max, float rounding) {
  const int first = dl->VtxBuffer.Size;
  dl->AddRectFilled(min, max, IM_COL32_WHITE, rounding, cornerFlags);
  const int end = dl->VtxBuffer.Size;
  if (end == first) return;
  // The floor of one pixel avoids dividing by zero for a flat rectangle.
  const float inv = 1.0f / std::max(max.y - min.y, 1.0f);
  const float styleAlpha = ImGui::GetStyle().Alpha;
  for (int i = first; i < end; ++i) {
    ImDrawVert& v = dl->VtxBuffer[i];
    const float t = std::clamp((v.pos.y - min.y) * inv, 0.0f, 1.0f);
    ImVec4 c = mixColour(top, bottom, t);
    // Antialiased edges have outer vertices of zero alpha; keeping each vertex's alpha keeps those
    // edges smooth. The white fill bypassed the style alpha, so it is multiplied in here.
    const float vertexAlpha = static_cast<float>((v.col >> IM_COL32_A_SHIFT) & 0xFF) / 255.0f;
    c.w *= vertexAlpha * styleAlpha;
    v.col = ImGui::ColorConvertFloat4ToU32(c);
  }
}

void drawRaisedPanel(ImDrawList* dl, bool pressed, const ImVec4& accent, ImVec2 min, ImVec2 max, float rounding,
                     float lineWidth, float hover, float strength) {
  // Share of accent in the face: at strength 1 it goes from 0.17 at rest to 0.24 hovered, and
  // drops to 0.13 when pressed.
  const float m = (pressed ? 0.13f : 0.17f + 0.07f * hover) * strength;
  const ImVec4 base = mixColour(colControlBg, accent, m);
  fillVerticalGradient(dl, scaleRgb(base, pressed ? 0.94f : 1.07f), scaleRgb(base, pressed ? 1.0f : 0.92f),
                       ImDrawFlags_RoundCornersAll, min, max, rounding);
  if (!pressed) {
    const ImVec4 line = mixColour(accent, colLabel, 0.3f);
    dl->AddLine(ImVec2(min.x + rounding, min.y + 1), ImVec2(max.x - rounding, min.y + 1),
                u32(timesAlpha(line, strength * (0.26f + 0.14f * hover))), lineWidth);
  }
  dl->AddRect(min, max, u32(timesAlpha(accent, strength * (0.40f + 0.22f * hover))), rounding,
              ImDrawFlags_RoundCornersAll, lineWidth);
}

void drawTintedPanel(ImDrawList* dl, const ImVec4& tint, bool pressed, ImVec2 min, ImVec2 max, float rounding,
                     float strength, float hover) {
  // The cap of 0.32 keeps the face near the control colour. Strength 0.42 gives 0.231 at rest and
  // about 0.273 hovered; strength 0.62 gives 0.341 and is capped already at rest, so there
  // hovering shows in the border alone.
  const float m = std::min(strength * 0.55f * (pressed ? 0.85f : 1.0f) * (1.0f + 0.18f * hover), 0.32f);
  const ImVec4 base = mixColour(colControlBg, tint, m);
  fillVerticalGradient(dl, scaleRgb(base, 1.05f), scaleRgb(base, 0.93f), ImDrawFlags_RoundCornersAll, min, max,
                       rounding);
  dl->AddRect(min, max, u32(timesAlpha(tint, 0.42f + 0.24f * hover)), rounding, ImDrawFlags_RoundCornersAll, 1.0f);
}

bool styledButton(LookState& look, const char* label, ImVec2 size, ButtonStyle style, const ImVec4& tint) {
  // This style leaves the face to ImGui's own button colours, so it needs neither the channels nor
  // the hover map.
  if (style == ButtonStyle::Frame) {
    ImGui::PushStyleColor(ImGuiCol_Button, colCardBg);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colControlBg);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, mixColour(colControlBg, colLine, 0.7f));
    ImGui::PushStyleColor(ImGuiCol_Text, colText);
    const bool clicked = ImGui::Button(label, size);
    ImGui::PopStyleColor(4);
    return clicked;
  }
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The label goes to the front channel, the face painted afterwards behind it.
  dl->ChannelsSplit(2);
  dl->ChannelsSetCurrent(1);
  const ImVec4 clear(0, 0, 0, 0);
  ImGui::PushStyleColor(ImGuiCol_Button, clear);
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, clear);
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, clear);
  ImGui::PushStyleColor(ImGuiCol_Text, labelColour(style));
  const bool clicked = ImGui::Button(label, size);
  ImGui::PopStyleColor(4);
  // These queries and the hover easing below refer to the last item, so no other item may be
  // submitted before them.
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  const bool hovered = ImGui::IsItemHovered();
  // Dragging off a held button shows the released face while ImGui keeps it active.
  const bool held = hovered && ImGui::IsItemActive();
  const float h = hoverAnimation(look.hoverAnimations, hovered, kHoverRiseSeconds, kHoverFallSeconds);
  dl->ChannelsSetCurrent(0);
  drawFace(look, dl, style, tint, min, max, h, held);
  dl->ChannelsMerge();
  return clicked;
}

bool pillButton(LookState& look, const char* id, const char* caption, bool enabled, float width, float height) {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const ImVec2 q(p.x + width, p.y + height);
  // Submitted even when disabled, so the pill keeps its place in the layout and can still be
  // tested for hover; the click is then dropped at the end.
  const bool clicked = ImGui::InvisibleButton(id, ImVec2(width, height));
  bool held = false;
  float h = 0.0f;
  float s = 0.45f;
  const ImVec4* label = &colLabelDim;
  if (enabled) {
    const bool hovered = ImGui::IsItemHovered();
    held = hovered && ImGui::IsItemActive();
    h = hovered ? 1.0f : 0.0f;  // the large button does not animate
    s = 1.0f;
    label = &colLabel;
  }
  ImDrawList* dl = ImGui::GetWindowDrawList();
  drawRaisedPanel(dl, held, look.accentColour, p, q, ImGui::GetStyle().FrameRounding, look.zoom, h, s);
  // Pushed before measuring, so the caption is centred by the size it is drawn at. Without a large
  // font the current one serves for both.
  if (look.fontLarge != nullptr) ImGui::PushFont(look.fontLarge);
  const ImVec2 size = ImGui::CalcTextSize(caption);
  // Rounded down to whole pixels to keep the text crisp: a caption 81 wide in a 200 pixel pill
  // starts 59 pixels in when p.x is whole. A held pill moves its caption down one pixel.
  const float x = std::floor(p.x + (width - size.x) * 0.5f);
  const float y = std::floor(p.y + (height - size.y) * 0.5f) + (held ? 1.0f : 0.0f);
  dl->AddText(ImVec2(x, y + 1), u32(ImVec4(0, 0, 0, 0.4f)), caption);
  dl->AddText(ImVec2(x, y), u32(*label), caption);
  if (look.fontLarge != nullptr) ImGui::PopFont();
  if (enabled) return clicked;
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) look.requestedCursor = 0;
  return false;
}

}  // namespace zd::ui
