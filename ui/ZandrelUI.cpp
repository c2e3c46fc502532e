// Construction and destruction of the window object, and the factory the host calls.
#include "ui/ZandrelUI.hpp"

#include <cmath>

#include "core/Parameters.hpp"
#include "ui/BasicLook.hpp"

namespace DISTRHO {
namespace {

uint32_t roundedUnits(float units) { return static_cast<uint32_t>(std::lround(units)); }

}  // namespace

ZandrelUI::ZandrelUI()
    : UI(0, 0, false), accentColour(zd::ui::liveAccents().accent), fileDrop(std::make_shared<zd::FileDrop::State>()) {
  zd::ui::initViewRecord(chainView);
  zd::initJobReport(masterStatus);

  windowScale = static_cast<float>(getScaleFactor());
  zoom = windowScale * zd::ui::kSizeScales[sizeIndex()];
  fontZoom = zoom;
  wideLayout = false;
  shortLayout = false;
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
  zd::ui::buildStylePresetIndex(stylePresetGroups);
  zd::ui::buildFxPresetIndex(fxPresetGroups);
  viewMode = kVoraPage;
}

ZandrelUI::~ZandrelUI() {
  // Closing the window stops playback; the audio thread reads the flag.
  if (ZandrelPlugin* p = plugin()) p->runner().playing.store(false);
  for (uint32_t i = 0; i < kParamCount; ++i) {
    if (!gestureOpen[i]) continue;
    editParameter(i, false);
    gestureOpen[i] = false;
  }
  // A panel still showing keeps its state alive through its own reference.
  fileDrop.reset();
  fileDialog.state.reset();
}

ZandrelPlugin* ZandrelUI::plugin() const {
  return dynamic_cast<ZandrelPlugin*>(static_cast<Plugin*>(getPluginInstancePointer()));
}

int ZandrelUI::sizeIndex() const {
  const ZandrelPlugin* p = plugin();
  return p != nullptr ? zd::ui::sizeIndexFromEditorValue(p->editorValue(11)) : 0;
}

void ZandrelUI::applyWindowSize() {
  const float height = shortLayout ? kShortPageHeight : kPageHeight;
  const uint32_t w = roundedUnits(kPageWidth * zoom);
  const uint32_t h = roundedUnits(height * zoom);
  setGeometryConstraints(w, h, true, false, true);
  setSize(w, h);
}

UI* createUI() { return new ZandrelUI(); }

}  // namespace DISTRHO
