// The report card: the body of its scrolling card section (ui/frame/CardLayout.hpp), drawn inside
// the card's child region with the card's accent colour in force. Everything it says comes
// from reportLines (ui/cards/ReportLines.hpp); this file only places it.
#include "ui/LayoutProbe.hpp"
#include "ui/look/Palette.hpp"
#include "ui/cards/ReportLines.hpp"
#include "ui/widgets/TextFit.hpp"
#include "ui/Texts.hpp"
#include "ui/ZandrelUI.hpp"

namespace DISTRHO {
namespace {

namespace t = zd::ui::texts;

// Layout units of the card.
constexpr float kBeforeX = 106.0f;
constexpr float kAfterX = 184.0f;
constexpr float kTableWidth = 258.0f;
constexpr float kColumnGap = 14.0f;
constexpr float kRightMargin = 16.0f;
constexpr float kLabelWidth = 46.0f;
constexpr float kRowGap = 2.0f;

void coloured(const ImVec4& colour, const char* text) {
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::TextUnformatted(text);
  ImGui::PopStyleColor();
}

// The widths of the corrections list, in pixels.
struct ReportRowWidths {
  float label;  // the label column
  float wrap;   // the whole right column
  float zoom;
};

// One line of the corrections list: the label, then its text word-wrapped beside it.
void drawReportRow(const ReportRowWidths& widths, const char* label, const std::string& text) {
  const float x = ImGui::GetCursorPosX();
  coloured(zd::ui::colAccent, label);
  ImGui::SameLine();
  ImGui::SetCursorPosX(x + widths.label);
  const std::string wrapped = zd::ui::wrapText(text, widths.wrap - widths.label);
  coloured(zd::ui::mixColour(zd::ui::colText, zd::ui::colTextMuted, 0.25f), wrapped.c_str());
  // An item of no height: the spacing after it is the gap between rows.
  ImGui::Dummy(ImVec2(0.0f, kRowGap * widths.zoom - ImGui::GetStyle().ItemSpacing.y));
}

}  // namespace

void ZandrelUI::drawReportCard() {
  drawSectionTitle(t::kReportNumber, t::kReportTitle, nullptr);
  const float z = zoom;
  const zd::ui::ReportLines lines = zd::ui::reportLines(zuzoStatus.report, zuzoStatus);
  if (!lines.hasResult) {
    const std::string text = zd::ui::wrapText(t::kReportPlaceholder, ImGui::GetContentRegionAvail().x);
    coloured(zd::ui::colTextMuted, text.c_str());
    return;
  }

  const float avail = ImGui::GetContentRegionAvail().x;
  const ImVec2 start = ImGui::GetCursorPos();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * z, 2.0f * z));

  // Before/after table.
  ImGui::BeginGroup();
  auto cells = [&](const char* label, const ImVec4& labelColour, const char* before, const char* after,
                   const ImVec4& afterColour) {
    ImGui::SetCursorPosX(start.x);
    coloured(labelColour, label);
    ImGui::SameLine();
    ImGui::SetCursorPosX(start.x + kBeforeX * z);
    coloured(zd::ui::colTextMuted, before);
    ImGui::SameLine();
    ImGui::SetCursorPosX(start.x + kAfterX * z);
    coloured(afterColour, after);
  };
  cells("", zd::ui::colAccent, t::kReportBefore, t::kReportAfter, zd::ui::colTextMuted);
  for (const zd::ui::ReportTableRow& row : lines.table)
    cells(row.label, zd::ui::colAccent, row.before.c_str(), row.after.c_str(), *row.afterColour);
  ImGui::EndGroup();
  zd::ui::layoutProbe("report table", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());

  // Warnings and corrections.
  ImGui::SetCursorPos(ImVec2(start.x + (kTableWidth + kColumnGap) * z, start.y));
  ImGui::BeginGroup();
  if (fontSmall != nullptr) ImGui::PushFont(fontSmall);
  const ReportRowWidths widths{kLabelWidth * z, avail - (kTableWidth + kRightMargin) * z, z};
  for (const std::string& warning : lines.warnings)
    coloured(zd::ui::colRed, zd::ui::wrapText(warning, widths.wrap).c_str());
  for (const zd::ui::ReportCorrection& line : lines.corrections) drawReportRow(widths, line.label, line.text);
  if (fontSmall != nullptr) ImGui::PopFont();
  ImGui::EndGroup();
  zd::ui::layoutProbe("report column", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  ImGui::PopStyleVar();
}

}  // namespace DISTRHO
