// The amount card: the body of its card section (ui/frame/CardLayout.hpp), drawn inside the card's child
// region with the card's accent colour in force. Five amount knobs and the loudness target with
// the ceiling it gives; the values are handed to the runner once, when the mouse button is up.
#include <algorithm>
#include <cstdio>

#include "ui/cards/AmountCardModel.hpp"
#include "ui/widgets/CardFrame.hpp"
#include "ui/widgets/Knob.hpp"
#include "ui/LayoutProbe.hpp"
#include "ui/look/Palette.hpp"
#include "ui/Texts.hpp"
#include "ui/ZandrelUI.hpp"

namespace DISTRHO {

namespace texts = zd::ui::texts;

void ZandrelUI::drawAmountCard(ZandrelPlugin* plugin) {
  const float z = zoom;
  drawSectionTitle(texts::kAmountNumber, texts::kAmountTitle, texts::kAmountSubtitle);
  const ImVec2 origin = ImGui::GetCursorPos();

  bool changed = false;
  for (int i = 0; i < zd::ui::kAmountKnobCount; ++i) {
    const zd::ui::AmountKnobRow& row = zd::ui::kAmountKnobs[i];
    changed |= zd::ui::amountKnob(*this, knobDisplayValues, row.label, row.tooltip, zuzoAmounts[i],
                                  origin.x + 4.0f * z + 80.0f * z * static_cast<float>(i), origin.y + 4.0f * z,
                                  row.defaultPercent);
  }

  // Right column: the loudness target and the ceiling it gives.
  ImGui::SetCursorPos(ImVec2(origin.x + 400.0f * z + 10.0f * z, origin.y + 4.0f * z));
  ImGui::BeginGroup();
  ImGui::PushStyleColor(ImGuiCol_Text, zd::ui::colTextMuted);
  ImGui::TextUnformatted(texts::kTargetCaption);
  ImGui::PopStyleColor();

  const float comboWidth = std::min(ImGui::GetContentRegionAvail().x, 170.0f * z);
  const ImVec2 comboMin = ImGui::GetCursorScreenPos();
  zd::ui::layoutProbe(texts::kTargetCombo, comboMin,
                      ImVec2(comboMin.x + comboWidth, comboMin.y + ImGui::GetFrameHeight()));
  ImGui::SetNextItemWidth(comboWidth);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
  ImGui::PushStyleColor(ImGuiCol_Border, zd::ui::colFieldBorder);
  ImGui::PushStyleColor(ImGuiCol_Button, zd::ui::colFieldBg);
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, zd::ui::colFieldBgHover);
  const int selected = zd::ui::targetEntryFor(zuzoTargetLufs);
  if (ImGui::BeginCombo(texts::kTargetCombo, zd::ui::kTargetEntries[selected].text)) {
    for (int i = 0; i < zd::ui::kTargetEntryCount; ++i) {
      if (ImGui::Selectable(zd::ui::kTargetEntries[i].text, i == selected)) {
        zuzoTargetLufs = zd::ui::kTargetEntries[i].lufs;
        changed = true;
      }
      if (i == selected) ImGui::SetItemDefaultFocus();
    }
    zd::ui::popupAppearAnimation(*this);
    ImGui::EndCombo();
  }
  ImGui::PopStyleColor(3);
  ImGui::PopStyleVar();

  char ceiling[64];
  std::snprintf(ceiling, sizeof ceiling, texts::kCeilingFormat,
                static_cast<double>(zd::ui::peakCeilingDb(zuzoTargetLufs)));
  if (fontSmall != nullptr) ImGui::PushFont(fontSmall);
  ImGui::PushStyleColor(ImGuiCol_Text, zd::ui::colTextMuted);
  ImGui::TextUnformatted(ceiling);
  ImGui::PopStyleColor();
  if (fontSmall != nullptr) ImGui::PopFont();
  ImGui::EndGroup();

  // One hand-over per gesture: the runner prepares the take again only when the button is up.
  if (changed) zuzoEditing = true;
  if (zuzoEditing && !ImGui::IsMouseDown(0) && plugin != nullptr) {
    plugin->runner().setSettings(zd::ui::amountSettings(zuzoAmounts, zuzoTargetLufs));
    zuzoEditing = false;
  }
}

}  // namespace DISTRHO
