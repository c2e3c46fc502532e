/*
 * Paints the rule, the tagline and the version text straight onto the window's draw list, so the
 * footer adds no items and does not move the layout cursor. Positions are units scaled by the zoom
 * from the window's corner.
 */
#include "ui/frame/Footer.hpp"

#include "ui/LayoutProbe.hpp"
#include "ui/look/Palette.hpp"
#include "ui/Texts.hpp"
#include "ui/ZandrelUI.hpp"

namespace DISTRHO {

void ZandrelUI::drawFooter() {
  namespace t = zd::ui::texts;
  const float z = zoom;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 o = ImGui::GetWindowPos();
  const ImVec2 from(o.x + zd::ui::kFooterRuleLeft * z, o.y + zd::ui::kFooterRuleY * z);
  const ImVec2 to(o.x + zd::ui::kFooterRuleRight * z, o.y + zd::ui::kFooterRuleY * z);
  dl->AddLine(from, to, ImGui::GetColorU32(zd::ui::withAlpha(zd::ui::colLine, zd::ui::colLine.w * 0.7f)), 1.0f);
  zd::ui::layoutProbe("footer rule", from, to);

  if (fontSmall != nullptr) ImGui::PushFont(fontSmall);
  const float y = o.y + zd::ui::kFooterTextY * z;
  const ImVec4& muted = zd::ui::colTextMuted;
  dl->AddText(ImVec2(o.x + zd::ui::kFooterTextLeft * z, y), ImGui::GetColorU32(muted), t::kFooterTagline);
  // Measured while the small font is pushed, as the size depends on the current font. Subtracting
  // the width makes the text end at kFooterTextRight.
  const float versionWidth = ImGui::CalcTextSize(t::kFooterVersion).x;
  dl->AddText(ImVec2(o.x + zd::ui::kFooterTextRight * z - versionWidth, y),
              ImGui::GetColorU32(zd::ui::withAlpha(muted, muted.w * 0.8f)), t::kFooterVersion);
  // Repeats the condition of the push to keep the font stack balanced.
  if (fontSmall != nullptr) ImGui::PopFont();
}

}  // namespace DISTRHO
