#pragma once
// The page tests' fixture (the real plug-in and window object on a window-less host) and
// a layout probe switched on for two item names for the life of the object.
#include <imgui.h>

#include "tests/ui/UiFixture.hpp"
#include "ui/LayoutProbe.hpp"

namespace zd::test {

class PageUi : public UiFixture {};

class PageProbe {
 public:
  explicit PageProbe(const char* first, const char* second = "") {
    ui::LayoutProbeState& p = ui::layoutProbeState();
    p = ui::LayoutProbeState();
    p.enabled = true;
    p.names[0] = first;
    p.names[1] = second;
  }
  ~PageProbe() { ui::layoutProbeState() = ui::LayoutProbeState(); }
  PageProbe(const PageProbe&) = delete;
  PageProbe& operator=(const PageProbe&) = delete;

  bool seen(int i) const { return ui::layoutProbeState().frame[i] >= 0; }
  // Seen in the frame just drawn.
  bool seenLastFrame(int i) const { return ui::layoutProbeState().frame[i] == ImGui::GetFrameCount(); }
  ImVec2 min(int i) const { return ui::layoutProbeState().min[i]; }
  ImVec2 max(int i) const { return ui::layoutProbeState().max[i]; }
  ImVec2 centre(int i) const { return ImVec2((min(i).x + max(i).x) / 2, (min(i).y + max(i).y) / 2); }
};

}  // namespace zd::test
