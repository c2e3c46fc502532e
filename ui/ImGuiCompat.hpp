#pragma once
// Small bridges between the Dear ImGui this program is written for and the 1.86 release
// that Debian ships: names that moved, and drawing calls 1.86 does not have yet.
#include <imgui.h>
#include <imgui_internal.h>

namespace zd::ui::compat {

#if IMGUI_VERSION_NUM >= 19100
inline constexpr ImGuiCol kColNavCursor = ImGuiCol_NavCursor;
#else
// The keyboard-navigation cursor colour was called the nav highlight before 1.91.
inline constexpr ImGuiCol kColNavCursor = ImGuiCol_NavHighlight;
#endif

// ID of the last submitted item (0 for items without one).
inline ImGuiID lastItemId() { return ImGui::GetItemID(); }

// The window being drawn (the current popup or combo list inside their Begin/End).
inline ImGuiWindow* currentWindow() { return ImGui::GetCurrentWindow(); }

// Dear ImGui's tooltip rule for items (the pointer rests on the item: stationary for 0.15 s
// and hovered for another 0.15 s). 1.86 has no stationary timer; the hover timer of the
// item, which restarts whenever another item is hovered, stands in for both: 0.30 s.
inline bool itemHoveredForTooltip() {
  return ImGui::IsItemHovered() && GImGui->HoveredIdTimer >= 0.30f;
}

// Opens this frame's tooltip window in place of any opened before in the frame, as
// SetTooltip does (the flag and the return value changed names and shape after 1.86).
inline bool beginTooltipInPlace() {
#if IMGUI_VERSION_NUM >= 18900
  return ImGui::BeginTooltipEx(ImGuiTooltipFlags_OverridePrevious, ImGuiWindowFlags_None);
#else
  ImGui::BeginTooltipEx(ImGuiTooltipFlags_OverridePreviousTooltip, ImGuiWindowFlags_None);
  return true;
#endif
}

// Fills the band between two edges sampled at the same positions along it: upper[i] and
// lower[i] share their position along the band, so every pair of neighbouring columns is a
// simple quadrilateral. Takes the place of a general concave polygon fill, which 1.86 lacks.
void fillBand(ImDrawList* drawList, const ImVec2* upper, const ImVec2* lower, int count, ImU32 colour);

// A filled ellipse with radii (rx, ry) rotated by `rotation` radians about its centre.
void fillEllipse(ImDrawList* drawList, ImVec2 centre, float rx, float ry, float rotation,
                 int segments, ImU32 colour);

}  // namespace zd::ui::compat
