// The knob menu "##knobmenu". Nothing in the Vora window opens it; a page with parameter
// knobs opens it with a context click.
#include "ui/widgets/KnobMenu.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/ParamRows.hpp"
#include "ui/widgets/CardFrame.hpp"
#include "ui/look/Palette.hpp"
#include "ui/edits/ParameterText.hpp"
#include "ui/Texts.hpp"
#include "ui/ZandrelUI.hpp"

namespace zd::ui {

float knobMenuValue(uint32_t index, float x, float minValue, float maxValue) {
  if (index < kModuleParamFirst) return std::clamp(x, minValue, maxValue);
  // The early return keeps this subtraction from wrapping, and the min holds an index past the
  // table on its last row instead of reading beyond it.
  const uint32_t row = std::min(index - kModuleParamFirst, kModuleParamCount - 1);
  const ParamSpec& limits = kModuleParams[row];
  // A NaN is unequal to itself. It must be replaced before the clamp, whose comparisons are both
  // false for it and would hand it back unchanged.
  if (!(x == x)) x = limits.def;
  x = std::clamp(x, limits.min, limits.max);
  if (limits.kind != kKindContinuous) x = std::round(x);
  return x;
}

bool parseKnobMenuText(const char* text, float& value) {
  if (text == nullptr) return false;
  char* end = nullptr;
  const float x = std::strtof(text, &end);
  // strtof leaves end at text when it read no number. Trailing characters are accepted, so "12abc"
  // gives 12, and an infinity is left to the clamp in knobMenuValue. On failure value keeps what
  // the caller had in it.
  if (end == text || std::isnan(x)) return false;
  value = x;
  return true;
}

void knobMenuValueText(uint32_t index, float value, char* text, size_t size) {
  if (index < kModuleParamFirst)
    formatRounded(text, size, "%.2f", value, 2);
  else
    formatParameterValue(static_cast<int32_t>(index - kModuleParamFirst), text, size, value);
}

}  // namespace zd::ui

namespace DISTRHO {

void ZandrelUI::drawKnobMenu() {
  namespace t = zd::ui::texts;
  zd::ui::KnobMenuState& menu = knobMenuState;
  // Cleared once used: left set, the request would open the popup again on the frame after the
  // user closed it.
  if (menu.openRequest) {
    ImGui::OpenPopup(t::kKnobMenuId);
    menu.openRequest = false;
  }
  if (!ImGui::BeginPopup(t::kKnobMenuId)) return;

  const uint32_t index = menu.paramIndex;
  // Each result is a string of its own, so two of them can stand in one snprintf call, as for the
  // range below.
  auto valueText = [index](float x) {
    char text[48];
    zd::ui::knobMenuValueText(index, x, text, sizeof text);
    return std::string(text);
  };
  auto setValue = [&](float x) {
    setParameterFromUi(index, true, zd::ui::knobMenuValue(index, x, menu.minValue, menu.maxValue));
  };
  // An index outside the cache shows as 0 rather than reading past it.
  const float current = index < kParamCount ? paramCache[index] : 0.0f;

  if (fontSmall != nullptr) ImGui::PushFont(fontSmall);
  ImGui::PushStyleColor(ImGuiCol_Text, zd::ui::colTextMuted);
  ImGui::TextUnformatted((menu.title + "   " + valueText(current)).c_str());
  ImGui::PopStyleColor();
  if (fontSmall != nullptr) ImGui::PopFont();
  ImGui::Separator();

  const std::string resetItem = std::string(t::kKnobMenuDefault) + valueText(menu.defaultValue) + t::kKnobMenuDefaultId;
  if (ImGui::MenuItem(resetItem.c_str())) {
    commitLabel = menu.title;
    setValue(menu.defaultValue);
  }

  ImGui::TextUnformatted(t::kKnobMenuTypeHint);
  ImGui::SetNextItemWidth(160.0f * zoom);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
  ImGui::PushStyleColor(ImGuiCol_Border, zd::ui::colFieldBorder);
  // The focus goes to the next widget submitted, so this must stay directly before the field.
  // Clearing the request keeps it from taking the focus again every frame.
  if (menu.focusRequest) {
    ImGui::SetKeyboardFocusHere();
    menu.focusRequest = false;
  }
  const ImGuiInputTextFlags flags =
      ImGuiInputTextFlags_CharsScientific | ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll;
  bool close = false;
  // True on Enter, not on each keystroke. Text that does not parse leaves the parameter and the
  // popup as they are; a number beyond the range is set at the nearest limit.
  if (ImGui::InputText(t::kKnobMenuField, menu.editText, sizeof menu.editText, flags)) {
    float typed = 0.0f;
    if (zd::ui::parseKnobMenuText(menu.editText, typed)) {
      commitLabel = menu.title;
      setValue(typed);
      close = true;
    }
  }
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();

  if (fontSmall != nullptr) ImGui::PushFont(fontSmall);
  ImGui::PushStyleColor(ImGuiCol_Text, zd::ui::colTextMuted);
  char range[128];
  std::snprintf(range, sizeof range, t::kKnobMenuRange, valueText(menu.minValue).c_str(),
                valueText(menu.maxValue).c_str());
  ImGui::TextUnformatted(range);
  ImGui::TextUnformatted(t::kKnobMenuFineHint);
  ImGui::PopStyleColor();
  if (fontSmall != nullptr) ImGui::PopFont();

  if (!undoHistory.empty()) {
    ImGui::Separator();
    const std::string undoItem = std::string(t::kUndoPrefix) + undoHistory.back().label + t::kKnobMenuUndoId;
    if (ImGui::MenuItem(undoItem.c_str(), isAaxBundle(getBundlePath()) ? nullptr : t::kUndoShortcut)) undoRedo(false);
  }
  // Closing is held back until the whole menu has been submitted. EndPopup must still follow, as
  // BeginPopup returned true.
  if (close) ImGui::CloseCurrentPopup();
  zd::ui::popupAppearAnimation(*this);
  ImGui::EndPopup();
}

}  // namespace DISTRHO
