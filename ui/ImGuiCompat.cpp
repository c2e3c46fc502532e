/*
 * Builds filled shapes directly on a draw list: the band as raw triangles, the ellipse as a convex
 * path. Fully transparent colours and too few points draw nothing.
 */
#include "ui/ImGuiCompat.hpp"

#include <cmath>

namespace zd::ui::compat {

void fillBand(ImDrawList* drawList, const ImVec2* upper, const ImVec2* lower, int count, ImU32 colour) {
  if (count < 2 || (colour & IM_COL32_A_MASK) == 0) return;
  const ImVec2 uv = drawList->_Data->TexUvWhitePixel;
  const int quads = count - 1;
  // Reserved counts must match the writes below exactly: 3 columns make 2 quads, 12 indices and 6
  // vertices.
  drawList->PrimReserve(quads * 6, count * 2);
  // Read after PrimReserve, which can restart vertex numbering when 16-bit indices would overflow.
  const ImDrawIdx base = static_cast<ImDrawIdx>(drawList->_VtxCurrentIdx);
  for (int i = 0; i < count; ++i) {
    drawList->PrimWriteVtx(upper[i], uv, colour);
    drawList->PrimWriteVtx(lower[i], uv, colour);
  }
  for (int i = 0; i < quads; ++i) {
    // Vertices alternate upper and lower, so quad 1 uses base + 2 to base + 5, split along the u0
    // to l1 diagonal.
    const ImDrawIdx u0 = static_cast<ImDrawIdx>(base + 2 * i), l0 = static_cast<ImDrawIdx>(u0 + 1);
    const ImDrawIdx u1 = static_cast<ImDrawIdx>(u0 + 2), l1 = static_cast<ImDrawIdx>(u0 + 3);
    drawList->PrimWriteIdx(u0);
    drawList->PrimWriteIdx(u1);
    drawList->PrimWriteIdx(l1);
    drawList->PrimWriteIdx(u0);
    drawList->PrimWriteIdx(l1);
    drawList->PrimWriteIdx(l0);
  }
}

void fillEllipse(ImDrawList* drawList, ImVec2 centre, float rx, float ry, float rotation,
                 int segments, ImU32 colour) {
  if (segments < 3 || (colour & IM_COL32_A_MASK) == 0) return;
  const float c = std::cos(rotation), s = std::sin(rotation);
  const float step = 2.0f * IM_PI / static_cast<float>(segments);
  drawList->PathClear();
  for (int i = 0; i < segments; ++i) {
    const float a = step * static_cast<float>(i);
    // The point is scaled on the unrotated axes first and then turned; the reverse order would
    // skew the ellipse.
    const float x = rx * std::cos(a), y = ry * std::sin(a);
    drawList->PathLineTo(ImVec2(centre.x + x * c - y * s, centre.y + x * s + y * c));
  }
  drawList->PathFillConvex(colour);
}

}  // namespace zd::ui::compat
