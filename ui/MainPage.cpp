// The Vora page: the tooltip delay, then the page's parts. The header, the six cards and
// the footer draw here as they are built; until then the page shows its title in its card
// area.
#include <cmath>

#include <imgui_internal.h>

#include "ui/Texts.hpp"
#include "ui/ZandrelUI.hpp"

namespace DISTRHO {
namespace {

// Dear ImGui's default stationary delay plus its short hover delay.
constexpr float kTooltipDelaySeconds = 0.15f + 0.15f;

}  // namespace

void ZandrelUI::drawMainPage(ZandrelPlugin* p) {
  (void)p;
  viewMode = kVoraPage;

  // Tooltip delay: the pointer must rest on one item.
  const ImGuiIO& io = ImGui::GetIO();
  const ImGuiID id = GImGui->HoveredIdPreviousFrame;
  const bool moving = std::fabs(io.MouseDelta.x) + std::fabs(io.MouseDelta.y) > 0.5f;
  if (id != hoverId || (id == 0 && moving)) {
    hoverId = id;
    tooltipReady = false;
    hoverTime = 0.0f;
  }
  if (moving)
    hoverTime = 0.0f;
  else
    hoverTime += io.DeltaTime;
  if (hoverTime >= kTooltipDelaySeconds) tooltipReady = true;

  const ImVec2 area = ImGui::GetContentRegionAvail();
  ImGui::BeginChild("##cards", area, false, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::TextUnformatted(zd::ui_texts::kPlaceholderTitle);
  ImGui::EndChild();

  drawKnobMenu();
}

}  // namespace DISTRHO
