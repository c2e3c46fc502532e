#pragma once
// A Dear ImGui context without a window or renderer, for drawing tests: frames are run by
// hand with a chosen frame time and mouse, and the draw lists inspected afterwards.
#include <imgui.h>

#include <vector>

#include "ui/look/LookState.hpp"

namespace zd::test {

class HeadlessImGui {
 public:
  // Default: Dear ImGui's built-in font (ProggyClean 13 px, 7 px per character), which
  // makes text widths easy to reason about. With programFonts, the program's five fonts
  // at `zoom` are built into the atlas instead.
  explicit HeadlessImGui(bool programFonts = false, float zoom = 1.0f);
  ~HeadlessImGui();
  HeadlessImGui(const HeadlessImGui&) = delete;
  HeadlessImGui& operator=(const HeadlessImGui&) = delete;

  // Starts a frame of `dt` seconds and opens a full-size window "look" at (0, 0).
  void beginFrame(float dt = 1.0f / 60.0f);
  // Closes the window and finishes the frame.
  void endFrame();

  void setMouse(ImVec2 pos, bool leftDown = false, bool rightDown = false);

  ImGuiIO& io() { return ImGui::GetIO(); }
  ui::LookState look;

 private:
  ImGuiContext* context_ = nullptr;
};

// Vertices of a draw list from index `from` on.
std::vector<ImDrawVert> verticesFrom(const ImDrawList* list, int from);

inline unsigned alphaOf(ImU32 c) { return (c >> IM_COL32_A_SHIFT) & 0xFF; }

}  // namespace zd::test
