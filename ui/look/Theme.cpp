/*
 * Turns the stored theme and softness into the live palette colours, then copies those colours and
 * the zoomed sizes into the Dear ImGui style. A refresh reads the settings under their mutex,
 * recomputes the palette on every call and rewrites the style only when the theme or softness has
 * changed. The style holds copies, so the palette has to be recomputed before the style is written
 * from it.
 */
#include "ui/look/Theme.hpp"

#include <algorithm>
#include <mutex>

#include "core/files/AppSettings.hpp"
#include "ui/ImGuiCompat.hpp"
#include "ui/look/Palette.hpp"

namespace zd::ui {

namespace {

// Light-theme colours whose brightness the softness lowers.
ImVec4* const kLightDimmed[] = {
    &colTintGreen, &colTintTeal,  &colTintGold,    &colTintCoral,   &colTintViolet, &colTintBlue,
    &colTintSky,   &colTintPink,  &colAccent,      &colAccentBright, &colGreen,     &colRed,
    &colBlue,      &colAccentSecond, &colAccentThird, &colTagSlate,  &colTagBlue,   &colTagGreen,
    &colTagGold,   &colTagCoral,  &colTagViolet,   &colTagCyan,     &colTagGrey,
};

}  // namespace

void applyTheme(bool light, int softnessPercent) {
  const float f = std::clamp(static_cast<float>(softnessPercent) * 0.01f, 0.0f, 1.0f);
  // The light theme blends further towards its grey: softness 50 gives f = 0.5, so k is 0.325 in
  // light and 0.15 in dark.
  const float k = (light ? 0.65f : 0.3f) * f;
  const ImVec4 grey = light ? ImVec4(0.55f, 0.56f, 0.58f, 1.0f) : ImVec4(0.42f, 0.44f, 0.47f, 1.0f);
  for (const PaletteEntry& row : kPalette) {
    ImVec4 c = light ? row.light : row.dark;
    if (row.soften) c = mixColour(c, grey, k);
    *row.live = c;
  }
  // Runs after the loop, which has just reset these colours from the table; done earlier, the
  // result would be overwritten. At softness 50 the dimming factor w is 0.92, at 100 it is 0.84,
  // and at 0 nothing changes.
  if (light) {
    colTextMuted = mixColour(colTextMuted, ImVec4(0.22f, 0.235f, 0.26f, 1.0f), 0.7f * f);
    const float w = 1.0f - 0.16f * f;
    for (ImVec4* c : kLightDimmed) *c = scaleRgb(*c, w);
  }
  themeGlowGain = light ? 2.1f : 1.0f;
  themeTrackAlpha = light ? 0.14f : 0.34f;
  themeIsLight = light;
}

void refreshTheme(LookState& look, bool perFrame) {
  bool light = false;
  int softness = 0;
  {
    std::lock_guard<std::mutex> lock(appSettingsMutex());
    loadAppSettings();
    light = appSettings().lightTheme;
  }
  {
    // Needs the theme read above, because each theme keeps its own softness. The lock ends with
    // this block, so it is not held while the colours are recomputed.
    std::lock_guard<std::mutex> lock(appSettingsMutex());
    softness = light ? appSettings().lightSoftness.load() : appSettings().darkSoftness.load();
  }
  applyTheme(light, softness);
  // Zoom is not compared here, so a zoom change alone does not rewrite the style; that takes a
  // direct call to applyStyle. applyStyle records the theme itself but not the softness, which is
  // why the softness is stored after it.
  if (perFrame && (light != (look.styleTheme != 0) || softness != look.styleSoftness)) {
    applyStyle(look);
    look.styleSoftness = softness;
  }
}

void applyStyle(LookState& look) {
  look.styleTheme = themeIsLight ? 1 : 0;
  const float z = look.zoom;
  ImGuiStyle& s = ImGui::GetStyle();
  s.WindowPadding = ImVec2(12 * z, 10 * z);
  s.WindowRounding = 0;
  s.ChildRounding = 7 * z;
  s.ChildBorderSize = 1;
  s.PopupRounding = 8 * z;
  s.PopupBorderSize = 1;
  s.FramePadding = ImVec2(8 * z, 5 * z);
  s.FrameRounding = 4 * z;
  s.ItemSpacing = ImVec2(8 * z, 6 * z);
  s.ScrollbarSize = 9 * z;
  s.ScrollbarRounding = 5 * z;
  s.GrabRounding = 4 * z;
  // A tolerance in pixels, so unlike the paddings and roundings it is not multiplied by the zoom.
  s.CircleTessellationMaxError = 0.12f;

  ImVec4* c = s.Colors;
  c[ImGuiCol_Text] = colText;
  c[ImGuiCol_TextDisabled] = colTextMuted;
  c[ImGuiCol_WindowBg] = colWindowBg;
  c[ImGuiCol_ChildBg] = colCardBg;
  c[ImGuiCol_PopupBg] = colPopupBg;
  c[ImGuiCol_Border] = mixColour(colLine, colFieldBorder, 0.5f);
  c[ImGuiCol_FrameBg] = colFieldBg;
  c[ImGuiCol_FrameBgHovered] = colFieldBgHover;
  c[ImGuiCol_FrameBgActive] = mixColour(colFieldBgHover, colControlBg, 0.5f);
  c[ImGuiCol_ScrollbarBg] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_ScrollbarGrab] = mixColour(colLine, colText, 0.06f);
  c[ImGuiCol_ScrollbarGrabHovered] = mixColour(colLine, colText, 0.2f);
  c[ImGuiCol_ScrollbarGrabActive] = mixColour(colLine, colAccent, 0.45f);
  c[ImGuiCol_CheckMark] = colAccent;
  c[ImGuiCol_SliderGrab] = mixColour(colAccent, colText, 0.1f);
  c[ImGuiCol_SliderGrabActive] = colAccentBright;
  c[ImGuiCol_Button] = colControlBg;
  c[ImGuiCol_ButtonHovered] = mixColour(colControlBg, colLine, 0.6f);
  c[ImGuiCol_ButtonActive] = mixColour(colControlBg, colAccent, 0.24f);
  c[ImGuiCol_Header] = mixColour(colControlBg, colAccent, 0.2f);
  c[ImGuiCol_HeaderHovered] = mixColour(colControlBg, colText, 0.075f);
  c[ImGuiCol_HeaderActive] = mixColour(colControlBg, colAccent, 0.32f);
  c[ImGuiCol_Separator] = mixColour(colLine, colCardBg, 0.25f);
  c[ImGuiCol_PlotHistogram] = colAccent;
  c[ImGuiCol_TextSelectedBg] = withAlpha(colAccent, 0.26f);
  c[compat::kColNavCursor] = withAlpha(colAccent, 0.7f);
  c[ImGuiCol_ModalWindowDimBg] = ImVec4(0.02f, 0.03f, 0.05f, 0.5f);
}

}  // namespace zd::ui
