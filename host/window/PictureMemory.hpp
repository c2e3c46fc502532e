#pragma once
// Remembers the picture last drawn into the window, as Dear ImGui's draw data, so that a
// frame that would draw the same picture again is not drawn: no rasterising and no buffer
// swap, which under a software renderer is nearly all of a frame's cost. Main thread.
#include <vector>

struct ImDrawData;

namespace DISTRHO {

class PictureMemory {
 public:
  // True when the frame's picture differs from the remembered one, which it then replaces;
  // every vertex, index, clip rectangle, texture and callback counts, and so do the sizes.
  bool changed(const ImDrawData& data, int framebufferWidth, int framebufferHeight);
  // The next frame counts as changed whatever it holds (the window was uncovered or resized).
  void forget() { remembered_.clear(); }

 private:
  std::vector<unsigned char> remembered_;
};

}  // namespace DISTRHO
