/*
 * Lays out and draws the top of the page. The words are measured first, each in the font it is
 * drawn with, because headerLayout derives the positions from their sizes. The background panel
 * goes down before the badge, brand, taglines, status pill and buttons, so that they lie on top of
 * it. The logo comes last and is left out when it has no texture.
 */
#include "ui/frame/Header.hpp"

#include <algorithm>

#include "ui/look/Art.hpp"
#include "ui/widgets/Buttons.hpp"
#include "ui/widgets/CardFrame.hpp"
#include "ui/ImGuiCompat.hpp"
#include "ui/LayoutProbe.hpp"
#include "ui/PageRecord.hpp"
#include "ui/look/Palette.hpp"
#include "ui/frame/StatusPill.hpp"
#include "ui/Texts.hpp"
#include "ui/ZandrelUI.hpp"
#include "ui/widgets/Tooltip.hpp"

namespace zd::ui {

namespace {

constexpr const char* kHeaderStroke = "header";

}  // namespace

// Places items from both ends. The badge, brand and taglines follow each other from the left, each
// starting after the measured word before it; the pill has a fixed right edge and grows leftwards,
// pushing the theme button and logo along. Sizes passed in are already in pixels, so only the
// constants are multiplied by z.
HeaderLayout headerLayout(ImVec2 o, float z, ImVec2 badgeWord, ImVec2 brandWord, float pillWordWidth) {
  HeaderLayout l;
  l.badgeMin = ImVec2(o.x + 16 * z, o.y + 12 * z);
  // The added 22 units are 11 of padding on each side of the word. At zoom 1 and origin 0, a word
  // 40 wide gives a badge from 16 to 78, its text at 27 and the brand at 88.
  l.badgeMax = ImVec2(l.badgeMin.x + badgeWord.x + 22 * z, l.badgeMin.y + 32 * z);
  l.badgeText = ImVec2(l.badgeMin.x + 11 * z, l.badgeMin.y + (33 * z - badgeWord.y) / 2);
  l.brandText = ImVec2(l.badgeMax.x + 10 * z, l.badgeMin.y + (33 * z - brandWord.y) / 2);
  const float taglineX = l.brandText.x + brandWord.x + 14 * z;
  l.taglineTop = ImVec2(taglineX, o.y + 17 * z);
  l.taglineBottom = ImVec2(taglineX, o.y + 31 * z);
  l.pillMax = ImVec2(o.x + kPillRight * z, o.y + (kPillTop + 26) * z);
  l.pillMin = ImVec2(l.pillMax.x - (pillWordWidth + 38 * z), o.y + kPillTop * z);
  l.themeButton = ImVec2(l.pillMin.x - 32 * z, o.y + 19 * z);
  l.themeHeight = 26 * z;
  l.logoSide = 60 * z;
  l.logoCentre = ImVec2(l.pillMin.x - 70 * z, o.y + 31 * z);
  // Must match the logo's square: its centre is 70 units left of the pill and half its side is 30,
  // giving 100, and vertically 31 - 30 gives 1.
  l.logoButtonMin = ImVec2(l.pillMin.x - 100 * z, o.y + 1 * z);
  return l;
}

void drawHeaderStroke(LookState& look, ImDrawList* dl, ImVec2 o) {
  const float z = look.zoom;
  drawProceduralArt(look, dl, kBrandRed, kHeaderStroke, true, ImVec2(o.x + 18 * z, o.y + 53 * z), 150 * z, 4.2f * z,
                    animationClock(look, kHeaderStroke));
}

void drawHeaderPanel(LookState& look, ImDrawList* dl, ImVec2 o, float w) {
  const float z = look.zoom;
  const float bottom = o.y + kHeaderHeight * z;
  fillVerticalGradient(dl, mixColour(colWindowBg, colCardBg, 0.7f), mixColour(colWindowBg, colCardBg, 0.4f),
                       ImDrawFlags_None, o, ImVec2(o.x + w, bottom), 0.0f);

  // The separator fades in over the first sixth of the width and out over the last.
  const int first = dl->VtxBuffer.Size;
  dl->AddRectFilled(ImVec2(o.x, bottom), ImVec2(o.x + w, bottom + 1),
                    ImGui::ColorConvertFloat4ToU32(scaleRgb(colLine, 1.25f)));
  // ColorConvertFloat4ToU32 does not apply the style's global alpha, as GetColorU32 does, so it is
  // multiplied in by hand.
  const float styleAlpha = ImGui::GetStyle().Alpha;
  for (int i = first; i < dl->VtxBuffer.Size; ++i) {
    ImDrawVert& v = dl->VtxBuffer[i];
    const float t = (v.pos.x - o.x) / std::max(w, 1.0f);
    const float fade = std::min(1.0f, 6.0f * std::min(t, 1.0f - t));
    const float own = static_cast<float>((v.col >> IM_COL32_A_SHIFT) & 0xFF) / 255.0f;
    const float alpha = std::clamp(fade * own * styleAlpha, 0.0f, 1.0f);
    // Replaces only the alpha bits and keeps the colour. Adding 0.5 rounds to the nearest step: an
    // alpha of 0.5 gives 127.5 + 0.5 = 128.
    v.col = (v.col & ~IM_COL32_A_MASK) | (static_cast<ImU32>(alpha * 255.0f + 0.5f) << IM_COL32_A_SHIFT);
  }

  drawHeaderStroke(look, dl, o);
}

}  // namespace zd::ui

namespace DISTRHO {

void ZandrelUI::drawHeader() {
  namespace t = zd::ui::texts;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 o = ImGui::GetWindowPos();
  const float z = zoom;
  zd::ui::drawHeaderPanel(*this, dl, o, ImGui::GetWindowWidth());
  zd::ui::drawHeaderStroke(*this, dl, o);

  // The look is chosen before the layout because the width of its word sets the pill's left edge,
  // and with it the places of the theme button and logo.
  const zd::ui::PillLook pill = zd::ui::statusPillLook(zuzoStatus.code, zuzoStatus.busy, zuzoStatus.saving,
                                                       zuzoLive.playing, zuzoLive.playSource);
  // Measured before the badge font is pushed, since the pill is drawn after that font is popped
  // again.
  const ImVec2 pillWord = ImGui::CalcTextSize(pill.word);

  // Falls back to the heading font; if neither is loaded, the current font stays and nothing is
  // pushed or popped.
  ImFont* badgeFont = fontTitle != nullptr ? fontTitle : fontHeading;
  if (badgeFont != nullptr) ImGui::PushFont(badgeFont);
  const ImVec2 badgeWord = ImGui::CalcTextSize(t::kBadgeWord);
  const ImVec2 brandWord = ImGui::CalcTextSize(t::kBrandWord);
  const zd::ui::HeaderLayout l = zd::ui::headerLayout(o, z, badgeWord, brandWord, pillWord.x);
  zd::ui::drawBadge(*this, dl, l.badgeMin, l.badgeMax, l.badgeText, t::kBadgeWord);
  dl->AddText(l.brandText, ImGui::GetColorU32(zd::ui::kBrandRed), t::kBrandWord);
  if (badgeFont != nullptr) ImGui::PopFont();

  // Takes the badge's own rectangle, so the size button lies over the badge.
  drawSizeButton(t::kSizeButtonId, l.badgeMin, l.badgeMax);

  if (fontSmall != nullptr) ImGui::PushFont(fontSmall);
  dl->AddText(l.taglineTop, ImGui::GetColorU32(zd::ui::colTextMuted), t::kTaglineTop);
  dl->AddText(l.taglineBottom, ImGui::GetColorU32(zd::ui::colTextMuted), t::kTaglineBottom);
  if (fontSmall != nullptr) ImGui::PopFont();

  drawStatusPill(dl, l.pillMin, l.pillMax, pill.word, pillWord, *pill.colour, pill.pulsing, pill.active);
  zd::ui::layoutProbe("status pill", l.pillMin, l.pillMax);
  zd::ui::recordItem("pill", pill.word, l.pillMin, l.pillMax);

  drawThemeButton(l.themeButton.x, l.themeButton.y, l.themeHeight);

  // Returning here skips only the logo and its button, so anything added to the header that does
  // not depend on the logo belongs above this line.
  if (logoState.logoTexture == 0) return;
  drawLogo(dl, pill.pulsing, l.logoCentre, l.logoSide);
  ImGui::SetCursorScreenPos(l.logoButtonMin);
  // The logo is only painted, so this invisible item over the same square is what makes hovering
  // detectable. Its click result is not used.
  ImGui::InvisibleButton(t::kLogoButtonId, ImVec2(l.logoSide, l.logoSide));
  if (ImGui::IsItemHovered()) {
    if (tooltipsOn && zd::ui::compat::itemHoveredForTooltip()) zd::ui::showTooltip(t::kLogoTooltip);
    // Set on every hover, even when tooltips are off or the tooltip is not due yet.
    requestedCursor = kMouseCursorArrow;
  }
  zd::ui::layoutProbe("logo button", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}

}  // namespace DISTRHO
