// Construction and destruction of the window object, and the factory the host calls.
#include "ui/ZandrelUI.hpp"

#include <cmath>

#include "core/Parameters.hpp"
#include "ui/look/Palette.hpp"
#include "ui/frame/WindowSize.hpp"

namespace DISTRHO {
ZandrelUI::ZandrelUI()
    : UI(0, 0, false), fileDrop(std::make_shared<zd::FileDrop::State>()) {
  accentColour = zd::ui::colAccent;
  zd::ui::initViewRecord(chainView);
  zd::initJobReport(masterStatus);

  windowScale = static_cast<float>(getScaleFactor());
  // The display scale times the size factor: a scale of 2 with a factor of 1.25 would draw at 2.5.
  // Zoom and both layout flags must be set before applyWindowSize reads them.
  zoom = windowScale * zd::ui::kSizeScales[fittingSizeIndex()];
  fontZoom = zoom;
  wideLayout = false;
  shortLayout = false;
  // ScaleAllSizes multiplies the sizes already in the style, so the style is reset first;
  // otherwise an earlier scale would compound. A size factor of 1 leaves the style untouched.
  if (std::fabs(zoom - windowScale) > 0.001f) {
    ImGui::GetStyle() = ImGuiStyle();
    ImGui::GetStyle().ScaleAllSizes(zoom);
  }
  applyWindowSize();

  imguiContext = ImGui::GetCurrentContext();
  buildFonts();
  refreshTheme(false);
  applyStyle();

  ImGuiIO& io = ImGui::GetIO();
  baseDoubleClickTime = io.MouseDoubleClickTime;
  io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableKeyboard;

  for (uint32_t i = 0; i < kParamCount; ++i) paramCache[i] = zd::parameterDefault(i);
  zd::ui::buildStylePresetIndex(zd::fit::kStylePresets, zd::fit::kStylePresetCount, 4, stylePresetGroups,
                                zd::fit::kStyleCategoryCount);
  zd::ui::buildFxPresetIndex(zd::fit::kFxPresets, zd::fit::kFxPresetCount, 5, fxPresetGroups,
                             zd::fit::kFxCategoryCount);
  viewMode = kVoraPage;
}

ZandrelUI::~ZandrelUI() {
  // Closing the window stops playback; the audio thread reads the flag.
  if (ZandrelPlugin* p = plugin()) p->runner().playing.store(false);
  // Ends the parameter gestures still open, as when the window closes in mid-drag, so that the
  // host is not left waiting for their end.
  for (uint32_t i = 0; i < kParamCount; ++i) {
    if (!gestureOpen[i]) continue;
    editParameter(i, false);
    gestureOpen[i] = false;
  }
  // A panel still showing keeps its state alive through its own reference.
  fileDrop.reset();
  fileDialog.state.reset();
}

// Null when the instance pointer is null or points to another Plugin class, so callers test the
// result before use.
ZandrelPlugin* ZandrelUI::plugin() const {
  return dynamic_cast<ZandrelPlugin*>(static_cast<Plugin*>(getPluginInstancePointer()));
}

int ZandrelUI::sizeIndex() const {
  const ZandrelPlugin* p = plugin();
  return p != nullptr ? zd::ui::sizeIndexFromValue(p->editorValue(zd::ui::kSizeEditorValue)) : 0;
}

void ZandrelUI::applyWindowSize() {
  const zd::ui::WindowPixels pixels = zd::ui::pageWindowPixels(zoom, wideLayout, shortLayout);
  // The constraints come before the size, so that a shrinking window is not held to the previous,
  // larger minimum.
  setGeometryConstraints(pixels.width, pixels.height, true, false, true);
  setSize(pixels.width, pixels.height);
}

UI* createUI() { return new ZandrelUI(); }

}  // namespace DISTRHO
