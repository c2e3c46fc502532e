/*
 * Compares a frame's draw data with a copy of the previous one and bounds the part that differs.
 * changed first has sameStructure compare the sizes, indices and commands; a mismatch there
 * damages the whole window. Otherwise addChangedTriangles widens the single rectangle damage_,
 * list after list. remember then makes the frame the reference for the next, so a frame reported
 * as changed has to be drawn, or the memory runs ahead of the screen.
 */
#include "host/window/PictureMemory.hpp"

#include <algorithm>
#include <cstring>

namespace DISTRHO {
namespace {

// An empty vector may give a null pointer, which memcmp must not get even for a size of zero.
bool sameBytes(const void* a, const void* b, size_t size) { return size == 0 || std::memcmp(a, b, size) == 0; }

// Compares bytes, so T must have no padding. 0.0 and -0.0 count as different, which costs at most
// a needless redraw.
template <typename T>
bool sameValue(const T& a, const T& b) {
  return sameBytes(&a, &b, sizeof(T));
}

void grow(PictureDamage& damage, const ImVec2& p) {
  damage.min = ImVec2(std::min(damage.min.x, p.x), std::min(damage.min.y, p.y));
  damage.max = ImVec2(std::max(damage.max.x, p.x), std::max(damage.max.y, p.y));
}

}  // namespace

// Vertices are compared here only by number; their contents are left to addChangedTriangles. The
// list count is checked before the loop, which indexes lists_ by the new frame's lists.
bool PictureMemory::sameStructure(const ImDrawData& data, const Frame& frame) const {
  if (!remembered_ || !sameValue(frame.width, frame_.width) || !sameValue(frame.height, frame_.height) ||
      !sameValue(frame.displayPos, frame_.displayPos) || !sameValue(frame.displaySize, frame_.displaySize) ||
      !sameValue(frame.framebufferScale, frame_.framebufferScale) ||
      static_cast<size_t>(data.CmdListsCount) != lists_.size())
    return false;
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList& list = *data.CmdLists[n];
    const List& old = lists_[static_cast<size_t>(n)];
    // The sizes are tested before the index bytes, because the comparison reads the old length
    // from both buffers.
    if (static_cast<size_t>(list.VtxBuffer.Size) != old.vertices.size() ||
        static_cast<size_t>(list.IdxBuffer.Size) != old.indices.size() ||
        static_cast<size_t>(list.CmdBuffer.Size) != old.commands.size() ||
        !sameBytes(list.IdxBuffer.Data, old.indices.data(), old.indices.size() * sizeof(ImDrawIdx)))
      return false;
    for (int c = 0; c < list.CmdBuffer.Size; ++c) {
      const ImDrawCmd& cmd = list.CmdBuffer[c];
      const Command& was = old.commands[static_cast<size_t>(c)];
      if (!sameValue(cmd.ClipRect, was.clipRect) || cmd.TextureId != was.texture || cmd.VtxOffset != was.vtxOffset ||
          cmd.IdxOffset != was.idxOffset || cmd.ElemCount != was.elemCount || cmd.UserCallback != was.callback ||
          cmd.UserCallbackData != was.callbackData)
        return false;
    }
  }
  return true;
}

bool PictureMemory::addChangedTriangles(const ImDrawList& list, const List& old) {
  const size_t count = old.vertices.size();
  if (sameBytes(list.VtxBuffer.Data, old.vertices.data(), count * sizeof(ImDrawVert))) return false;
  // One flag for each vertex, so that triangles sharing a vertex do not compare it again.
  vertexChanged_.assign(count, 0);
  for (size_t v = 0; v < count; ++v)
    vertexChanged_[v] = !sameValue(list.VtxBuffer.Data[v], old.vertices[v]) ? 1 : 0;
  for (const ImDrawCmd& cmd : list.CmdBuffer) {
    // A callback command has no triangles to measure.
    if (cmd.UserCallback != nullptr) continue;
    PictureDamage own;
    // Starts inverted, with min at the clip's far corner and max at its near one. With a clip from
    // 0 to 100, vertices at 20 and 40 give 20 to 40, while vertices at 150 and 160 give 100 to
    // 160, which the clipping below reduces to nothing.
    own.min = ImVec2(cmd.ClipRect.z, cmd.ClipRect.w);
    own.max = ImVec2(cmd.ClipRect.x, cmd.ClipRect.y);
    bool touched = false;
    for (unsigned int k = 0; k + 2 < cmd.ElemCount; k += 3) {
      const ImDrawIdx* tri = list.IdxBuffer.Data + cmd.IdxOffset + k;
      // Indices count from the command's own vertex offset, not from the start of the buffer.
      const size_t a = cmd.VtxOffset + tri[0], b = cmd.VtxOffset + tri[1], c = cmd.VtxOffset + tri[2];
      if (!vertexChanged_[a] && !vertexChanged_[b] && !vertexChanged_[c]) continue;
      touched = true;
      // The old position counts as well as the new one, since what stood there has to be painted
      // over. The indices are known to be equal, so v means the same vertex in both.
      for (size_t v : {a, b, c}) {
        grow(own, list.VtxBuffer.Data[v].pos);
        grow(own, old.vertices[v].pos);
      }
    }
    if (!touched) continue;
    // Nothing is drawn outside the command's clip rectangle.
    own.min = ImVec2(std::max(own.min.x, cmd.ClipRect.x), std::max(own.min.y, cmd.ClipRect.y));
    own.max = ImVec2(std::min(own.max.x, cmd.ClipRect.z), std::min(own.max.y, cmd.ClipRect.w));
    if (own.max.x <= own.min.x || own.max.y <= own.min.y) continue;
    // Adding both corners merges this command's rectangle into the damage of all commands and
    // lists so far.
    grow(damage_, own.min);
    grow(damage_, own.max);
  }
  return true;
}

// A deep copy, because Dear ImGui reuses its draw lists' buffers for later frames. Resizing and
// assigning let the vectors keep their storage from frame to frame.
void PictureMemory::remember(const ImDrawData& data, const Frame& frame) {
  frame_ = frame;
  lists_.resize(static_cast<size_t>(data.CmdListsCount));
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList& list = *data.CmdLists[n];
    List& kept = lists_[static_cast<size_t>(n)];
    kept.vertices.assign(list.VtxBuffer.Data, list.VtxBuffer.Data + list.VtxBuffer.Size);
    kept.indices.assign(list.IdxBuffer.Data, list.IdxBuffer.Data + list.IdxBuffer.Size);
    kept.commands.clear();
    for (const ImDrawCmd& cmd : list.CmdBuffer)
      kept.commands.push_back(
          {cmd.ClipRect, cmd.TextureId, cmd.VtxOffset, cmd.IdxOffset, cmd.ElemCount, cmd.UserCallback, cmd.UserCallbackData});
  }
  remembered_ = true;
}

bool PictureMemory::changed(const ImDrawData& data, int framebufferWidth, int framebufferHeight) {
  Frame frame;
  frame.width = framebufferWidth;
  frame.height = framebufferHeight;
  frame.displayPos = data.DisplayPos;
  frame.displaySize = data.DisplaySize;
  frame.framebufferScale = data.FramebufferScale;
  if (sameStructure(data, frame)) {
    damage_ = PictureDamage();
    damage_.whole = false;
    // Inverted beyond any coordinate in use, so the first point grown into it sets both corners.
    damage_.min = ImVec2(3.4e38f, 3.4e38f);
    damage_.max = ImVec2(-3.4e38f, -3.4e38f);
    bool any = false;
    // The call stands left of the "or" so that it runs for every list; the other way round, lists
    // after the first changed one would be skipped and their damage lost.
    for (int n = 0; n < data.CmdListsCount; ++n)
      any = addChangedTriangles(*data.CmdLists[n], lists_[static_cast<size_t>(n)]) || any;
    // Nothing differs, so the remembered copy is already equal to this frame.
    if (!any) return false;
    // Changed vertices whose triangles all lie outside their clip rectangles change nothing
    // on the screen; the picture is still remembered as drawn.
    if (damage_.max.x < damage_.min.x) damage_.min = damage_.max = ImVec2(0.0f, 0.0f);
  } else {
    // A default damage has whole set, and its rectangle is then not used.
    damage_ = PictureDamage();
  }
  // Comes after the comparisons, as it overwrites the picture they read.
  remember(data, frame);
  return true;
}

}  // namespace DISTRHO
