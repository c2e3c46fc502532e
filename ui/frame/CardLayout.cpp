/*
 * Decides when a card has its active look, and draws a card section around a body passed in by the
 * caller. The section scales layout units by the zoom, paints the frame on the surrounding window,
 * then runs the body in a child region over the same rectangle. The accent colour is shared state
 * that the body can read, so it is swapped for the call and put back.
 */
#include "ui/frame/CardLayout.hpp"

#include "ui/widgets/CardFrame.hpp"
#include "ui/LayoutProbe.hpp"
#include "ui/look/Palette.hpp"
#include "ui/ZandrelUI.hpp"
#include "zuzo/Runner.hpp"

namespace zd::ui {

bool cardActiveLook(CardActive rule, prep::StatusCode code, bool leadLoaded) {
  switch (rule) {
    case CardActive::Always:
      return true;
    case CardActive::HasTake:
      return code != prep::StatusCode::Idle;
    case CardActive::Ready:
      return code == prep::StatusCode::Ready;
    case CardActive::HasTakeOrLead:
      return code != prep::StatusCode::Idle || leadLoaded;
  }
  // Reached only if rule holds a value outside the enumerators.
  return false;
}

}  // namespace zd::ui

namespace DISTRHO {

using namespace zd::ui;

void ZandrelUI::drawCardSection(const char* name, const std::function<void()>& body, bool scroll,
                                const ImVec4* accent, bool enabled, float x, float y, float w, float h) {
  const float z = zoom;
  ImGui::SetCursorPos(ImVec2((x + pageOffsetX) * z, y * z));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const ImVec2 size(w * z, h * z);
  const ImVec2 max(p.x + size.x, p.y + size.y);
  // Without an accent the frame takes the muted colour and is never active, whatever enabled says.
  drawCard(*this, dl, accent != nullptr ? *accent : colTextMuted, accent != nullptr && enabled, p, max,
           ImGui::GetStyle().ChildRounding);
  layoutProbe(name, p, max);

  const ImVec4 savedAccent = accentColour;
  if (accent != nullptr) accentColour = *accent;
  // The child's background is transparent so that it does not cover the frame just painted beneath
  // it.
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  const ImGuiWindowFlags flags = scroll ? ImGuiWindowFlags_None
                                        : ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
  ImGui::BeginChild(name, size, true, flags);
  if (body) body();
  // Dear ImGui needs this call whatever BeginChild returned.
  ImGui::EndChild();
  ImGui::PopStyleColor();
  accentColour = savedAccent;
}

}  // namespace DISTRHO
