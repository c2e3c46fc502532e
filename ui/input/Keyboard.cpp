// Which key events the window keeps from the host. Dear ImGui has already seen the event.
#include "ui/ZandrelUI.hpp"

namespace DISTRHO {
namespace {

bool isKey(const KeyboardEvent& event, char lower) {
  return event.key == static_cast<uint32_t>(lower) || event.key == static_cast<uint32_t>(lower - 'a' + 'A');
}

}  // namespace

bool ZandrelUI::onKeyboard(const KeyboardEvent& event) {
  UI::onKeyboard(event);
  const bool typing = ImGui::GetIO().WantTextInput;
  const bool control = (event.mod & kModifierControl) != 0;
  const bool shift = (event.mod & kModifierShift) != 0;
  const bool super = (event.mod & kModifierSuper) != 0;

  // The paste chord loads in the frame, or says why it does not; the host must not also
  // act on it.
  if ((viewMode == kVoraPage || masterRouting(plugin())) && control && isKey(event, 'v') && !typing) return true;

  if (event.press && !typing) {
    bool consumed = false;
    if (isKey(event, 'z') && control && !shift)
      consumed = !undoHistory.empty() || !pendingEdit.changes.empty();
    else if ((isKey(event, 'z') && control && shift) || (isKey(event, 'y') && control))
      consumed = !redoHistory.empty();
    else if (event.key == kKeyEscape)
      consumed = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
    else if (event.key == kKeyF1)
      consumed = true;
    else if ((isKey(event, 'f') || isKey(event, 'k')) && (control || super))
      consumed = true;
    if (consumed) {
      repaint();
      return true;
    }
  }
  return typing;
}

}  // namespace DISTRHO
