/*
 * Chooses the word, colour and motion of the status pill and paints it. statusPillLook reduces the
 * job code and the playback flags to a PillLook, whose fields match what drawStatusPill takes as
 * arguments. The drawing asks pillPulse for the dot's strength at the current ImGui time, so the
 * pulse needs no stored state.
 */
#include "ui/frame/StatusPill.hpp"

#include <cmath>

#include "ui/look/Palette.hpp"
#include "ui/Texts.hpp"
#include "ui/ZandrelUI.hpp"
#include "zuzo/Runner.hpp"

namespace zd::ui {

PillLook statusPillLook(prep::StatusCode code, bool busy, bool saving, bool playing, int playSource) {
  using prep::StatusCode;
  namespace t = ui::texts;
  PillLook look;
  look.pulsing = saving || busy;
  // Set before the early return for saving, so a save while idle leaves this false and the pill
  // shows its faint, steady dot without the glow.
  look.active = code != StatusCode::Idle;
  if (saving) {
    look.word = t::kPillSaving;
    look.colour = &colAccent;
    return look;
  }
  switch (code) {
    case StatusCode::Reading:
      look.word = t::kPillLoading;
      look.colour = &colBlue;
      break;
    case StatusCode::Analysing:
      look.word = t::kPillAnalyzing;
      look.colour = &colAccent;
      break;
    case StatusCode::Processing:
      look.word = t::kPillPreparing;
      look.colour = &colAccent;
      break;
    case StatusCode::Ready:
      // Playback changes the pill only in this state. Source 1 selects the original; any other
      // value counts as the prepared version.
      if (!playing) {
        look.word = t::kPillPrepared;
        look.colour = &colGreen;
      } else if (playSource == 1) {
        look.word = t::kPillPlayingOriginal;
        look.colour = &colRed;
      } else {
        look.word = t::kPillPlayingPrepared;
        look.colour = &colGreen;
      }
      break;
    case StatusCode::Error:
      look.word = t::kPillCantPrepare;
      look.colour = &colRed;
      break;
    case StatusCode::Aligning:
      look.word = t::kPillAligning;
      look.colour = &colAccent;
      break;
    // Idle has no case of its own and lands here, as would a code without a case.
    default:
      look.word = t::kPillNoFile;
      look.colour = &colTextMuted;
      break;
  }
  return look;
}

float pillPulse(bool pulsing, double t) {
  // The sine's peaks give 0.725 + 0.275 = 1 and 0.725 - 0.275 = 0.45; one breath lasts 2 pi / 5,
  // about 1.26 s.
  return pulsing ? 0.725f + 0.275f * static_cast<float>(std::sin(5.0 * t)) : 1.0f;
}

}  // namespace zd::ui

namespace DISTRHO {

void ZandrelUI::drawStatusPill(ImDrawList* dl, ImVec2 min, ImVec2 max, const char* word, ImVec2 wordSize,
                               const ImVec4& c, bool pulsing, bool active) {
  const float z = zoom;
  const float h = max.y - min.y;
  // A corner radius of half the height makes the ends semicircles.
  dl->AddRectFilled(min, max, ImGui::GetColorU32(zd::ui::mixColour(zd::ui::colCardBg, c, 0.18f)), h / 2);
  dl->AddRect(min, max, ImGui::GetColorU32(zd::ui::withAlpha(c, c.w * 0.85f)), h / 2, ImDrawFlags_RoundCornersAll, z);

  const ImVec2 dot(min.x + 14 * z, min.y + h / 2);
  const float p = zd::ui::pillPulse(pulsing, ImGui::GetTime());
  float dotAlpha = 0.45f;
  // The pulse scales both glow and dot here. Multiplying by c.w keeps the transparency of the
  // colour itself.
  if (active) {
    dl->AddCircleFilled(dot, 6.5f * z, ImGui::GetColorU32(zd::ui::withAlpha(c, c.w * 0.22f * p)), 20);
    dotAlpha = p;
  }
  dl->AddCircleFilled(dot, 3.6f * z, ImGui::GetColorU32(zd::ui::withAlpha(c, c.w * dotAlpha)), 16);
  dl->AddText(ImVec2(min.x + 26 * z, min.y + (h - wordSize.y) / 2),
              ImGui::GetColorU32(zd::ui::mixColour(c, zd::ui::colText, 0.12f)), word);
}

}  // namespace DISTRHO
