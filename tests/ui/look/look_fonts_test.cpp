// Fonts: the embedded TrueType data, the pixel sizes per zoom and the atlas they build.
#include <gtest/gtest.h>
#include <imgui_internal.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ui/HeadlessImGui.hpp"
#include "resources/EmbeddedFonts.hpp"
#include "ui/look/Fonts.hpp"

namespace zd::ui {
namespace {

struct EmbeddedFace {
  const char* fullName;  // name table, name ID 4
  const unsigned char* data;
  std::size_t size;
};

const EmbeddedFace kFaces[] = {
    {"Barlow Medium", resources::kBarlowMedium, resources::kBarlowMediumSize},
    {"Barlow SemiBold", resources::kBarlowSemiBold, resources::kBarlowSemiBoldSize},
    {"Anton Regular", resources::kAntonRegular, resources::kAntonRegularSize},
};

// UTF-16BE name record to ASCII (the names are plain ASCII).
std::string nameString(const stbtt_fontinfo& font, int nameId) {
  int length = 0;
  const char* raw = stbtt_GetFontNameString(&font, &length, STBTT_PLATFORM_ID_MICROSOFT, STBTT_MS_EID_UNICODE_BMP,
                                            STBTT_MS_LANG_ENGLISH, nameId);
  std::string out;
  for (int i = 1; raw != nullptr && i < length; i += 2) out += raw[i];
  return out;
}

TEST(FontFiles, EachEmbeddedFontLoadsInStbTruetypeWithLatinGlyphs) {
  for (const EmbeddedFace& face : kFaces) {
    SCOPED_TRACE(face.fullName);
    ASSERT_GT(face.size, 1000u);
    ASSERT_EQ(stbtt_GetNumberOfFonts(face.data), 1);
    stbtt_fontinfo font;
    ASSERT_TRUE(stbtt_InitFont(&font, face.data, stbtt_GetFontOffsetForIndex(face.data, 0)));
    // The right weight went to the right array.
    EXPECT_EQ(nameString(font, 4), face.fullName);
    for (int c = 0x20; c <= 0x7E; ++c) EXPECT_NE(stbtt_FindGlyphIndex(&font, c), 0) << "code point " << c;
    for (int c : {0xE9, 0xFC, 0xDF}) EXPECT_NE(stbtt_FindGlyphIndex(&font, c), 0) << "code point " << c;
    // A glyph has an outline, not just a cmap entry.
    stbtt_vertex* shape = nullptr;
    EXPECT_GT(stbtt_GetCodepointShape(&font, 0xDF, &shape), 0);
    stbtt_FreeShape(&font, shape);
  }
}

TEST(FontSizes, RoundHalvesAwayFromZeroAndNeverFallBelowOnePixel) {
  struct Row {
    float zoom;
    float body, heading, large, title, small;
  };
  const Row rows[] = {
      {1.0f, 15, 25, 18, 27, 13},   // 17.5 and 12.5 round up
      {0.85f, 13, 21, 15, 23, 11},  // 12.75, 21.25, 14.875, 22.95, 10.625
      {1.2f, 18, 30, 21, 32, 15},   // 32.4, 15.0
      {1.4f, 21, 35, 25, 38, 18},   // 24.5 and 17.5 round up, 37.8 to 38
      {0.01f, 1, 1, 1, 1, 1},       // a zoom too small for a pixel still gives 1 px
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.zoom);
    const FontSizes px = fontSizes(r.zoom);
    EXPECT_EQ(px.body, r.body);
    EXPECT_EQ(px.heading, r.heading);
    EXPECT_EQ(px.large, r.large);
    EXPECT_EQ(px.title, r.title);
    EXPECT_EQ(px.small, r.small);
  }
}

TEST(FontAtlas, BuildsSixFontsAtExtraLargeSizesWithTheirConfigurations) {
  test::HeadlessImGui ui(true, 1.4f);
  ImFontAtlas* atlas = ui.io().Fonts;
  ASSERT_TRUE(atlas->IsBuilt());
  ASSERT_EQ(atlas->Fonts.Size, 6);
  const float sizes[6] = {21, 35, 25, 38, 18, 13};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(atlas->Fonts[i]->FontSize, sizes[i]) << "font " << i;
  EXPECT_EQ(ui.look.fontHeading, atlas->Fonts[1]);
  EXPECT_EQ(ui.look.fontLarge, atlas->Fonts[2]);
  EXPECT_EQ(ui.look.fontTitle, atlas->Fonts[3]);
  EXPECT_EQ(ui.look.fontSmall, atlas->Fonts[4]);
  EXPECT_EQ(ui.look.fontZoom, 1.4f);
  EXPECT_EQ(ui.io().FontGlobalScale, 1.0f);

  // The faces that show file names carry a second source, the extended Latin letters.
  struct Config {
    int h, v;
    float multiply;
    int sources;
  };
  const Config expected[5] = {{2, 1, 1.1f, 2}, {2, 2, 1.0f, 1}, {2, 2, 1.0f, 2}, {2, 2, 1.0f, 1}, {2, 1, 1.16f, 2}};
  for (int i = 0; i < 5; ++i) {
    const ImFont* font = atlas->Fonts[i];
    SCOPED_TRACE(i);
    ASSERT_EQ(font->ConfigDataCount, expected[i].sources);
    for (int k = 0; k < font->ConfigDataCount; ++k) {
      const ImFontConfig& c = font->ConfigData[k];
      EXPECT_EQ(c.OversampleH, expected[i].h);
      EXPECT_EQ(c.OversampleV, expected[i].v);
      EXPECT_EQ(c.RasterizerMultiply, expected[i].multiply);
      EXPECT_TRUE(c.PixelSnapH);
      EXPECT_EQ(c.MergeMode, k > 0);
    }
  }
  // Each font comes from its embedded face (Dear ImGui 1.86 keeps its own copy of data it
  // was told it does not own).
  const EmbeddedFace* faceOf[5] = {&kFaces[0], &kFaces[1], &kFaces[0], &kFaces[2], &kFaces[0]};
  for (int i = 0; i < 5; ++i) {
    const ImFontConfig& c = atlas->Fonts[i]->ConfigData[0];
    ASSERT_EQ(static_cast<std::size_t>(c.FontDataSize), faceOf[i]->size) << i;
    EXPECT_EQ(std::memcmp(c.FontData, faceOf[i]->data, faceOf[i]->size), 0) << i;
  }
  // Latin-1 letters were rasterised, not replaced by the fallback glyph.
  for (ImWchar c : {ImWchar(0xE9), ImWchar(0xFC), ImWchar(0xDF)})
    EXPECT_NE(atlas->Fonts[0]->FindGlyphNoFallback(c), nullptr);
}

// Code points of a UTF-8 text.
std::vector<ImWchar> codePoints(const char* text) {
  std::vector<ImWchar> out;
  for (const char* p = text; *p != '\0';) {
    unsigned int c = 0;
    p += ImTextCharFromUtf8(&c, p, nullptr);
    out.push_back(static_cast<ImWchar>(c));
  }
  return out;
}

TEST(FontGlyphs, FileNamesWithDashesQuotesAndExtendedLettersDrawEveryCharacter) {
  test::HeadlessImGui ui(true, 1.0f);
  const char* names[] = {
      "S\xC3\xA4ngerin \xE2\x80\x93 Strophe 1 (roh).wav",                 // en dash
      "\xC5\x81\xC3\xB3" "d\xC5\xBA \xC5\x82" "za \xE2\x80\x9Ewersja\xE2\x80\x9D.wav",  // Polish, low and high quotes
      "\xC5\x91r\xC3\xBCl\xC3\xA9s \xC5\xA1\xC4\x9F\xE2\x80\xA6 \xE2\x80\x99take\xE2\x80\x99 \xE2\x82\xAC.flac",
      "Take \xC8\x99i \xC8\x9B \xE2\x80\x94 2\xE2\x84\xA2.mp3",
  };
  for (ImFont* font : {ui.io().Fonts->Fonts[0], ui.look.fontSmall, ui.look.fontLarge}) {
    for (const char* name : names) {
      SCOPED_TRACE(name);
      for (ImWchar c : codePoints(name)) EXPECT_NE(font->FindGlyphNoFallback(c), nullptr) << "U+" << std::hex << c;
    }
  }
}

TEST(FontGlyphs, ACharacterNoFontHasIsTheReplacementBoxNeverAQuestionMark) {
  test::HeadlessImGui ui(true, 1.0f);
  ImFontAtlas* atlas = ui.io().Fonts;
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const ImFont* font = atlas->Fonts[i];
    const ImFontGlyph* missing = font->FindGlyph(0x4E2D);  // a CJK ideograph
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->Codepoint, 0xFFFDu);
    EXPECT_NE(missing, font->FindGlyphNoFallback('?'));
    ASSERT_TRUE(missing->Visible);
    // The box stands on the baseline, as high as a capital letter (within a pixel or two).
    const ImFontGlyph* capital = font->FindGlyphNoFallback('H');
    ASSERT_NE(capital, nullptr);
    EXPECT_NEAR(missing->Y1, capital->Y1, 1.5f);
    EXPECT_NEAR(missing->Y1 - missing->Y0, capital->Y1 - capital->Y0, 0.2f * font->FontSize);
    // Its outline is in the atlas texture and its middle is empty.
    const int x0 = static_cast<int>(missing->U0 * atlas->TexWidth + 0.5f);
    const int y0 = static_cast<int>(missing->V0 * atlas->TexHeight + 0.5f);
    const int x1 = static_cast<int>(missing->U1 * atlas->TexWidth + 0.5f);
    const int y1 = static_cast<int>(missing->V1 * atlas->TexHeight + 0.5f);
    const unsigned char* pixels = atlas->TexPixelsAlpha8;
    EXPECT_EQ(pixels[y0 * atlas->TexWidth + x0], 0xFF);
    EXPECT_EQ(pixels[(y1 - 1) * atlas->TexWidth + x1 - 1], 0xFF);
    EXPECT_EQ(pixels[((y0 + y1) / 2) * atlas->TexWidth + (x0 + x1) / 2], 0x00);
  }
}

// Where a glyph's ink begins and ends, in pixels from its pen position, read from the
// atlas as drawn (pixel snapping included): the texels of more than a quarter coverage.
struct Ink {
  float left = 0.0f, right = 0.0f;
};

Ink inkOf(const ImFontAtlas* atlas, const ImFontGlyph* g) {
  const int u0 = static_cast<int>(g->U0 * atlas->TexWidth + 0.5f);
  const int u1 = static_cast<int>(g->U1 * atlas->TexWidth + 0.5f);
  const int v0 = static_cast<int>(g->V0 * atlas->TexHeight + 0.5f);
  const int v1 = static_cast<int>(g->V1 * atlas->TexHeight + 0.5f);
  int first = u1, last = u0 - 1;
  for (int v = v0; v < v1; ++v)
    for (int u = u0; u < u1; ++u)
      if (atlas->TexPixelsAlpha8[v * atlas->TexWidth + u] > 64) {
        first = std::min(first, u);
        last = std::max(last, u);
      }
  const float perTexel = (g->X1 - g->X0) / static_cast<float>(u1 - u0);
  return Ink{g->X0 + static_cast<float>(first - u0) * perTexel, g->X0 + static_cast<float>(last + 1 - u0) * perTexel};
}

// A space shows as one, also between a narrow figure and a bracket (the " (TESK Vora)" the
// program puts after a take's name): never less empty room than Barlow itself leaves in
// "1 (", 277 of its 1000 units to the em, in the small font and the body font at every
// size, whatever pixel snapping takes. The small font's space keeps its designed width.
TEST(FontGlyphs, ASpaceShowsBeforeABracketAtEverySize) {
  for (float zoom : {0.85f, 1.0f, 1.2f, 1.4f}) {
    SCOPED_TRACE(zoom);
    test::HeadlessImGui ui(true, zoom);
    const ImFontAtlas* atlas = ui.io().Fonts;
    for (const ImFont* font : {static_cast<const ImFont*>(ui.look.fontSmall), static_cast<const ImFont*>(atlas->Fonts[0])}) {
      SCOPED_TRACE(font->FontSize);
      const float em = font->FontSize * 1000.0f / 1200.0f;
      for (const char* pair : {"1(", "l(", "1[", "i("}) {
        SCOPED_TRACE(pair);
        const ImFontGlyph* before = font->FindGlyphNoFallback(static_cast<ImWchar>(pair[0]));
        const ImFontGlyph* after = font->FindGlyphNoFallback(static_cast<ImWchar>(pair[1]));
        ASSERT_NE(before, nullptr);
        ASSERT_NE(after, nullptr);
        const float gap = before->AdvanceX - inkOf(atlas, before).right + font->GetCharAdvance(' ') +
                          inkOf(atlas, after).left;
        EXPECT_GE(gap, 0.277f * em);
        EXPECT_EQ(after->AdvanceX, font->GetCharAdvance(static_cast<ImWchar>(pair[1])));
      }
    }
    const ImFont* small = ui.look.fontSmall;
    EXPECT_GE(small->GetCharAdvance(' '), small->FontSize / 6.0f);
    EXPECT_EQ(small->FindGlyphNoFallback(' ')->AdvanceX, small->GetCharAdvance(' '));
  }
}

TEST(FontAtlas, RebuildingForAnotherZoomReplacesTheFonts) {
  test::HeadlessImGui ui(true, 1.0f);
  ui.look.zoom = 0.01f;  // sizes clamp to 1 px instead of tripping the atlas
  buildFonts(ui.look);
  ImFontAtlas* atlas = ui.io().Fonts;
  ASSERT_EQ(atlas->Fonts.Size, 6);
  ASSERT_TRUE(atlas->Build());
  EXPECT_EQ(atlas->Fonts[0]->FontSize, 1.0f);
  EXPECT_EQ(ui.look.fontSmall, atlas->Fonts[4]);
  ui.beginFrame();
  EXPECT_EQ(ImGui::GetFont(), atlas->Fonts[0]);  // the body font is the default font
  ui.endFrame();
}

}  // namespace
}  // namespace zd::ui
