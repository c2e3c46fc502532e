// The plain look: which theme the settings file asks for and Dear ImGui's own style for it,
// the fonts for the current zoom (Dear ImGui's built-in face at each role's size), and the
// logo (none yet: the header draws without it). Fonts are built before any frame and again,
// between frames, after a zoom change; never inside a frame, where the atlas is locked.
#include <cmath>
#include <mutex>

#include "core/AppSettings.hpp"
#include "ui/BasicLook.hpp"
#include "ui/ZandrelUI.hpp"

namespace zd::ui {

LiveAccents& liveAccents() {
  static LiveAccents accents;
  return accents;
}

}  // namespace zd::ui

namespace DISTRHO {
namespace {

ImFont* addFace(float pixels) {
  ImFontConfig config;
  config.SizePixels = std::round(pixels) < 8.0f ? 8.0f : std::round(pixels);
  config.PixelSnapH = true;
  return ImGui::GetIO().Fonts->AddFontDefault(&config);
}

}  // namespace

void ZandrelUI::refreshTheme(bool perFrame) {
  uint8_t theme = styleTheme;
  int32_t softness = styleSoftness;
  if (!perFrame) {
    std::lock_guard<std::mutex> lock(zd::appSettingsMutex());
    zd::loadAppSettings();
    const zd::AppSettings& settings = zd::appSettings();
    theme = settings.lightTheme ? 1 : 0;
    softness = settings.lightTheme ? settings.lightSoftness.load() : settings.darkSoftness.load();
  } else {
    // The softness values are atomics, read without the settings lock every frame.
    const zd::AppSettings& settings = zd::appSettings();
    softness = styleTheme != 0 ? settings.lightSoftness.load() : settings.darkSoftness.load();
  }
  if (theme == styleTheme && softness == styleSoftness) return;
  styleTheme = theme;
  styleSoftness = softness;
  applyStyle();
}

void ZandrelUI::applyStyle() {
  if (styleTheme != 0)
    ImGui::StyleColorsLight();
  else
    ImGui::StyleColorsDark();
}

void ZandrelUI::buildFonts() {
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  atlas->Clear();
  const float z = zoom;
  ImFont* body = addFace(13.0f * z);
  fontHeading = addFace(25.0f * z);
  fontTitle = addFace(27.0f * z);
  fontLarge = addFace(17.5f * z);
  fontSmall = addFace(12.5f * z);
  ImGui::GetIO().FontDefault = body;
  fontZoom = z;
}

void ZandrelUI::loadLogo() {
  if (logoState.loaded || logoState.failed) return;
  logoState.failed = true;
}

}  // namespace DISTRHO
