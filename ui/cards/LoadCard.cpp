// The load card: the body of its card section (ui/frame/CardLayout.hpp), drawn inside the card's child
// region with the card's accent colour in force. What it says comes from ui/cards/LoadCardModel.hpp.
#include <imgui.h>

#include <mutex>
#include <string>

#include "ui/widgets/Buttons.hpp"
#include "ui/widgets/CardFrame.hpp"
#include "ui/input/ClipboardPath.hpp"
#include "ui/ImGuiCompat.hpp"
#include "ui/LayoutProbe.hpp"
#include "ui/PageRecord.hpp"
#include "ui/cards/LoadCardModel.hpp"
#include "ui/look/Palette.hpp"
#include "ui/widgets/TextFit.hpp"
#include "ui/Texts.hpp"
#include "ui/ZandrelUI.hpp"
#include "ui/widgets/Tooltip.hpp"
#include "zuzo/file/OutputNames.hpp"

namespace DISTRHO {
namespace {

namespace t = zd::ui::texts;
using namespace zd::ui;

// A panel has been opened and has not finished yet.
bool panelShowing(const zd::FileDialog::Holder& holder) {
  if (!holder.state) return false;
  std::lock_guard<std::mutex> lock(holder.state->mutex);
  return !holder.state->done;
}

// A line under the card's top, in the page record as the load card's line.
void lineIn(const ImVec4& colour, const std::string& text) {
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
  recordLastItem("load line", text);
}

// A text item has no ID, so the window's own rest timer stands in for the tooltip rule.
bool noticeHovered(const LookState& look) { return ImGui::IsItemHovered() && look.tooltipReady; }

// Over a notice: which take is still loaded (none, no tooltip).
void stillLoadedTooltip(const std::string& fileName) {
  if (!fileName.empty()) showTooltipFormatted(t::kStillLoadedTooltip, fileName.c_str());
}

ImU32 faded(const ImVec4& colour, float alpha) {
  return ImGui::GetColorU32(ImVec4(colour.x, colour.y, colour.z, colour.w * alpha));
}

}  // namespace

void ZandrelUI::drawLoadCard(ZandrelPlugin* p) {
  if (p == nullptr) return;
  zd::prep::Runner& runner = p->runner();
  const zd::prep::Status& s = zuzoStatus;
  const float z = zoom;
  const float avail = ImGui::GetContentRegionAvail().x;

  drawSectionTitle(t::kLoadCardNumber, t::kLoadCardTitle, nullptr);

  LoadCardInputs inputs;
  inputs.progress = zuzoLive.progress;
  if (fileDrop) {
    std::lock_guard<std::mutex> lock(fileDrop->mutex);
    inputs.dropHover = fileDrop->hover;
  }
  inputs.panelFailed = fileDialog.panelFailed;
  inputs.noticeShowing = !s.notice.empty() && ImGui::GetTime() < toastUntil;
  inputs.inputNoticeShowing = inputNoticeShowing();
  const LoadCardView view = loadCardView(s, inputs);

  if (view.top == LoadTop::LoadButton) {
    if (pillButton(*this, t::kLoadButtonId, view.loadLabel, !panelShowing(fileDialog), avail, 42.0f * z)) {
      dialogPurpose = 0;
      zd::FileDialog::open(getHost(), fileDialog, 0, startFolderOf(s.filePath), std::string());
    }
    layoutProbe(t::kLoadButtonId, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    recordLastItem("load button", view.loadLabel);
    // The copied path is read once, as the menu opens; it stays as it was while the menu is up.
    if (ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
      menuPastePath = zd::clipboardPath();
      ImGui::OpenPopup(t::kLoadMenuId);
    }
    if (tooltipsOn && compat::itemHoveredForTooltip() && !ImGui::IsPopupOpen(t::kLoadMenuId))
      showTooltip(t::kLoadTooltip);
    drawLoadMenu(p);
  } else {
    drawProgressBar(view.progressText.c_str(), colAccent, view.progressFill, avail);
    if (view.top == LoadTop::ProgressOnly) {
      ImGui::Dummy(ImVec2(avail, 24.0f * z));
    } else {
      const bool cancel = styledButton(*this, t::kCancelButton, ImVec2(avail, 24.0f * z), ButtonStyle::Plain);
      recordLastItem("cancel button", t::kCancelButton);
      // Stops the take being loaded; the one loaded before it stays.
      if (cancel) runner.requestCancel();
    }
  }
  ImGui::Dummy(ImVec2(0.0f, z));

  // A name in a notice may take the line's width, but for its quotes and colon.
  const float nameWidth = avail - ImGui::CalcTextSize("\"\": ").x;
  switch (view.below) {
    case LoadBelow::InputNotice:
      lineIn(colRed, noticeLine(inputNotice.name, inputNotice.text, nameWidth, avail));
      if (noticeHovered(*this)) stillLoadedTooltip(s.fileName);
      if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) inputNoticeSince = -1.0;
      return;
    case LoadBelow::LoadingName:
      lineIn(colTextMuted, fitText(s.loadingName, avail));
      return;
    case LoadBelow::Error:
      lineIn(colRed, wrapText(s.error, avail));
      return;
    case LoadBelow::Notice:
      lineIn(colRed, noticeLine(s.noticeName, s.notice, nameWidth, avail));
      if (noticeHovered(*this)) stillLoadedTooltip(s.fileName);
      if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) toastUntil = 0.0;
      return;
    case LoadBelow::FileLine:
      break;
    case LoadBelow::Hint:
      if (view.warning != nullptr)
        lineIn(colRed, wrapText(view.warning, avail));
      else
        lineIn(colTextMuted, wrapText(view.hint, avail));
      return;
  }

  // The file line, with the unload button at its right end.
  const float b = ImGui::GetFontSize() + 2.0f * z;
  const ImVec2 lineStart = ImGui::GetCursorPos();
  const std::string name = fitText(s.fileName, avail - b - 8.0f * z);
  lineIn(colText, name);
  if (name != s.fileName && ImGui::IsItemHovered() && tooltipReady) showTooltip(s.fileName);
  if (view.closeButton) {
    const ImVec2 lineEnd = ImGui::GetCursorPos();
    ImGui::SetCursorPos(ImVec2(lineStart.x + avail - b, lineStart.y - z));
    const bool clicked = ImGui::InvisibleButton(t::kCloseButtonId, ImVec2(b, b));
    const bool hovered = ImGui::IsItemHovered();
    const ImVec2 a = ImGui::GetItemRectMin();
    const ImVec2 c = ImGui::GetItemRectMax();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(a, c, faded(colControlBg, hovered ? 1.0f : 0.55f), 4.0f * z);
    dl->AddRect(a, c, faded(colLine, hovered ? 1.0f : 0.6f), 4.0f * z, ImDrawFlags_RoundCornersAll, 1.0f);
    const float inset = 5.5f * z;
    const ImU32 cross = ImGui::GetColorU32(hovered ? colText : colTextMuted);
    dl->AddLine(ImVec2(a.x + inset, a.y + inset), ImVec2(c.x - inset, c.y - inset), cross, 1.5f * z);
    dl->AddLine(ImVec2(c.x - inset, a.y + inset), ImVec2(a.x + inset, c.y - inset), cross, 1.5f * z);
    if (hovered && tooltipsOn && tooltipReady) showTooltip(t::kUnloadTooltip);
    if (clicked) runner.requestClear();
    ImGui::SetCursorPos(lineEnd);
  }
  if (view.warning != nullptr) {
    lineIn(colRed, wrapText(view.warning, avail));
    return;
  }
  if (!view.facts.empty()) lineIn(colTextMuted, view.facts);
  if (view.verdict != nullptr) lineIn(colTextMuted, view.verdict);
}

void ZandrelUI::drawLoadMenu(ZandrelPlugin* p) {
  if (!ImGui::BeginPopup(t::kLoadMenuId)) return;
  if (!menuPastePath.empty()) {
    // The file name is drawn as text over an unnamed item, so no part of it is read as an ID.
    const std::string label = t::kLoadMenuLoad + fitText(zd::fileBaseName(menuPastePath), 300.0f * zoom);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 size = ImGui::CalcTextSize(label.data(), label.data() + label.size(), false);
    if (ImGui::Selectable(t::kLoadMenuItemId, false, ImGuiSelectableFlags_None, size) && p != nullptr)
      p->runner().requestLoad(menuPastePath);
    ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), label.data(),
                                        label.data() + label.size());
  } else {
    ImGui::MenuItem(t::kLoadMenuDisabled, nullptr, false, false);
    lineIn(colTextMuted, t::kLoadMenuHelp);
  }
  popupAppearAnimation(*this);
  ImGui::EndPopup();
}

}  // namespace DISTRHO
