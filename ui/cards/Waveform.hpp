#pragma once
// The listen card's waveform panel: the source take on the top lane with the level ride
// drawn over it, the prepared take on the bottom lane, the play head, and a click or drag
// that asks to play from the point under the pointer. One bar per pixel column, each the
// largest envelope value among the overview points the column covers, so the cost follows
// the panel's width and not the take's length.
//
// Threads: main thread, inside a Dear ImGui frame, drawing into the current window.
#include <imgui.h>

#include "ui/look/LookState.hpp"
#include "zuzo/Playback.hpp"
#include "zuzo/StatusCode.hpp"

namespace zd::ui {

// What the panel draws from, all of it read once per frame by the card.
struct WaveView {
  const prep::WaveOverview* overview = nullptr;
  bool shown = false;  // a result with points and a length exists
  bool busy = false;
  prep::StatusCode statusCode = prep::StatusCode::Idle;
  double durationSeconds = 0.0;
  bool playing = false;
  int playSource = 0;  // 0 the prepared take, 1 the source
  double positionSeconds = 0.0;
};

// The panel `width` x 128 units at the cursor, under its invisible button "##prepwave".
// Returns the seconds to play from when the user pressed on it or dragged across it in
// this frame (only while a wave is shown), else a negative value.
double drawWavePanel(LookState& look, const WaveView& view, float width);

// The lanes, ride line and play head of a shown wave in the panel at p, `width` px wide.
void drawWaveContents(const LookState& look, ImDrawList* drawList, const WaveView& view, ImVec2 p, float width);

}  // namespace zd::ui
