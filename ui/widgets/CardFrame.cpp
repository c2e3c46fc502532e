/*
 * Paints page decoration from plain draw-list shapes whose sizes scale with look.zoom. The card
 * and badge painters work on rectangles given by the caller and leave the ImGui cursor alone,
 * while the heading and the progress bar start at the cursor and submit items that move it on.
 * Shapes are layered back to front, so the order of calls within a painter decides what stays
 * visible. The popup animation adds no shapes: it edits vertices already in the window's list and
 * keeps its start times in LookState between frames.
 */
#include "ui/widgets/CardFrame.hpp"

#include <algorithm>
#include <cmath>

#include "ui/widgets/Buttons.hpp"
#include "ui/ImGuiCompat.hpp"
#include "ui/look/Palette.hpp"

namespace zd::ui {

namespace {

ImU32 u32(const ImVec4& c) { return ImGui::GetColorU32(c); }

ImVec4 timesAlpha(const ImVec4& c, float k) { return ImVec4(c.x, c.y, c.z, c.w * k); }

}  // namespace

void drawCard(const LookState& look, ImDrawList* dl, const ImVec4& accent, bool accentOn, ImVec2 min, ImVec2 max,
              float rounding) {
  const float z = look.zoom;
  // Three layers that add up: densest just outside the lower edge, 9 units below it.
  const ImU32 shadow = u32(ImVec4(0, 0, 0, 1.0f / 15.0f));
  // Each layer's top edge starts 0.9 k below the card's, so the shadow seems to fall downwards.
  // Where all three overlap, black covers about 19 % (1 - (14/15)^3).
  for (int i = 3; i >= 1; --i) {
    const float k = static_cast<float>(i) * z;
    dl->AddRectFilled(ImVec2(min.x - 1.5f * k, min.y + 0.9f * k), ImVec2(max.x + 1.5f * k, max.y + 3.0f * k), shadow,
                      rounding + 3.0f * k);
  }
  fillVerticalGradient(dl, mixColour(colCardBg, colControlBg, 0.3f), mixColour(colCardBg, colWindowBg, 0.1f),
                       ImDrawFlags_RoundCornersAll, min, max, rounding);
  dl->AddRect(min, max, u32(timesAlpha(colLine, 0.85f)), rounding, ImDrawFlags_RoundCornersAll, 1.0f);
  // Pulled in by half the corner radius at both ends, so the line stops near the corner curve
  // instead of outside it.
  const ImVec2 lineFrom(min.x + rounding / 2, min.y + 1.5f * z);
  const ImVec2 lineTo(max.x - rounding / 2, min.y + 1.5f * z);
  if (accentOn) {
    // One pixel inside the outline, so the wash does not tint it. Only the alpha drops towards the
    // bottom, which leaves no visible lower edge. The height ignores max.y, so a card must be at
    // least 40 units tall to contain it.
    fillVerticalGradient(dl, withAlpha(accent, 0.115f), withAlpha(accent, 0.0f), ImDrawFlags_RoundCornersTop,
                         ImVec2(min.x + 1, min.y + 1), ImVec2(max.x - 1, min.y + 40.0f * z), rounding);
    dl->AddLine(lineFrom, lineTo, u32(timesAlpha(accent, 0.8f)), 1.5f * z);
  } else {
    dl->AddLine(lineFrom, lineTo, u32(timesAlpha(mixColour(colLine, colText, 0.16f), 0.55f)), 1.5f * z);
  }
}

void drawBadge(const LookState& look, ImDrawList* dl, ImVec2 min, ImVec2 max, ImVec2 textPos, const char* text) {
  const float z = look.zoom;
  dl->AddRectFilled(min, max, IM_COL32(0, 0, 0, 255), 4.0f * z);
  // The floor keeps the outline at 1.5 pixels once the zoom drops below about 0.94.
  const float t = std::max(1.6f * z, 1.5f);
  dl->AddRect(min, max, u32(ImVec4(0.557f, 0.059f, 0.098f, 1.0f)), 4.0f * z, ImDrawFlags_RoundCornersAll, t);
  // Leaves a gap of one unit inside the thick outline. The inner corner radius shrinks by the same
  // inset to stay concentric: 4 - 2.6 = 1.4 at zoom 1, and never under 1.
  const float inset = t + z;
  dl->AddRect(ImVec2(min.x + inset, min.y + inset), ImVec2(max.x - inset, max.y - inset),
              u32(ImVec4(0.231f, 0.231f, 0.231f, 0.55f)), std::max(4.0f * z - inset, 1.0f),
              ImDrawFlags_RoundCornersAll, 1.0f);
  dl->AddText(textPos, IM_COL32(255, 255, 255, 255), text);
}

void drawSectionTitle(const LookState& look, const char* number, const char* title, const char* subtitle) {
  const float z = look.zoom;
  const float fs = ImGui::GetFontSize();
  // Read before any item is submitted, because the box and the rule are placed from this point and
  // the items below move the cursor.
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 c(p.x + fs / 2, p.y + fs / 2);
  const ImVec2 boxMin(c.x - 0.56f * fs, c.y - 0.56f * fs);
  const ImVec2 boxMax(c.x + 0.56f * fs, c.y + 0.56f * fs);
  dl->AddRectFilled(boxMin, boxMax, u32(mixColour(colControlBg, look.accentColour, 0.3f)), 4.0f * z);
  dl->AddRect(boxMin, boxMax, u32(timesAlpha(look.accentColour, 0.6f)), 4.0f * z, ImDrawFlags_RoundCornersAll, 1.0f);
  const ImVec2 ns = ImGui::CalcTextSize(number);
  dl->AddText(ImVec2(c.x - ns.x / 2, c.y - ns.y / 2), u32(colText), number);
  const float ruleY = p.y + fs + 4.0f * z;
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  dl->AddLine(ImVec2(p.x, ruleY), ImVec2(right, ruleY), u32(timesAlpha(colLine, 0.55f)), 1.0f);
  // Reserves the number's square in the layout; the painted box overhangs it by 0.06 font sizes on
  // each side.
  ImGui::Dummy(ImVec2(fs, fs));
  ImGui::SameLine(0.0f, 8.0f * z);
  ImGui::TextUnformatted(title);
  if (subtitle != nullptr) {
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Text, colTextMuted);
    ImGui::TextUnformatted(subtitle);
    ImGui::PopStyleColor();
  }
  ImGui::Dummy(ImVec2(0.0f, 2.0f * z));
}

void drawProgressBar(const LookState& look, const char* text, const ImVec4& accent, float fraction, float width) {
  const float z = look.zoom;
  const float H = 46.0f * z;
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const ImVec2 end(p.x + width, p.y + H);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  fillVerticalGradient(dl, mixColour(colWindowBg, colShadow, 0.35f), colWindowBg, ImDrawFlags_RoundCornersAll, p,
                       end, 6.0f * z);
  dl->AddRect(p, end, u32(timesAlpha(colLine, 0.7f)), 6.0f * z, ImDrawFlags_RoundCornersAll, 1.0f);
  if (fraction > 0.0f) {
    // At least 12 units, twice the corner radius, so the rounded ends have room: 1 % of a 300-unit
    // bar would be 3 units and is drawn as 12.
    const ImVec2 e(p.x + std::max(std::min(fraction, 1.0f) * width, 12.0f * z), p.y + H);
    fillVerticalGradient(dl, mixColour(colControlBg, accent, 0.34f), mixColour(colControlBg, accent, 0.24f),
                         ImDrawFlags_RoundCornersAll, p, e, 6.0f * z);
    dl->AddRectFilled(ImVec2(e.x - 2.5f * z, p.y + 3.0f * z), ImVec2(e.x - 0.5f * z, e.y - 3.0f * z),
                      u32(timesAlpha(accent, 0.85f)), z);
    // Stripes leaning 45 degrees, travelling right at 22 units a second.
    dl->PushClipRect(p, e, true);
    const float period = 18.0f * z;
    const ImU32 stripe = u32(ImVec4(1, 1, 1, 0.045f));
    // Reduced in double before the cast, so a long running time costs no precision. The pattern
    // repeats every 18 units, which makes the wrap from 18 back to 0 a matching position.
    const float shift = static_cast<float>(std::fmod(ImGui::GetTime() * 22.0 * z, static_cast<double>(period)));
    // Each stripe's top end lies H to the right of its foot, so the first foot starts H left of
    // the fill.
    for (float x = p.x - H + shift; x < e.x; x += period) {
      dl->AddQuadFilled(ImVec2(x, e.y), ImVec2(x + 7.0f * z, e.y), ImVec2(x + 7.0f * z + H, p.y), ImVec2(x + H, p.y),
                        stripe);
    }
    dl->PopClipRect();
  }
  const ImVec2 s = ImGui::CalcTextSize(text);
  const ImVec2 o((width - s.x) * 0.5f, (H - s.y) * 0.5f);
  dl->AddText(ImVec2(p.x + o.x + 1, p.y + o.y + 1), IM_COL32(0, 0, 0, 110), text);
  dl->AddText(ImVec2(p.x + o.x, p.y + o.y), u32(colText), text);
  ImGui::Dummy(ImVec2(width, H));
}

void popupAppearAnimation(LookState& look) {
  ImGuiWindow* window = compat::currentWindow();
  if (window == nullptr) return;
  const double now = ImGui::GetTime();
  PopupAppearMap& times = look.popupAppearTimes;
  // Emptied before the lookup so the iterator below stays valid; a popup open at that moment
  // starts its animation again.
  if (times.size() > 64) times.clear();
  auto it = times.find(window->ID);
  if (it != times.end() && now - it->second.lastSeen <= 0.2) {
    it->second.lastSeen = now;
  } else {
    // Starts at zero progress, so the first frame of a new or reopened popup is fully transparent.
    it = times.insert_or_assign(window->ID, PopupAppearTime{now, now}).first;
  }
  // The factor is 1 / 0.11 s. After 0.055 s t is 0.5, the eased value is also 0.5 and the scale is
  // 0.9825.
  const float t = std::clamp(static_cast<float>((now - it->second.start) * 9.090909), 0.0f, 1.0f);
  const float a = t * t * (3.0f - 2.0f * t);
  ImDrawList* dl = window->DrawList;
  if (a >= 0.999f || dl->VtxBuffer.Size == 0) return;
  const ImVec2 origin = window->Pos;
  const float grow = 0.965f + 0.035f * a;
  // Only vertices present now are changed, so anything drawn later would appear unfaded and at
  // full size. Scaling about window->Pos keeps the top-left corner fixed while the popup grows
  // right and down.
  for (ImDrawVert& v : dl->VtxBuffer) {
    const ImU32 alpha = (v.col >> IM_COL32_A_SHIFT) & 0xFF;
    const ImU32 scaled = static_cast<ImU32>(std::floor(static_cast<float>(alpha) * a));
    v.col = (v.col & ~IM_COL32_A_MASK) | (scaled << IM_COL32_A_SHIFT);
    v.pos = ImVec2(origin.x + (v.pos.x - origin.x) * grow, origin.y + (v.pos.y - origin.y) * grow);
  }
}

}  // namespace zd::ui
