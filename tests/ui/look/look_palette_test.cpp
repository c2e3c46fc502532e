// Palette, theme and style: the live colours for a theme and softness, the settings they
// come from and the Dear ImGui style written from them.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include "ui/HeadlessImGui.hpp"
#include "core/files/AppSettings.hpp"
#include "ui/ImGuiCompat.hpp"
#include "ui/look/Palette.hpp"
#include "ui/look/Theme.hpp"

namespace zd::ui {
namespace {

// The figures below are quoted to four decimals.
void expectColour(const ImVec4& c, float r, float g, float b) {
  EXPECT_NEAR(c.x, r, 1e-4f);
  EXPECT_NEAR(c.y, g, 1e-4f);
  EXPECT_NEAR(c.z, b, 1e-4f);
  EXPECT_EQ(c.w, 1.0f);
}

bool sameBits(const ImVec4& a, const ImVec4& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class PaletteTheme : public ::testing::Test {
 protected:
  void TearDown() override { applyTheme(false, 0); }
};

TEST_F(PaletteTheme, DarkThemeAtSoftnessZeroIsTheTable) {
  applyTheme(true, 60);
  applyTheme(false, 0);
  for (const PaletteEntry& row : kPalette) EXPECT_TRUE(sameBits(*row.live, row.dark)) << row.name;
  EXPECT_FALSE(themeIsLight);
  EXPECT_EQ(themeGlowGain, 1.0f);
  EXPECT_EQ(themeTrackAlpha, 0.34f);
  // The accents start from the gold tint.
  EXPECT_TRUE(sameBits(colAccent, colTintGold));
  EXPECT_TRUE(sameBits(colAccentThird, colTintGold));
}

TEST_F(PaletteTheme, SoftnessBlendsOnlyTheSoftenedRows) {
  applyTheme(false, 100);
  expectColour(colWindowBg, 0.1589f, 0.1635f, 0.1711f);
  for (const PaletteEntry& row : kPalette) {
    if (row.soften) continue;
    EXPECT_TRUE(sameBits(*row.live, row.dark)) << row.name;
  }

  applyTheme(true, 60);
  expectColour(colCardBg, 0.7983f, 0.8046f, 0.8173f);
  expectColour(colTextMuted, 0.3064f, 0.3237f, 0.3528f);
  expectColour(colAccent, 0.6952f, 0.4999f, 0.1844f);  // w = 0.904
  EXPECT_TRUE(themeIsLight);
  EXPECT_EQ(themeGlowGain, 2.1f);
  EXPECT_EQ(themeTrackAlpha, 0.14f);

  // Out-of-range softness is clamped: 250 acts as 100, -5 as 0.
  applyTheme(false, 250);
  expectColour(colWindowBg, 0.1589f, 0.1635f, 0.1711f);
  applyTheme(false, -5);
  EXPECT_TRUE(sameBits(colWindowBg, kPalette[0].dark));
}

TEST_F(PaletteTheme, SwitchingThemesRestoresTheEarlierColoursExactly) {
  applyTheme(true, 60);
  ImVec4 light[kPaletteSize];
  for (std::size_t i = 0; i < kPaletteSize; ++i) light[i] = *kPalette[i].live;
  applyTheme(false, 35);
  ImVec4 dark[kPaletteSize];
  for (std::size_t i = 0; i < kPaletteSize; ++i) dark[i] = *kPalette[i].live;
  for (int round = 0; round < 3; ++round) {
    applyTheme(true, 60);
    for (std::size_t i = 0; i < kPaletteSize; ++i) EXPECT_TRUE(sameBits(*kPalette[i].live, light[i])) << kPalette[i].name;
    applyTheme(false, 35);
    for (std::size_t i = 0; i < kPaletteSize; ++i) EXPECT_TRUE(sameBits(*kPalette[i].live, dark[i])) << kPalette[i].name;
  }
}

TEST_F(PaletteTheme, StyleIsRewrittenOnlyWhenThemeOrSoftnessChange) {
  test::HeadlessImGui ui;
  ui.look.zoom = 1.4f;
  auto setTheme = [](bool light, int softness) {
    std::lock_guard<std::mutex> lock(appSettingsMutex());
    loadAppSettings();
    appSettings().lightTheme = light;
    (light ? appSettings().lightSoftness : appSettings().darkSoftness).store(softness);
  };
  ImGuiStyle& style = ImGui::GetStyle();
  const ImVec4 plotLines = style.Colors[ImGuiCol_PlotLines];

  setTheme(false, 0);
  refreshTheme(ui.look, false);  // the constructor's call: colours only
  EXPECT_EQ(ui.look.styleSoftness, -1);
  EXPECT_FALSE(sameBits(style.Colors[ImGuiCol_WindowBg], colWindowBg));

  // The first per-frame call writes the style although the theme matches (softness -1).
  refreshTheme(ui.look, true);
  EXPECT_EQ(ui.look.styleSoftness, 0);
  EXPECT_TRUE(sameBits(style.Colors[ImGuiCol_WindowBg], colWindowBg));
  EXPECT_FLOAT_EQ(style.FramePadding.x, 8 * 1.4f);
  EXPECT_FLOAT_EQ(style.ItemSpacing.y, 6 * 1.4f);
  EXPECT_EQ(style.CircleTessellationMaxError, 0.12f);
  EXPECT_TRUE(sameBits(style.Colors[compat::kColNavCursor], withAlpha(colAccent, 0.7f)));
  EXPECT_TRUE(sameBits(style.Colors[ImGuiCol_PlotLines], plotLines));  // slots it does not name stay

  // Unchanged settings: the style is left alone.
  style.Colors[ImGuiCol_WindowBg] = ImVec4(1, 0, 1, 1);
  refreshTheme(ui.look, true);
  EXPECT_EQ(style.Colors[ImGuiCol_WindowBg].y, 0.0f);

  // Another softness or theme rewrites it.
  setTheme(false, 40);
  refreshTheme(ui.look, true);
  EXPECT_TRUE(sameBits(style.Colors[ImGuiCol_WindowBg], colWindowBg));
  EXPECT_EQ(ui.look.styleSoftness, 40);
  setTheme(true, 60);
  refreshTheme(ui.look, true);
  EXPECT_EQ(ui.look.styleTheme, 1);
  EXPECT_EQ(ui.look.styleSoftness, 60);
  expectColour(style.Colors[ImGuiCol_ChildBg], 0.7983f, 0.8046f, 0.8173f);
  setTheme(false, 0);
}

}  // namespace
}  // namespace zd::ui
