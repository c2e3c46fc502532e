#pragma once
// Window sizes: the four size steps M, S, L and XL, the window size in pixels that follows
// from a zoom, the steps that fit the screen, and the size button laid over the header badge.
//
// Threads: main thread only.
#include <cstdint>

#include "ui/look/LookState.hpp"

namespace zd::ui {

// The editor value the plug-in keeps the size index in.
inline constexpr int kSizeEditorValue = 11;

inline constexpr const char* kSizeLetters[4] = {"M", "S", "L", "XL"};
inline constexpr float kSizeScales[4] = {1.0f, 0.85f, 1.2f, 1.4f};
inline constexpr int kSizeCycle[4] = {2, 0, 3, 1};  // left clicks walk S, M, L, XL, S

// The page in layout units: 960 x 724, 1920 wide in the wide layout, 420 high in the short one.
inline constexpr float kPageWidth = 960.0f;
inline constexpr float kWidePageWidth = 1920.0f;
inline constexpr float kPageHeight = 724.0f;
inline constexpr float kShortPageHeight = 420.0f;

struct WindowPixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Size index kept as a float by the plug-in: rounded to nearest; anything outside 0..3
// (a damaged or foreign state) reads as 0, M.
int sizeIndexFromValue(float stored);

// round(page width z) x round(page height z), halves away from zero.
WindowPixels pageWindowPixels(float zoom, bool wideLayout, bool shortLayout);

// Whether the window of size `index` fits `room` (0 x 0: unknown, every size fits).
bool sizeFits(int index, float windowScale, bool shortLayout, WindowPixels room);
// The size to open or stay at for `wanted`: it when its window fits the room, else the
// largest smaller size that fits, else S, the smallest.
int fittingSize(int wanted, float windowScale, bool shortLayout, WindowPixels room);
// A left click's size from `current`: the next in kSizeCycle whose window fits the room,
// the sizes that do not fit skipped; S when none fits.
int nextFittingSize(int current, float windowScale, bool shortLayout, WindowPixels room);

// The window's state that choosing a size changes.
struct WindowSizeChoice {
  float windowScale = 1.0f;
  bool wideLayout = false;
  bool shortLayout = false;
  bool rebuildPending = false;
};

// Applies window size `index` as the plug-in stored it and gave it back (0 without a
// plug-in; anything outside 0..3 reads as M): zoom = windowScale x the size's scale when
// that moves it by more than 0.001 (raising rebuildPending), and the wide layout is left.
// Returns the window size, which is also the minimum the window is constrained to.
WindowPixels chooseWindowSize(int index, WindowSizeChoice& window, float& zoom);

// The invisible size button over min..max (screen pixels). While hovered it shows its
// tooltip (with tooltipsOn and the hover held for a tooltip) and asks for the hand cursor.
// Returns the size index to apply on this frame's click (kSizeCycle[currentIndex] for a
// left click, 0 for a right click) or -1; the caller then skips sizes that do not fit.
int drawSizeButton(LookState& look, const char* id, ImVec2 min, ImVec2 max, int currentIndex);

}  // namespace zd::ui
