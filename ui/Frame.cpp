// The per-frame driver: copies of the plug-in's and the runner's state, dialog results,
// dropped and pasted paths, the page, then cursor, gesture ends and the history commit.
#include <algorithm>
#include <cmath>

#include "ui/PageRecord.hpp"
#include "ui/Texts.hpp"
#include "ui/ZandrelUI.hpp"

namespace DISTRHO {
namespace {

// NoTitleBar, NoResize, NoMove, NoScrollbar, NoScrollWithMouse, NoCollapse and
// NoBringToFrontOnFocus.
constexpr ImGuiWindowFlags kPageFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                        ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse |
                                        ImGuiWindowFlags_NoBringToFrontOnFocus;
static_assert(kPageFlags == 0x203F);

// Ctrl+V pressed in this frame, and no other modifier held.
bool pasteChordPressed() {
  const ImGuiIO& io = ImGui::GetIO();
  return io.KeyMods == ImGuiKeyModFlags_Ctrl && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_V), false);
}

}  // namespace

void ZandrelUI::onImGuiDisplay() {
  ImGuiIO& io = ImGui::GetIO();

  // 1. Edges of text input, for the idle callback.
  const bool typing = io.WantTextInput;
  if (typing && !textInputWasActive) {
    textInputBegan = true;
    textInputEnded = false;
  } else if (!typing && textInputWasActive) {
    textInputBegan = false;
    textInputEnded = true;
  }
  textInputWasActive = typing;

  // 2. Theme and logo.
  refreshTheme(true);
  loadLogo();

  // 3. A double click spans two frames at any frame rate.
  const float dt = std::clamp(io.DeltaTime, 0.0f, 0.5f);
  smoothedFrameTime = 0.1f * dt + 0.9f * smoothedFrameTime;
  io.MouseDoubleClickTime = baseDoubleClickTime + 2.0f * smoothedFrameTime;

  // 4. Without a plug-in the page only says so.
  ZandrelPlugin* p = plugin();
  if (p != nullptr) {
    // 5. Plug-in status and meters.
    p->statusSnapshot(pluginStatus);
    ZandrelPlugin::MeterSnapshot meters;
    p->meterSnapshot(meters);
    updateMeters(meters);

    // 6. The runner's status and settings, and its overview when a new result came, in one
    // copy under the runner's lock.
    zd::prep::Runner& runner = p->runner();
    runner.copyForFrame(zuzoStatus, zuzoSettings, waveOverview, waveGeneration);
    // 7. Live values, read without the lock.
    zuzoLive.progress = runner.progress.load();
    zuzoLive.playing = runner.playing.load();
    zuzoLive.playSource = runner.requestedSource.load();
    zuzoLive.playPosition = runner.positionSeconds.load();

    // 8. Notice toast; a notice already there when the window opened is not toasted.
    const double now = ImGui::GetTime();
    if (noticeSeen) {
      if (zuzoStatus.noticeCount != lastNoticeCount) {
        lastNoticeCount = zuzoStatus.noticeCount;
        toastUntil = now + kToastSeconds;
      }
    } else {
      noticeSeen = true;
      lastNoticeCount = zuzoStatus.noticeCount;
    }

    // 9. Stalled playback: the position has not moved at all since the last frame.
    if (zuzoLive.playing && zuzoLive.playPosition == lastPlayPosition) {
      if (positionStuckSince < 0.0) positionStuckSince = now;
    } else {
      positionStuckSince = -1.0;
    }
    lastPlayPosition = zuzoLive.playPosition;

    // 10. A finished panel.
    handleDialogResult(p);

    // 11. A dropped file; 12. a pasted path. Either loads, or says why it does not.
    takeDrop(p);
    if ((viewMode == kVoraPage || masterRouting(p)) && !io.WantTextInput && pasteChordPressed()) takePaste(p);
  }

  // 13. The full-window page.
  ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f), ImGuiCond_Always, ImVec2(0.0f, 0.0f));
  ImGui::SetNextWindowSize(ImVec2(static_cast<float>(getWidth()), static_cast<float>(getHeight())));
  ImGui::Begin(zd::ui::texts::kPageWindow, nullptr, kPageFlags);

  // 14. No engine: the one sentence, and nothing else this frame.
  const ImVec2 windowSize(static_cast<float>(getWidth()), static_cast<float>(getHeight()));
  if (p == nullptr) {
    ImGui::TextWrapped("%s", zd::ui::texts::kEngineUnreachable);
    ImGui::End();
    zd::ui::endPageRecord(windowSize);
    return;
  }

  // 15. The page.
  drawMainPage(p);
  ImGui::End();
  zd::ui::endPageRecord(windowSize);

  // 16. Cursor: a widget's request, else the caret over text input, else the hand over
  // any item, else the arrow; set on the window only when it changes.
  int cursor = requestedCursor;
  if (cursor < 0) {
    if (ImGui::GetMouseCursor() == ImGuiMouseCursor_TextInput)
      cursor = kMouseCursorCaret;
    else if (ImGui::IsAnyItemHovered() || ImGui::IsAnyItemActive())
      cursor = kMouseCursorHand;
    else
      cursor = kMouseCursorArrow;
  }
  requestedCursor = -1;
  if (cursor != currentCursor) {
    currentCursor = cursor;
    setCursor(cursor);
  }

  // 17. Gestures end and the history commits only with the button up, so a drag over
  // many frames is one gesture and one entry.
  if (!ImGui::IsMouseDown(0)) {
    for (uint32_t i = 0; i < kParamCount; ++i) {
      if (!gestureOpen[i]) continue;
      editParameter(i, false);
      gestureOpen[i] = false;
    }
    commitEdits();
  }
}

bool ZandrelUI::playbackStalled() const {
  return zuzoLive.playing && positionStuckSince >= 0.0 && ImGui::GetTime() - positionStuckSince > kStallSeconds;
}

bool ZandrelUI::toastShowing() const { return ImGui::GetTime() < toastUntil; }

bool ZandrelUI::inputNoticeShowing() const {
  if (inputNotice.text.empty() || inputNoticeSince < 0.0) return false;
  const double now = ImGui::GetTime();
  if (now >= inputNoticeSince + kToastSeconds) return false;
  // A notice of the runner that came later shows in its place.
  const bool runnerNotice = !zuzoStatus.notice.empty() && now < toastUntil;
  return !runnerNotice || inputNoticeSince >= toastUntil - kToastSeconds;
}

}  // namespace DISTRHO
