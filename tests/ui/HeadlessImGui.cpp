/*
 * Runs Dear ImGui frames by hand with no window or renderer: the constructor makes the context and
 * font atlas, then each frame is beginFrame, the test's drawing and endFrame. Call setMouse before
 * beginFrame, because NewFrame is where Dear ImGui takes in the input.
 */
#include "HeadlessImGui.hpp"

#include "ui/look/Fonts.hpp"

namespace zd::test {

HeadlessImGui::HeadlessImGui(bool programFonts, float zoom) {
  context_ = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // no imgui.ini in the working folder
  io.LogFilename = nullptr;
  io.DisplaySize = ImVec2(1344, 1014);
  look.zoom = zoom;
  if (programFonts) {
    ui::buildFonts(look);
  } else {
    io.Fonts->AddFontDefault();
  }
  // Asking for the pixels builds the atlas, which NewFrame needs; the pixels themselves go unused.
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
}

HeadlessImGui::~HeadlessImGui() { ImGui::DestroyContext(context_); }

void HeadlessImGui::beginFrame(float dt) {
  ImGui::GetIO().DeltaTime = dt;
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
  ImGui::Begin("look", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoSavedSettings);
}

void HeadlessImGui::endFrame() {
  ImGui::End();
  ImGui::Render();
}

void HeadlessImGui::setMouse(ImVec2 pos, bool leftDown, bool rightDown) {
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = pos;
  io.MouseDown[0] = leftDown;
  io.MouseDown[1] = rightDown;
}

// Copies the vertices, so they outlive the next frame; `from` must not exceed the list's current
// vertex count.
std::vector<ImDrawVert> verticesFrom(const ImDrawList* list, int from) {
  return std::vector<ImDrawVert>(list->VtxBuffer.Data + from, list->VtxBuffer.Data + list->VtxBuffer.Size);
}

}  // namespace zd::test
