// The align card: the body of its card section (ui/frame/CardLayout.hpp), drawn inside the card's child
// region with the card's accent colour in force. Its texts and colours come from alignStatus
// (ui/cards/AlignStatus.hpp); the card sends the lead requests and opens the lead's panel.
#include <mutex>

#include "ui/cards/AlignStatus.hpp"
#include "ui/widgets/CardFrame.hpp"
#include "ui/input/ClipboardPath.hpp"
#include "ui/ImGuiCompat.hpp"
#include "ui/LayoutProbe.hpp"
#include "ui/PageRecord.hpp"
#include "ui/look/Palette.hpp"
#include "ui/widgets/TextFit.hpp"
#include "ui/Texts.hpp"
#include "ui/ZandrelUI.hpp"
#include "ui/widgets/Tooltip.hpp"
#include "zuzo/file/OutputNames.hpp"

namespace DISTRHO {
namespace {

namespace t = zd::ui::texts;

// Layout units of the card.
constexpr float kButtonWidth = 118.0f;
constexpr float kButtonHeight = 24.0f;
constexpr float kColumnGap = 8.0f;
constexpr float kClearGap = 6.0f;
constexpr float kMenuNameWidth = 300.0f;
constexpr float kTooltipWrap = 420.0f;

// The purpose that sends the open panel's result to the lead (see handleDialogResult).
constexpr int32_t kLeadPurpose = 2;

// A file panel is showing and has not finished.
bool panelShowing(const zd::FileDialog::Holder& holder) {
  if (!holder.state) return false;
  std::lock_guard<std::mutex> lock(holder.state->mutex);
  return !holder.state->done;
}

// Text items carry no ID, so ImGui's hover timer never runs for them: the page's own rest
// timer (tooltipReady) stands in for the tooltip rule.
bool textHoveredForTooltip(const zd::ui::LookState& look) { return ImGui::IsItemHovered() && look.tooltipReady; }

void tooltipText(const std::string& text) { zd::ui::showTooltip(text); }

// The small square clear button beside a name: a rounded face and a cross.
float currentFontWidth(std::string_view text) { return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x; }

bool clearButton(const char* id, float side, float zoom) {
  const bool clicked = ImGui::InvisibleButton(id, ImVec2(side, side));
  const bool hovered = ImGui::IsItemHovered();
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float radius = 4.0f * zoom;
  auto faded = [](const ImVec4& c, float k) { return ImGui::GetColorU32(zd::ui::withAlpha(c, c.w * k)); };
  dl->AddRectFilled(min, max, faded(zd::ui::colControlBg, hovered ? 1.0f : 0.55f), radius);
  dl->AddRect(min, max, faded(zd::ui::colLine, hovered ? 1.0f : 0.6f), radius, 0, 1.0f);
  const float inset = 5.5f * zoom;
  const ImU32 cross = ImGui::GetColorU32(hovered ? zd::ui::colText : zd::ui::colTextMuted);
  dl->AddLine(ImVec2(min.x + inset, min.y + inset), ImVec2(max.x - inset, max.y - inset), cross, 1.5f * zoom);
  dl->AddLine(ImVec2(max.x - inset, min.y + inset), ImVec2(min.x + inset, max.y - inset), cross, 1.5f * zoom);
  return clicked;
}

}  // namespace

void ZandrelUI::drawAlignCard(ZandrelPlugin* p) {
  const float z = zoom;
  const zd::prep::Status& s = zuzoStatus;
  const zd::ui::AlignStatus view = zd::ui::alignStatus(s);

  drawSectionTitle(t::kAlignNumber, t::kAlignTitle, t::kAlignSubtitle);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * z, 2.0f * z));
  const float avail = ImGui::GetContentRegionAvail().x;
  const ImVec2 row = ImGui::GetCursorPos();

  // Lead button and its right-click menu.
  if (zd::ui::styledButton(*this, view.buttonLabel, ImVec2(kButtonWidth * z, kButtonHeight * z), view.buttonStyle) &&
      !panelShowing(fileDialog) && !s.leadPending) {
    dialogPurpose = kLeadPurpose;
    zd::FileDialog::open(getHost(), fileDialog, 0, zd::ui::leadStartFolder(s), "");
  }
  zd::ui::layoutProbe("lead button", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  zd::ui::recordLastItem("lead button", view.buttonLabel);
  if (ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup(t::kLeadMenuId);
  if (tooltipsOn && zd::ui::compat::itemHoveredForTooltip() && !ImGui::IsPopupOpen(t::kLeadMenuId))
    zd::ui::showTooltip(t::kLeadButtonTooltip);
  if (ImGui::BeginPopup(t::kLeadMenuId)) {
    if (ImGui::IsWindowAppearing()) menuPastePath = zd::clipboardPath();
    if (menuPastePath.empty()) {
      ImGui::MenuItem(t::kLeadMenuEmpty, nullptr, false, false);
    } else {
      // The file name is drawn as text, never as an ImGui label ("##" in a name would cut it).
      const std::string item = std::string(t::kLeadMenuItem) + zd::ui::fitText(zd::fileBaseName(menuPastePath),
                                                                                 kMenuNameWidth * z);
      const ImVec2 at = ImGui::GetCursorScreenPos();
      if (ImGui::Selectable("##leadpaste", false, 0, ImVec2(ImGui::CalcTextSize(item.c_str()).x, 0.0f)) &&
          p != nullptr)
        p->runner().requestLead(menuPastePath);
      zd::ui::layoutProbe("lead menu item", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
      zd::ui::recordLastItem("lead menu item", item);
      ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), item.c_str());
    }
    zd::ui::popupAppearAnimation(*this);
    ImGui::EndPopup();
  }

  // Beside the button: the lead's name and its clear button, or what to do without one.
  ImGui::SameLine(0.0f, kColumnGap * z);
  const float columnX = ImGui::GetCursorPosX();
  const float side = ImGui::GetFontSize() + 2.0f * z;
  const float column = avail - (kButtonWidth + kColumnGap) * z - (s.leadLoaded ? kClearGap * z + side : 0.0f);
  ImGui::SetCursorPosY(row.y + (kButtonHeight * z - ImGui::GetFontSize()) * 0.5f);
  if (!s.leadLoaded) {
    ImGui::PushStyleColor(ImGuiCol_Text, zd::ui::colTextMuted);
    ImGui::TextUnformatted(zd::ui::wrapText(view.leadText, column).c_str());
    ImGui::PopStyleColor();
  } else {
    ImGui::TextUnformatted(zd::ui::fitText(s.leadName, column).c_str());
    if (tooltipsOn && textHoveredForTooltip(*this)) tooltipText(s.leadPath);
    ImGui::SameLine(0.0f, kClearGap * z);
    ImGui::SetCursorPosY(row.y + (kButtonHeight * z - side) * 0.5f);
    if (clearButton(t::kLeadClearId, side, z) && !s.leadPending && p != nullptr) p->runner().requestLead("");
    zd::ui::layoutProbe("lead clear", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    if (tooltipsOn && tooltipReady && ImGui::IsItemHovered()) zd::ui::showTooltip(t::kLeadClearTooltip);
  }

  // The status line, under the text column, in the width left from the column to the card's
  // edge. Too long for it, it takes a second line where the card has room below; else its
  // last words give way to "...", so that the figures near its start stay whole.
  ImGui::SetCursorPos(ImVec2(columnX, row.y + (kButtonHeight + 2.0f) * z));
  if (fontSmall != nullptr) ImGui::PushFont(fontSmall);
  const bool roomForTwo = ImGui::GetContentRegionAvail().y >= ImGui::GetTextLineHeight() * 2.0f;
  const std::string shown =
      zd::ui::alignLineShown(view.line, avail - (columnX - row.x), roomForTwo, &currentFontWidth);
  ImGui::PushStyleColor(ImGuiCol_Text, *view.lineColour);
  ImGui::TextUnformatted(shown.c_str());
  ImGui::PopStyleColor();
  zd::ui::layoutProbe("align status", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  zd::ui::recordLastItem("align line", shown);
  if (tooltipsOn && textHoveredForTooltip(*this)) {
    const std::string tip = zd::ui::alignStatusTooltip(s, view, zd::ui::wrapText(view.line, kTooltipWrap * z),
                                                       shown != view.line && shown.find('\n') == std::string::npos);
    if (!tip.empty()) tooltipText(tip);
  }
  if (fontSmall != nullptr) ImGui::PopFont();
  ImGui::PopStyleVar();
}

}  // namespace DISTRHO
