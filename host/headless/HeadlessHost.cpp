/*
 * Runs a user interface without a window, on a Dear ImGui context of its own. The caller builds
 * the UI with createUi, sets mouse and keys, and calls turn for each step; what the UI asks of its
 * host is recorded in public fields for the caller to read. Dear ImGui works on one global current
 * context, so createUi, turn and the input setters select this host's context first.
 */
#include "host/headless/HeadlessHost.hpp"

#include <imgui.h>

#include "host/Plugin.hpp"

namespace DISTRHO {

HeadlessHost::HeadlessHost(Plugin* plugin, double scaleFactor) : plugin_(plugin), scale_(scaleFactor) {
  IMGUI_CHECKVERSION();
  context_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  // Null file names keep Dear ImGui from reading or writing its settings and log files.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.GetClipboardTextFn = &HeadlessHost::clipboardText;
  io.ClipboardUserData = this;
  // The key map of an ordinary desktop back end: letters by their upper-case code.
  for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = 256 + key;
  io.KeyMap[ImGuiKey_A] = 'A';
  io.KeyMap[ImGuiKey_C] = 'C';
  io.KeyMap[ImGuiKey_V] = 'V';
  io.KeyMap[ImGuiKey_X] = 'X';
  io.KeyMap[ImGuiKey_Y] = 'Y';
  io.KeyMap[ImGuiKey_Z] = 'Z';
  io.DisplaySize = ImVec2(static_cast<float>(width_), static_cast<float>(height_));
  // The style starts at the window's scale, as the fonts a UI builds for it do.
  if (scale_ > 0.0 && scale_ != 1.0) ImGui::GetStyle().ScaleAllSizes(static_cast<float>(scale_));
}

HeadlessHost::~HeadlessHost() {
  // The UI goes first, while its context still exists and is current; the context goes last.
  destroyUi();
  queue_.clear();
  ImGui::DestroyContext(context_);
}

UI* HeadlessHost::createUi() {
  // The old UI is destroyed before the new one is built, so two never share the context.
  destroyUi();
  ImGui::SetCurrentContext(context_);
  setNextUiHost(this);
  ui_.reset(createUI());
  // If createUI built no UI, the slot would still name this host, and a later UI on this thread
  // would take it.
  setNextUiHost(nullptr);
  if (ui_ && plugin_) feed_.sendAll(*plugin_, *ui_);
  return ui_.get();
}

void HeadlessHost::destroyUi() {
  if (!ui_) return;
  ImGui::SetCurrentContext(context_);
  ui_.reset();
}

void HeadlessHost::turn(float deltaSeconds) {
  ImGui::SetCurrentContext(context_);
  frameTime_ = deltaSeconds;
  // Queued jobs run here, before the frame begins, since they must not run inside one; they run
  // even without a UI.
  queue_.runPending();
  if (!ui_) return;
  if (plugin_) feed_.sendChanged(*plugin_, *ui_);
  ui_->uiIdle();
  ui_->onDisplay();
}

ImGuiIO& HeadlessHost::io() {
  ImGui::SetCurrentContext(context_);
  return ImGui::GetIO();
}

void HeadlessHost::setMouse(float x, float y, bool leftDown) {
  ImGuiIO& in = io();
  in.MousePos = ImVec2(x, y);
  in.MouseDown[0] = leftDown;
}

void HeadlessHost::setKey(int imguiKey, bool down) {
  ImGuiIO& in = io();
  // Goes through the key map set in the constructor: ImGuiKey_V becomes 'V', so KeysDown[86]
  // changes. An index outside the array is ignored.
  const int index = in.KeyMap[imguiKey];
  if (index >= 0 && index < static_cast<int>(IM_ARRAYSIZE(in.KeysDown))) in.KeysDown[index] = down;
}

void HeadlessHost::setModifiers(bool ctrl, bool shift, bool alt, bool super) {
  ImGuiIO& in = io();
  in.KeyCtrl = ctrl;
  in.KeyShift = shift;
  in.KeyAlt = alt;
  in.KeySuper = super;
}

void HeadlessHost::changeScaleFactor(double scale) {
  scale_ = scale;
  if (ui_) ui_->uiScaleFactorChanged(scale);
}

void HeadlessHost::editParameter(uint32_t index, bool started) { gestures.push_back({index, started}); }

void HeadlessHost::setParameterValue(uint32_t index, float value) {
  parameterSets.emplace_back(index, value);
  if (plugin_) plugin_->setParameterValue(index, value);
}

void HeadlessHost::setGeometryConstraints(uint32_t minW, uint32_t minH, bool keepAspect, bool, bool resizeNow) {
  minWidth = minW;
  minHeight = minH;
  keepAspectRatio = keepAspect;
  // Each side grows to its minimum separately and never shrinks: 960 x 724 with a minimum of 1440
  // x 700 becomes 1440 x 724.
  if (resizeNow && !holdSize_) {
    if (width_ < minW) width_ = minW;
    if (height_ < minH) height_ = minH;
  }
}

void HeadlessHost::setSize(uint32_t width, uint32_t height) {
  requestedWidth = width;
  requestedHeight = height;
  ++sizeRequests;
  // The request is recorded even when forceSize holds the size, so asked and actual size can
  // differ.
  if (holdSize_) return;
  width_ = width;
  height_ = height;
}

void HeadlessHost::forceSize(uint32_t width, uint32_t height, bool hold) {
  width_ = width;
  height_ = height;
  holdSize_ = hold;
}

void HeadlessHost::setCursor(int cursor) { cursorChanges.push_back(cursor); }

void HeadlessHost::drawImGuiFrame(UI& ui) {
  ImGui::SetCurrentContext(context_);
  ImGuiIO& in = ImGui::GetIO();
  // The atlas must be built before NewFrame, which asserts on an unbuilt one.
  if (!in.Fonts->IsBuilt()) {
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    in.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    in.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(1)));
  }
  in.DisplaySize = ImVec2(static_cast<float>(width_), static_cast<float>(height_));
  // Dear ImGui requires a positive time step after its first frame, so zero or less becomes a tiny
  // one.
  in.DeltaTime = frameTime_ > 0.0f ? frameTime_ : 1e-6f;
  ImGui::NewFrame();
  ui.onImGuiDisplay();
  ImGui::Render();
  ++frames;
}

uint32_t HeadlessHost::uploadTexture(const TextureLevel* levels, int count) {
  std::vector<int> sides;
  for (int k = 0; k < count; ++k) sides.push_back(levels[k].side);
  textureUploads.push_back(sides);
  // The upload is recorded even when no name is given. Otherwise the first upload gets name 2, the
  // second 3.
  if (!textureNames) return 0;
  // Name 1 is the font atlas's stand-in.
  return static_cast<uint32_t>(textureUploads.size()) + 1;
}

bool HeadlessHost::runFilePanel(const FilePanelRequest& request, std::string& path) {
  panelRequests.push_back(request);
  path.clear();
  // Prepared answers are used up in order; with none left, the call reports that no panel could be
  // shown and path stays empty.
  if (panelAnswers.empty()) return false;
  const PanelAnswer answer = panelAnswers.front();
  panelAnswers.pop_front();
  if (!answer.shown) return false;
  path = answer.path;
  return true;
}

const char* HeadlessHost::clipboardText(void* host) {
  // The pointer refers to the host's own string, so it holds only until that string changes.
  return static_cast<HeadlessHost*>(host)->clipboard_.c_str();
}

}  // namespace DISTRHO
