// Display, idle and scale-factor callbacks.
#include <cmath>
#include <cstring>

#include "ui/frame/WindowSize.hpp"
#include "ui/ZandrelUI.hpp"

namespace DISTRHO {

bool ZandrelUI::isAaxBundle(const char* path) {
  if (path == nullptr) return false;
  const size_t length = std::strlen(path);
  static const char kSuffix[] = ".aaxplugin";
  const size_t suffix = sizeof kSuffix - 1;
  return length >= 10 && length >= suffix && std::strcmp(path + length - suffix, kSuffix) == 0;
}

void ZandrelUI::onDisplay() {
  refreshTheme(false);
  if (rebuildPending && imguiContext != nullptr) {
    rebuildPending = false;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(imguiContext);
    ImGui::GetStyle() = ImGuiStyle();
    ImGui::GetStyle().ScaleAllSizes(zoom);
    applyStyle();
    buildFonts();
    // The renderer uploads the new atlas on the next frame.
    getHost().destroyFontsTexture();
    ImGui::SetCurrentContext(previous);
  }
  UI::onDisplay();
}

void ZandrelUI::uiIdle() {
  const bool aax = isAaxBundle(getBundlePath());
  // Plug-in hosts that keep the keyboard would take focus here on textInputBegan and give
  // it back on textInputEnded; the edges are consumed either way.
  textInputBegan = false;
  textInputEnded = false;
  if (aax) watchHostSize();
  repaint();
}

void ZandrelUI::uiScaleFactorChanged(double scale) {
  const float s = static_cast<float>(scale);
  if (!(s > 0.0f) || std::fabs(s - windowScale) < 0.01f) return;
  windowScale = s;
  const float z = s * zd::ui::kSizeScales[fittingSizeIndex()];
  wideLayout = false;
  if (std::fabs(z - zoom) >= 0.01f) {
    zoom = z;
    rebuildPending = true;
  }
  applyWindowSize();
  repaint();
}

}  // namespace DISTRHO
