#include "host/window/PictureMemory.hpp"

#include <imgui.h>

#include <cstring>

namespace DISTRHO {
namespace {

// Walks a frame's draw data field by field, in one fixed order, handing each run of bytes
// to `take`; a false from `take` ends the walk.
template <typename Take>
bool walk(const ImDrawData& data, int framebufferWidth, int framebufferHeight, Take&& take) {
  const auto value = [&](const auto& v) { return take(&v, sizeof(v)); };
  if (!value(framebufferWidth) || !value(framebufferHeight) || !value(data.DisplayPos) || !value(data.DisplaySize) ||
      !value(data.FramebufferScale) || !value(data.CmdListsCount))
    return false;
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList* list = data.CmdLists[n];
    if (!value(list->VtxBuffer.Size) ||
        !take(list->VtxBuffer.Data, static_cast<size_t>(list->VtxBuffer.Size) * sizeof(ImDrawVert)) ||
        !value(list->IdxBuffer.Size) ||
        !take(list->IdxBuffer.Data, static_cast<size_t>(list->IdxBuffer.Size) * sizeof(ImDrawIdx)) ||
        !value(list->CmdBuffer.Size))
      return false;
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (!value(cmd.ClipRect) || !value(cmd.TextureId) || !value(cmd.VtxOffset) || !value(cmd.IdxOffset) ||
          !value(cmd.ElemCount) || !value(cmd.UserCallback) || !value(cmd.UserCallbackData))
        return false;
    }
  }
  return true;
}

}  // namespace

bool PictureMemory::changed(const ImDrawData& data, int framebufferWidth, int framebufferHeight) {
  // Compared in place first: an unchanged picture, the common case, costs one pass of reads.
  size_t at = 0;
  const bool same = !remembered_.empty() &&
                    walk(data, framebufferWidth, framebufferHeight,
                         [&](const void* bytes, size_t size) {
                           if (size == 0) return true;
                           if (at + size > remembered_.size() ||
                               std::memcmp(remembered_.data() + at, bytes, size) != 0)
                             return false;
                           at += size;
                           return true;
                         }) &&
                    at == remembered_.size();
  if (same) return false;
  remembered_.clear();
  walk(data, framebufferWidth, framebufferHeight, [&](const void* bytes, size_t size) {
    if (size == 0) return true;
    const size_t end = remembered_.size();
    remembered_.resize(end + size);
    std::memcpy(remembered_.data() + end, bytes, size);
    return true;
  });
  return true;
}

}  // namespace DISTRHO
