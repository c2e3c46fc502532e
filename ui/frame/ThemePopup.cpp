/*
 * Draws the theme button and its popup, and carries the choices made there into the settings. The
 * button opens the popup and draws it in the same call, so drawThemeButton has to run on each
 * frame the popup is to stay visible. Inside, a click or a slider change is first stored through
 * chooseTheme or storeThemeSoftness and then shown by refreshTheme. Those helpers take the
 * settings lock themselves, and the drawing code never holds it.
 */
#include "ui/frame/ThemePopup.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "core/files/AppSettings.hpp"
#include "ui/look/Art.hpp"
#include "ui/widgets/Buttons.hpp"
#include "ui/ImGuiCompat.hpp"
#include "ui/LayoutProbe.hpp"
#include "ui/look/Palette.hpp"
#include "ui/Texts.hpp"
#include "ui/ZandrelUI.hpp"
#include "ui/widgets/Tooltip.hpp"

namespace zd::ui {

void drawThemeIcon(ImDrawList* dl, bool sun, bool highlighted, ImVec2 c, float r, float zoom) {
  const ImU32 ink = ImGui::GetColorU32(highlighted ? colText : colTextMuted);
  if (sun) {
    dl->AddCircleFilled(c, 0.55f * r, ink, 24);
    for (int i = 0; i < 8; ++i) {
      // The angle step is a quarter of pi, so eight rays stand 45 degrees apart. They end at 1.18
      // r, which makes the sun slightly larger than the radius passed in.
      const float a = static_cast<float>(i) * 0.78539816f;
      const ImVec2 d(std::cos(a), std::sin(a));
      const ImVec2 from(c.x + d.x * 0.82f * r, c.y + d.y * 0.82f * r);
      const ImVec2 to(c.x + d.x * 1.18f * r, c.y + d.y * 1.18f * r);
      dl->AddLine(from, to, ink, 1.3f * zoom);
    }
    return;
  }
  // The crescent: a disc with a smaller one in the button's face colour cut out of its
  // upper right.
  dl->AddCircleFilled(c, r, ink, 32);
  // The cut is paint over the disc, not a real hole, so the crescent looks right only where this
  // colour matches what lies behind it.
  const ImVec4 face = highlighted ? mixColour(colControlBg, colLine, 0.45f) : colControlBg;
  // The y axis points down, so the minus moves the cut up. Its centre lies 0.6 r from the disc's,
  // which leaves the crescent 1 - (0.86 - 0.6) = 0.74 r thick at the lower left.
  dl->AddCircleFilled(ImVec2(c.x + 0.48f * r, c.y - 0.36f * r), 0.86f * r, ImGui::GetColorU32(face), 32);
}

void chooseTheme(bool light) {
  // The lock spans load, change and save, so another thread that takes it cannot step in between.
  // std::mutex is not recursive: a caller must not already hold it.
  std::lock_guard<std::mutex> lock(appSettingsMutex());
  loadAppSettings();
  appSettings().lightTheme = light;
  saveAppSettings();
}

int themeSoftness(bool light) {
  std::lock_guard<std::mutex> lock(appSettingsMutex());
  loadAppSettings();
  // Each theme keeps its own percentage, so switching themes does not carry the softness over.
  return light ? appSettings().lightSoftness.load() : appSettings().darkSoftness.load();
}

void storeThemeSoftness(bool light, int percent, bool write) {
  const int value = std::clamp(percent, 0, 100);
  std::lock_guard<std::mutex> lock(appSettingsMutex());
  loadAppSettings();
  (light ? appSettings().lightSoftness : appSettings().darkSoftness).store(value);
  // Without write the value changes in memory only; the slider uses this for the steps of a drag.
  if (write) saveAppSettings();
}

}  // namespace zd::ui

namespace DISTRHO {

void ZandrelUI::drawThemeButton(float x, float y, float height) {
  namespace t = zd::ui::texts;
  const float z = zoom;
  ImGui::SetCursorScreenPos(ImVec2(x, y));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(2 * z, 5 * z));
  const bool clicked =
      zd::ui::styledButton(*this, t::kThemeButtonId, ImVec2(26 * z, height), zd::ui::ButtonStyle::Plain);
  ImGui::PopStyleVar();
  // The rectangle and hover queries refer to the last submitted item, so they are taken before
  // anything else is drawn.
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  const bool hovered = ImGui::IsItemHovered();
  if (tooltipsOn && zd::ui::compat::itemHoveredForTooltip())
    zd::ui::showTooltip(zd::ui::themeIsLight ? t::kThemeTooltipLight : t::kThemeTooltipDark);
  zd::ui::layoutProbe("theme button", min, max);
  zd::ui::drawThemeIcon(ImGui::GetWindowDrawList(), zd::ui::themeIsLight, hovered,
                    ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2), 6 * z, z);
  // OpenPopup and the BeginPopup in drawThemePopup must run under the same ImGui ID stack, or the
  // popup would not be found.
  if (clicked) ImGui::OpenPopup(t::kThemePopupId);
  drawThemePopup(ImVec2(min.x, max.y + 4 * z), ImVec2(0, 0));
}

void ZandrelUI::drawThemePopup(ImVec2 anchor, ImVec2 pivot) {
  namespace t = zd::ui::texts;
  if (!ImGui::IsPopupOpen(t::kThemePopupId)) return;
  const float z = zoom;
  // The position applies only when the popup appears. With the pivot (0, 0) its top left corner
  // lands on the anchor.
  ImGui::SetNextWindowPos(anchor, ImGuiCond_Appearing, pivot);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(12 * z, 10 * z));
  const bool open = ImGui::BeginPopup(t::kThemePopupId);
  // The window takes its padding in BeginPopup, so the style is restored here, before the early
  // return, to keep the stack balanced. EndPopup belongs only to a BeginPopup that returned true.
  ImGui::PopStyleVar();
  if (!open) return;

  // Read once, so the buttons, captions, slider and reset work on one theme for the whole frame
  // even if a click below has already refreshed it.
  const bool light = zd::ui::themeIsLight;
  auto caption = [this](const char* text) {
    // The small font may be null; the same test guards push and pop so that they stay paired.
    if (fontSmall != nullptr) ImGui::PushFont(fontSmall);
    ImGui::PushStyleColor(ImGuiCol_Text, zd::ui::colTextMuted);
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
    if (fontSmall != nullptr) ImGui::PopFont();
  };
  caption(t::kThemeCaption);

  // One of the two theme buttons; the one in force has the selected look and the stroke.
  auto themeChoice = [&](const char* label, const char* word, bool forLight, const char* probe) {
    const bool selected = light == forLight;
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(2 * z, 5 * z));
    const zd::ui::ButtonStyle style = selected ? zd::ui::ButtonStyle::RaisedLit : zd::ui::ButtonStyle::Plain;
    const bool clicked = zd::ui::styledButton(*this, label, ImVec2(100 * z, 26 * z), style);
    ImGui::PopStyleVar();
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const bool hovered = ImGui::IsItemHovered();
    const ImGuiID id = ImGui::GetItemID();
    zd::ui::layoutProbe(probe, min, max);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Places the icon 10 units left of the word, counting the icon room and the word as one
    // centred run. At zoom 1, with a button from 100 to 200, a word 40 wide and a room of 16, the
    // run starts at 122, the word at 138 and the icon's centre is 128.
    const float iconX =
        (min.x + max.x - ImGui::CalcTextSize(word).x + ImGui::CalcTextSize(t::kThemeIconRoom).x) / 2 - 10 * z;
    const ImVec2 iconCentre(iconX, (min.y + max.y) / 2);
    zd::ui::drawThemeIcon(dl, forLight, hovered || selected, iconCentre, 5.5f * z, z);
    // A click on the theme already in force has no effect, because the click is looked at only in
    // the other branch.
    if (selected) {
      char name[24];
      // The item's ID goes into the name, so the two buttons do not share one; the art and its
      // animation clock both get this name.
      std::snprintf(name, sizeof name, t::kThemeArtFormat, static_cast<unsigned>(id));
      const ImVec2 start(min.x + 7 * z, max.y - 3.2f * z);
      const float width = std::max(max.x - min.x - 14 * z, 10 * z);
      zd::ui::drawProceduralArt(*this, dl, zd::ui::kBrandRed, name, false, start, width, 2.4f * z,
                                zd::ui::animationClock(*this, name));
    } else if (clicked) {
      zd::ui::chooseTheme(forLight);
      refreshTheme(true);
    }
  };
  themeChoice(t::kThemeDarkButton, t::kThemeDarkWord, false, "dark button");
  ImGui::SameLine();
  themeChoice(t::kThemeLightButton, t::kThemeLightWord, true, "light button");

  ImGui::Dummy(ImVec2(0, 4 * z));
  caption(light ? t::kSoftnessCaptionLight : t::kSoftnessCaptionDark);

  // The window follows the drag; the file is written once, when the edit ends.
  int softness = zd::ui::themeSoftness(light);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
  ImGui::PushStyleColor(ImGuiCol_Border, zd::ui::colFieldBorder);
  ImGui::SetNextItemWidth(156 * z);
  const bool changed = ImGui::SliderInt(t::kSoftnessSliderId, &softness, 0, 100, t::kSoftnessFormat);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();
  zd::ui::layoutProbe("softness slider", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  if (tooltipsOn && zd::ui::compat::itemHoveredForTooltip())
    zd::ui::showTooltip(light ? t::kSoftnessTooltipLight : t::kSoftnessTooltipDark);
  if (changed) {
    zd::ui::storeThemeSoftness(light, softness, false);
    refreshTheme(true);
  }
  // This asks about the last item, so it must stay ahead of the reset button. The value may be
  // unchanged on this frame, yet this is the call that writes the drag's result to the file.
  if (ImGui::IsItemDeactivatedAfterEdit()) {
    zd::ui::storeThemeSoftness(light, softness, true);
    refreshTheme(true);
  }

  ImGui::SameLine();
  // Measured before the smaller padding is pushed, since the frame height depends on the padding;
  // the reset button thus gets the slider's height.
  const float frameHeight = ImGui::GetFrameHeight();
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(2 * z, 4 * z));
  const bool reset =
      zd::ui::styledButton(*this, t::kSoftnessReset, ImVec2(44 * z, frameHeight), zd::ui::ButtonStyle::Plain);
  ImGui::PopStyleVar();
  zd::ui::layoutProbe("softness reset", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  if (tooltipsOn && zd::ui::compat::itemHoveredForTooltip())
    zd::ui::showTooltipFormatted(light ? t::kSoftnessResetTooltipLight : t::kSoftnessResetTooltipDark);
  if (reset) {
    // Only the theme in force is reset: 60 for light, 0 for dark. A click is a finished edit, so
    // the file is written at once.
    const int ownSoftness = light ? zd::ui::kLightSoftnessDefault : zd::ui::kDarkSoftnessDefault;
    zd::ui::storeThemeSoftness(light, ownSoftness, true);
    refreshTheme(true);
  }

  ImGui::EndPopup();
}

}  // namespace DISTRHO
