#include "host/window/PictureMemory.hpp"

#include <imgui.h>

#include <cstring>

namespace DISTRHO {
namespace {

void appendBytes(std::vector<unsigned char>& out, const void* data, size_t size) {
  if (size == 0) return;
  const size_t at = out.size();
  out.resize(at + size);
  std::memcpy(out.data() + at, data, size);
}

template <typename T>
void append(std::vector<unsigned char>& out, const T& value) {
  appendBytes(out, &value, sizeof(T));
}

}  // namespace

bool PictureMemory::changed(const ImDrawData& data, int framebufferWidth, int framebufferHeight) {
  current_.clear();
  append(current_, framebufferWidth);
  append(current_, framebufferHeight);
  append(current_, data.DisplayPos);
  append(current_, data.DisplaySize);
  append(current_, data.FramebufferScale);
  append(current_, data.CmdListsCount);
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList* list = data.CmdLists[n];
    append(current_, list->VtxBuffer.Size);
    appendBytes(current_, list->VtxBuffer.Data, static_cast<size_t>(list->VtxBuffer.Size) * sizeof(ImDrawVert));
    append(current_, list->IdxBuffer.Size);
    appendBytes(current_, list->IdxBuffer.Data, static_cast<size_t>(list->IdxBuffer.Size) * sizeof(ImDrawIdx));
    append(current_, list->CmdBuffer.Size);
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      append(current_, cmd.ClipRect);
      append(current_, cmd.TextureId);
      append(current_, cmd.VtxOffset);
      append(current_, cmd.IdxOffset);
      append(current_, cmd.ElemCount);
      append(current_, cmd.UserCallback);
      append(current_, cmd.UserCallbackData);
    }
  }
  if (current_.size() == remembered_.size() && !current_.empty() &&
      std::memcmp(current_.data(), remembered_.data(), current_.size()) == 0)
    return false;
  remembered_.swap(current_);
  return true;
}

}  // namespace DISTRHO
