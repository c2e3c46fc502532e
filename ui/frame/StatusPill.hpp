#pragma once
// The header's status pill: which word and colour show the Vora state, and how the pill
// pulses. The UI object draws it (ZandrelUI::drawStatusPill).
//
// Threads: main thread.
#include <imgui.h>

#include "zuzo/StatusCode.hpp"

namespace zd::ui {

struct PillLook {
  const char* word = nullptr;
  const ImVec4* colour = nullptr;  // one of the live palette colours
  bool pulsing = false;            // a job or a save runs: the dot breathes and the logo turns
  bool active = false;             // there is a take (any state but idle): glow and full dot
};

// The pill for a status code, the busy and saving flags and the
// live playback values. A save shows over every other state.
PillLook statusPillLook(prep::StatusCode code, bool busy, bool saving, bool playing, int playSource);

// Alpha factor of the pill's dot: 1, or between 0.45 and 1 at 5 rad/s while pulsing;
// t in seconds.
float pillPulse(bool pulsing, double t);

}  // namespace zd::ui
