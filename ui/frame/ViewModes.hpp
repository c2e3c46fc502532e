#pragma once
// View modes (the normal, wide and short layouts) and the host-size watchdog: hosts that
// resize plug-in windows behind the UI's back are watched from the idle callback, which
// first falls back from the wide layout to the normal one and then restores the last size
// seen to fit.
//
// Threads: main thread only.
#include <cstdint>

namespace zd::ui {

// The editor value the plug-in keeps the view mode 0..4 in.
inline constexpr int kViewModeEditorValue = 0;
// Idle calls at a wrong size before the watchdog acts.
inline constexpr int kHostSizePatience = 45;
// How far, in pixels, the window may be off its expected size and still fit.
inline constexpr int kHostSizeSlack = 3;

struct HostSizeWatch {
  int32_t ticks = 0;  // idle calls since the size last fitted
  int32_t phase = 0;  // 0 watching, 1 the normal layout was tried, 2 finished
  bool restoring = false;  // the watchdog itself is changing the size
  int32_t rememberedViewMode = -1;  // -1 until a fitting size was seen
  int32_t rememberedSizeIndex = 0;
  float rememberedZoom = 1.0f;
  bool rememberedWide = false;
  bool rememberedShort = false;
};

// What a view mode asks of the window. Its minimum size is the page at that zoom.
struct ViewLayout {
  bool wide = false;
  bool shortPage = false;
  float zoom = 1.0f;
};

// The layout of view mode `mode` (above 4 reads as 0) for the size-scaled zoom `sizedZoom`
// (window scale x size scale), the zoom in force `zoom` and the usable width in pixels of
// the screen under the mouse (0 or less: unknown). The wide modes fit the zoom to the
// screen but never raise it; mode 0 falls back to the normal page when the fit would go
// below three quarters.
ViewLayout viewModeLayout(int mode, float sizedZoom, float zoom, int screenWidth);

}  // namespace zd::ui
