#include "ui/look/Fonts.hpp"

#include <algorithm>
#include <cmath>

#include "resources/EmbeddedFonts.hpp"

namespace zd::ui {

namespace {

// What file names and the program's lines need, where a face has it: Latin-1, Latin
// Extended-A, Romanian's comma-below letters, General Punctuation (dashes, curly quotes, the
// ellipsis), the currency signs, letter-like symbols and the minus sign. The atlas adds only
// the characters a face carries; the rest are drawn as the replacement box.
const ImWchar kTextRanges[] = {0x0020, 0x00FF, 0x0100, 0x017F, 0x0218, 0x021B, 0x2000, 0x206F,
                               0x20A0, 0x20CF, 0x2100, 0x214F, 0x2212, 0x2215, 0};

// Barlow's space is 200 of the 1200 units its line height spans. Pixel snapping rounds it,
// which at the small font's 13 px takes a sixth of it away and lets the brackets of a name
// touch its words; the small font rounds it up instead.
constexpr float kBarlowSpaceShare = 200.0f / 1200.0f;

// Barlow's opening brackets reach a little to the left of their pen, and pixel snapping
// takes up to half a pixel more from the glyph before them: at 11 to 21 px "Take 1 (TESK
// Vora).wav" reads as "Take 1(TESK Vora).wav". They get a pixel of room on their left.
constexpr ImWchar kOpeningBrackets[] = {'(', '[', '{'};
constexpr float kBracketRoom = 1.0f;

// Rounds halves away from zero in single precision, as the zoomed sizes are meant: 17.5 at
// zoom 1.4 is 24.5 in float and becomes 25. A zoom too small for a whole pixel still gets 1.
float pixelSize(float units, float zoom) { return std::fmax(1.0f, std::round(units * zoom)); }

ImFont* addFont(ImFontAtlas* atlas, const unsigned char* data, std::size_t size, float pixels,
                const ImFontConfig& config, const ImWchar* ranges) {
  // The embedded arrays live for the whole run and are never written through this pointer.
  // With FontDataOwnedByAtlas off the atlas never frees them (Dear ImGui 1.86 takes a copy
  // of data it does not own; later releases read it in place).
  return atlas->AddFontFromMemoryTTF(const_cast<unsigned char*>(data), static_cast<int>(size), pixels,
                                     &config, ranges);
}

// A Barlow Medium face with its extended letters merged in.
ImFont* addBarlowMedium(ImFontAtlas* atlas, float pixels, const ImFontConfig& config) {
  using namespace resources;
  ImFont* font = addFont(atlas, kBarlowMedium, kBarlowMediumSize, pixels, config, kTextRanges);
  ImFontConfig merged = config;
  merged.MergeMode = true;
  addFont(atlas, kBarlowMediumExt, kBarlowMediumExtSize, pixels, merged, kTextRanges);
  return font;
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

// The replacement box, U+FFFD, which Dear ImGui draws for every character a font lacks
// (it prefers U+FFFD to "?" when the font has it). None of the faces carries one, so each
// font gets an outlined box of cap height as a glyph of its own, drawn into the atlas once
// it is built.
struct ReplacementBox {
  ImFont* font = nullptr;
  int rect = -1;
  int height = 0;
};

ImFontGlyph* glyphOf(ImFont* font, ImWchar c) {
  for (ImFontGlyph& glyph : font->Glyphs)
    if (glyph.Codepoint == c) return &glyph;
  return nullptr;
}

ReplacementBox addReplacementBox(ImFontAtlas* atlas, ImFont* font, float pixels) {
  const int width = std::max(3, static_cast<int>(std::lround(0.45f * pixels)));
  const int height = std::max(3, static_cast<int>(std::lround(0.68f * pixels)));
  const float gap = std::fmax(1.0f, std::round(0.08f * pixels));
  ReplacementBox box;
  box.font = font;
  box.height = height;
  box.rect = atlas->AddCustomRectFontGlyph(font, IM_UNICODE_CODEPOINT_INVALID, width, height,
                                           static_cast<float>(width) + 2.0f * gap, ImVec2(gap, 0.0f));
  return box;
}

void drawReplacementBox(ImFontAtlas* atlas, const ReplacementBox& box) {
  const ImFontAtlasCustomRect* rect = atlas->GetCustomRectByIndex(box.rect);
  ImFontGlyph* glyph = glyphOf(box.font, IM_UNICODE_CODEPOINT_INVALID);
  if (rect == nullptr || glyph == nullptr || atlas->TexPixelsAlpha8 == nullptr) return;
  const int line = std::max(1, static_cast<int>(std::lround(box.font->FontSize / 14.0f)));
  for (int y = 0; y < rect->Height; ++y) {
    unsigned char* row = atlas->TexPixelsAlpha8 + (rect->Y + y) * atlas->TexWidth + rect->X;
    for (int x = 0; x < rect->Width; ++x) {
      const bool edge = x < line || y < line || x >= rect->Width - line || y >= rect->Height - line;
      row[x] = edge ? 0xFF : 0x00;
    }
  }
  // Custom glyphs hang from the top of the line; the box stands on the baseline.
  glyph->Y1 = std::round(box.font->Ascent);
  glyph->Y0 = glyph->Y1 - static_cast<float>(box.height);
}

void roundSpacesUp(ImFont* font, float designShare) {
  const float width = std::ceil(font->FontSize * designShare);
  for (ImWchar c : {ImWchar(' '), ImWchar(0xA0)}) {
    ImFontGlyph* glyph = glyphOf(font, c);
    if (glyph == nullptr || glyph->AdvanceX >= width) continue;
    glyph->AdvanceX = width;
    if (c < font->IndexAdvanceX.Size) font->IndexAdvanceX[c] = width;
  }
}

void roomBeforeBrackets(ImFont* font) {
  for (ImWchar c : kOpeningBrackets) {
    ImFontGlyph* glyph = glyphOf(font, c);
    if (glyph == nullptr || glyph->X0 >= 0.0f) continue;
    glyph->X0 += kBracketRoom;
    glyph->X1 += kBracketRoom;
    glyph->AdvanceX += kBracketRoom;
    if (c < font->IndexAdvanceX.Size) font->IndexAdvanceX[c] = glyph->AdvanceX;
  }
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
  ImFont* fontBody = addBarlowMedium(atlas, px.body, body);
  // The large font shares the heading font's configuration. The heading and title faces
  // only ever show the program's own words.
  const ImFontConfig heading = fontConfig(2, 1.0f);
  look.fontHeading = addFont(atlas, kBarlowSemiBold, kBarlowSemiBoldSize, px.heading, heading,
                             atlas->GetGlyphRangesDefault());
  look.fontLarge = addBarlowMedium(atlas, px.large, heading);
  const ImFontConfig title = fontConfig(2, 1.0f);
  look.fontTitle = addFont(atlas, kAntonRegular, kAntonRegularSize, px.title, title, atlas->GetGlyphRangesDefault());
  const ImFontConfig small = fontConfig(1, 1.16f);
  look.fontSmall = addBarlowMedium(atlas, px.small, small);
  atlas->AddFontDefault();

  const ReplacementBox boxes[] = {
      addReplacementBox(atlas, fontBody, px.body),         addReplacementBox(atlas, look.fontHeading, px.heading),
      addReplacementBox(atlas, look.fontLarge, px.large),  addReplacementBox(atlas, look.fontTitle, px.title),
      addReplacementBox(atlas, look.fontSmall, px.small),
  };
  // Built here rather than by the renderer, so that the boxes and the spaces are in place
  // before the texture is first uploaded.
  if (atlas->Build()) {
    for (const ReplacementBox& box : boxes) drawReplacementBox(atlas, box);
    roundSpacesUp(look.fontSmall, kBarlowSpaceShare);
    for (ImFont* font : {fontBody, look.fontLarge, look.fontSmall}) roomBeforeBrackets(font);
  }

  io.FontGlobalScale = 1.0f;
  look.fontZoom = look.zoom;
}

}  // namespace zd::ui
