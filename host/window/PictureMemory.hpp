#pragma once
// Remembers the picture last drawn into the window, as Dear ImGui's draw data, so that a
// frame that would draw the same picture again is not drawn: no rasterising and no buffer
// swap, which under a software renderer is nearly all of a frame's cost. A picture that
// differs from the last one only in some vertices (a play head that moved, a clock that
// ticked) also says where: the rectangle that holds every triangle touching those vertices,
// before and after, so that only that part needs drawing again. Main thread.
#include <imgui.h>

#include <vector>

namespace DISTRHO {

// What changed since the previous picture, in Dear ImGui's display coordinates.
struct PictureDamage {
  bool whole = true;
  ImVec2 min{0.0f, 0.0f};
  ImVec2 max{0.0f, 0.0f};
};

class PictureMemory {
 public:
  // True when the frame's picture differs from the remembered one, which it then replaces;
  // every vertex, index, clip rectangle, texture and callback counts, and so do the sizes.
  bool changed(const ImDrawData& data, int framebufferWidth, int framebufferHeight);
  // Where the picture `changed` last called new differs from the one before: the whole
  // window unless the two have the same lists, indices and commands and differ in vertices.
  const PictureDamage& damage() const { return damage_; }
  // The next frame counts as changed whatever it holds (the window was uncovered or resized).
  void forget() { remembered_ = false; }

 private:
  struct Command {
    ImVec4 clipRect;
    ImTextureID texture;
    unsigned int vtxOffset, idxOffset, elemCount;
    ImDrawCallback callback;
    void* callbackData;
  };
  struct List {
    std::vector<ImDrawVert> vertices;
    std::vector<ImDrawIdx> indices;
    std::vector<Command> commands;
  };
  struct Frame {
    int width = 0, height = 0;
    ImVec2 displayPos, displaySize, framebufferScale;
  };

  // False when the structure differs (the whole picture changed).
  bool sameStructure(const ImDrawData& data, const Frame& frame) const;
  // Grows damage_ by the triangles of list n touching a changed vertex; false when none did.
  bool addChangedTriangles(const ImDrawList& list, const List& old);
  void remember(const ImDrawData& data, const Frame& frame);

  Frame frame_;
  bool remembered_ = false;
  std::vector<List> lists_;
  std::vector<unsigned char> vertexChanged_;
  PictureDamage damage_;
};

}  // namespace DISTRHO
