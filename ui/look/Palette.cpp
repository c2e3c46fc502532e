#include "ui/look/Palette.hpp"

namespace zd::ui {

// Live colours start at their dark values.
#define ZD_PALETTE_ROW(name, dr, dg, db, lr, lg, lb, soften) ImVec4 name{dr, dg, db, 1.0f};
#include "ui/look/PaletteRows.hpp"
#undef ZD_PALETTE_ROW

const PaletteEntry kPalette[kPaletteSize] = {
#define ZD_PALETTE_ROW(name, dr, dg, db, lr, lg, lb, soften) \
  {&name, ImVec4{dr, dg, db, 1.0f}, ImVec4{lr, lg, lb, 1.0f}, soften, #name},
#include "ui/look/PaletteRows.hpp"
#undef ZD_PALETTE_ROW
};

// The table holds exactly one row per live colour.
constexpr std::size_t kRowCount = 0
#define ZD_PALETTE_ROW(name, dr, dg, db, lr, lg, lb, soften) +1
#include "ui/look/PaletteRows.hpp"
#undef ZD_PALETTE_ROW
    ;
static_assert(kRowCount == kPaletteSize);

bool themeIsLight = false;
float themeGlowGain = 1.0f;
float themeTrackAlpha = 0.34f;

}  // namespace zd::ui
