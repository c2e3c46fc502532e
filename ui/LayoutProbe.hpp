#pragma once
// A layout probe for development: while switched on, it records once per frame the
// rectangle of the items whose names match one of two probe names. The program never
// switches it on or sets a name, so in normal runs every call returns at once.
//
// Threads: main thread, inside a Dear ImGui frame.
#include <imgui.h>

#include <string>

namespace zd::ui {

struct LayoutProbeState {
  bool enabled = false;
  std::string names[2];
  ImVec2 min[2];
  ImVec2 max[2];
  int frame[2] = {-1, -1};  // ImGui frame count of the last record; -1 none
};

inline LayoutProbeState& layoutProbeState() {
  static LayoutProbeState state;
  return state;
}

inline void layoutProbe(const char* name, ImVec2 min, ImVec2 max) {
  LayoutProbeState& probe = layoutProbeState();
  if (!probe.enabled || name == nullptr) return;
  const int frame = ImGui::GetFrameCount();
  for (int i = 0; i < 2; ++i) {
    if (probe.frame[i] == frame || probe.names[i].empty() || probe.names[i] != name) continue;
    probe.min[i] = min;
    probe.max[i] = max;
    probe.frame[i] = frame;
  }
}

}  // namespace zd::ui
