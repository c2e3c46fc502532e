// The save card: the body of its card section (ui/frame/CardLayout.hpp), drawn inside the card's child
// region with the card's accent colour in force. What it says comes from ui/cards/SaveCardModel.hpp.
#include <imgui.h>

#include <string>

#include "ui/widgets/Buttons.hpp"
#include "ui/widgets/CardFrame.hpp"
#include "ui/ImGuiCompat.hpp"
#include "ui/LayoutProbe.hpp"
#include "ui/PageRecord.hpp"
#include "ui/cards/LoadCardModel.hpp"
#include "ui/look/Palette.hpp"
#include "ui/cards/SaveCardModel.hpp"
#include "ui/widgets/TextFit.hpp"
#include "ui/Texts.hpp"
#include "ui/ZandrelUI.hpp"
#include "ui/widgets/Tooltip.hpp"
#include "zuzo/file/OutputNames.hpp"

namespace DISTRHO {
namespace {

namespace t = zd::ui::texts;
using namespace zd::ui;

// The result line, in the page record as the save card's line.
void lineIn(const ImVec4& colour, const std::string& text) {
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
  recordLastItem("save line", text);
}

}  // namespace

void ZandrelUI::drawSaveCard(ZandrelPlugin* p) {
  if (p == nullptr) return;
  const zd::prep::Status& s = zuzoStatus;
  const float z = zoom;

  drawSectionTitle(t::kSaveCardNumber, t::kSaveCardTitle, nullptr);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * z, 3.0f * z));
  const float avail = ImGui::GetContentRegionAvail().x;
  const SaveCardView view = saveCardView(s);

  // The runner takes the request only while its worker exists, and saves only the result
  // of this generation.
  if (pillButton(*this, t::kSaveButtonId, view.caption, view.canSave, avail, 32.0f * z))
    p->runner().requestSave(outputPathFor(s.filePath), saveBitDepth, s.generation);
  layoutProbe(t::kSaveButtonId, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  recordLastItem("save button", view.caption);
  if (tooltipsOn && compat::itemHoveredForTooltip()) {
    // Above the button: below it the tooltip would hide the line that says what was saved,
    // right when the user looks for it after a click.
    const ImVec2 top = ImGui::GetItemRectMin();
    showTooltipAt(saveTooltip(view, s), ImVec2(top.x, top.y - 4.0f * z), ImVec2(0.0f, 1.0f));
  }

  const float w2 = (avail - 8.0f * z) * 0.5f;
  ImGui::BeginDisabled(!view.canSave);
  // The panel's answer reaches the runner through the frame's dialog routing.
  if (styledButton(*this, t::kSaveAsButton, ImVec2(w2, 22.0f * z), ButtonStyle::Plain))
    zd::FileDialog::open(getHost(), fileDialog, 1, startFolderOf(s.filePath),
                         zd::fileBaseName(outputPathFor(s.filePath)));
  ImGui::EndDisabled();
  layoutProbe(t::kSaveAsButton, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());

  ImGui::SameLine(0.0f, 8.0f * z);
  ImGui::SetNextItemWidth(w2);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
  ImGui::PushStyleColor(ImGuiCol_Border, colFieldBorder);
  ImGui::PushStyleColor(ImGuiCol_Button, colFieldBg);
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colFieldBgHover);
  const bool listOpen = ImGui::BeginCombo(t::kBitsComboId, bitDepthPreview(saveBitDepth));
  layoutProbe(t::kBitsComboId, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  if (listOpen) {
    for (const BitDepthChoice& choice : kBitDepthChoices) {
      const bool selected = choice.bits == saveBitDepth;
      if (ImGui::Selectable(choice.text, selected)) saveBitDepth = choice.bits;
      if (selected) ImGui::SetItemDefaultFocus();
    }
    popupAppearAnimation(*this);
    ImGui::EndCombo();
  }
  ImGui::PopStyleColor(3);
  ImGui::PopStyleVar();

  if (fontSmall != nullptr) ImGui::PushFont(fontSmall);
  switch (view.line) {
    case SaveResultLine::Error:
      lineIn(colRed, wrapText(s.saveError, avail));
      break;
    case SaveResultLine::Saved:
      lineIn(colGreen, fitText(savedLine(s.savedPath), avail));
      // A text item has no ID, so the window's own rest timer stands in for the tooltip rule.
      if (tooltipsOn && tooltipReady && ImGui::IsItemHovered()) showTooltip(s.savedPath);
      break;
    case SaveResultLine::Hint:
      lineIn(colTextMuted, fitText(t::kSaveHint, avail));
      break;
  }
  if (fontSmall != nullptr) ImGui::PopFont();
  ImGui::PopStyleVar();
}

}  // namespace DISTRHO
