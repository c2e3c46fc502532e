#include "ui/look/Fonts.hpp"

#include <cmath>

#include "resources/EmbeddedFonts.hpp"

namespace zd::ui {

namespace {

// Rounds halves away from zero in single precision, as the zoomed sizes are meant: 17.5 at
// zoom 1.4 is 24.5 in float and becomes 25. A zoom too small for a whole pixel still gets 1.
float pixelSize(float units, float zoom) { return std::fmax(1.0f, std::round(units * zoom)); }

ImFont* addFont(ImFontAtlas* atlas, const unsigned char* data, std::size_t size, float pixels,
                const ImFontConfig& config) {
  // The embedded arrays live for the whole run and are never written through this pointer.
  // With FontDataOwnedByAtlas off the atlas never frees them (Dear ImGui 1.86 takes a copy
  // of data it does not own; later releases read it in place).
  return atlas->AddFontFromMemoryTTF(const_cast<unsigned char*>(data), static_cast<int>(size), pixels,
                                     &config, atlas->GetGlyphRangesDefault());
}

ImFontConfig fontConfig(int oversampleV, float rasterizerMultiply) {
  ImFontConfig config;
  config.FontDataOwnedByAtlas = false;
  config.OversampleH = 2;
  config.OversampleV = oversampleV;
  config.PixelSnapH = true;
  config.RasterizerMultiply = rasterizerMultiply;
  return config;
}

}  // namespace

FontSizes fontSizes(float zoom) {
  FontSizes px;
  px.body = pixelSize(15.0f, zoom);
  px.heading = pixelSize(25.0f, zoom);
  px.large = pixelSize(17.5f, zoom);
  px.title = pixelSize(27.0f, zoom);
  px.small = pixelSize(12.5f, zoom);
  return px;
}

void buildFonts(LookState& look) {
  using namespace resources;
  ImGuiIO& io = ImGui::GetIO();
  ImFontAtlas* atlas = io.Fonts;
  atlas->Clear();
  const FontSizes px = fontSizes(look.zoom);

  const ImFontConfig body = fontConfig(1, 1.1f);
  addFont(atlas, kBarlowMedium, kBarlowMediumSize, px.body, body);
  // The large font shares the heading font's configuration.
  const ImFontConfig heading = fontConfig(2, 1.0f);
  look.fontHeading = addFont(atlas, kBarlowSemiBold, kBarlowSemiBoldSize, px.heading, heading);
  look.fontLarge = addFont(atlas, kBarlowMedium, kBarlowMediumSize, px.large, heading);
  const ImFontConfig title = fontConfig(2, 1.0f);
  look.fontTitle = addFont(atlas, kAntonRegular, kAntonRegularSize, px.title, title);
  const ImFontConfig small = fontConfig(1, 1.16f);
  look.fontSmall = addFont(atlas, kBarlowMedium, kBarlowMediumSize, px.small, small);
  atlas->AddFontDefault();

  io.FontGlobalScale = 1.0f;
  look.fontZoom = look.zoom;
}

}  // namespace zd::ui
