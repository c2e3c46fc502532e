// The Vora page: the tooltip delay, then the header, the six cards, the footer and the
// knob menu.
#include <cmath>

#include <imgui_internal.h>

#include "ui/ZandrelUI.hpp"

namespace DISTRHO {
namespace {

// Dear ImGui's default stationary delay plus its short hover delay.
constexpr float kTooltipDelaySeconds = 0.15f + 0.15f;

}  // namespace

void ZandrelUI::drawMainPage(ZandrelPlugin* p) {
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

  drawHeader();
  drawZuzoPage(p);
  drawFooter();
  drawKnobMenu();
}

}  // namespace DISTRHO
