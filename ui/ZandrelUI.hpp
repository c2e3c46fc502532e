#pragma once
// DISTRHO::ZandrelUI: the application's one window, drawn with Dear ImGui. It keeps the UI's
// copies of the plug-in's state current, routes finished file-panel results, dropped files
// and pasted paths to the Vora runner (or the master file job, or learning from a file),
// draws the page and closes parameter gestures.
//
// Threads: main thread only. It reaches the plug-in through the host's instance pointer
// (which may be null), changes parameters only through the host's parameter calls, sends
// Vora requests through the runner's functions and takes the runner's frame copy (status,
// settings, and the overview when a new result came) once per frame, in one call that holds
// the runner's mutex for the copy alone. Playback is read from and written to the runner's
// atomics without the lock.
//
// The members are public view state: the page's cards (one file each) and the tests read
// and write them by name. The look kit's members (zoom, fonts, theme state, tooltip and
// cursor requests, accent colour, animation maps) come from zd::ui::LookState, so the drawing
// helpers take the UI object where they take a LookState.
#include <imgui.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/ParamRows.hpp"
#include "core/ZandrelPlugin.hpp"
#include "host/UI.hpp"
#include "master/job/FileJob.hpp"
#include "ui/cards/AmountCardModel.hpp"
#include "ui/edits/ChainView.hpp"
#include "ui/edits/EditHistory.hpp"
#include "ui/input/FileDialog.hpp"
#include "ui/input/FileDrop.hpp"
#include "ui/input/PathVerdict.hpp"
#include "ui/widgets/Knob.hpp"
#include "ui/widgets/KnobMenu.hpp"
#include "ui/frame/Logo.hpp"
#include "ui/frame/WindowSize.hpp"
#include "ui/look/LookState.hpp"
#include "ui/Meters.hpp"
#include "ui/edits/PresetIndex.hpp"
#include "ui/frame/ViewModes.hpp"
#include "zuzo/Runner.hpp"

namespace DISTRHO {

class ZandrelUI : public UI, public zd::ui::LookState {
 public:
  static constexpr uint32_t kParamCount = 430;
  static constexpr int kVoraPage = 3;
  static constexpr double kToastSeconds = 9.0;
  static constexpr double kStallSeconds = 0.8;

  // The runner's live values, read after the status copy each frame, so that every card
  // reads one set per frame.
  struct LivePlayback {
    float progress = 0.0f;
    bool playing = false;
    int32_t playSource = 0;  // 0 the prepared take, 1 the source
    double playPosition = 0.0;
  };

  ZandrelUI();
  ~ZandrelUI() override;

  // Framework overrides.
  void onDisplay() override;
  bool onKeyboard(const KeyboardEvent& event) override;
  void onImGuiDisplay() override;
  void parameterChanged(uint32_t index, float value) override;
  void uiIdle() override;
  void uiScaleFactorChanged(double scale) override;
  void onFilesDropped(const std::vector<std::string>& paths) override;

  // The frame's steps.
  void handleDialogResult(ZandrelPlugin* plugin);
  void updateMeters(const ZandrelPlugin::MeterSnapshot& snapshot);
  // Sends a dropped or pasted path where the page shown wants it.
  void routePath(ZandrelPlugin* plugin, const std::string& path);
  // The frame's dropped file and pasted clipboard: loaded, or the load card says why not.
  void takeDrop(ZandrelPlugin* plugin);
  void takePaste(ZandrelPlugin* plugin);
  // The load card's line for a paste or a drop that loaded nothing (or left files), shown
  // from now on for as long as a notice is.
  void showInputNotice(zd::RefusalLine line);
  // That line is showing, and is newer than the runner's notice.
  bool inputNoticeShowing() const;
  // The master page is shown in a wide window (never in this one).
  bool masterRouting(ZandrelPlugin* plugin) const;
  // Puts a save request for the mastered file on the plug-in's master file job.
  void requestMasterSave(ZandrelPlugin* plugin, const std::string& path);
  void drawMainPage(ZandrelPlugin* plugin);

  // Every parameter change the window makes: opens the host gesture on the first change
  // (endGesture closes it at once), sets the value through the host and records it for the
  // edit history, except for bypass and the A/B switch and while an undo replays.
  void setParameterFromUi(uint32_t index, bool endGesture, float value);
  // Turns the pending edit into one history entry (called with the mouse button up).
  void commitEdits();
  // Takes back the latest entry (redo false) or does again the latest undone one.
  void undoRedo(bool redo);
  std::string parameterLabel(uint32_t index) const;
  // Puts back the editor values an undo keeps (view mode, window size and the others that
  // the restored state does not decide) wherever the restore changed them.
  void restoreEditorValues(ZandrelPlugin* plugin, const float* savedEditorValues);
  void drawKnobMenu();
  // The window lives in a plug-in host that resizes and keeps the keyboard on its own (its
  // bundle path ends in ".aaxplugin"); never the standalone window.
  static bool isAaxBundle(const char* path);

  // View modes 0..4 (stored as editor value 0): 1 and 2 the normal page, 4 the short one,
  // 0 and 3 the wide page with the zoom fitted to the screen under the mouse. Applies
  // layout, zoom, geometry constraints and window size.
  void setViewMode(int mode);
  // Usable width in pixels of the screen holding the mouse pointer; 0 when unknown.
  int screenPixelWidthUnderMouse() const;
  // One step of the host-size watchdog, run by the idle callback inside plug-in hosts that
  // resize the window on their own.
  void watchHostSize();

  // Theme, style and fonts (the look kit) and the logo.
  void refreshTheme(bool perFrame);
  void applyStyle();
  void buildFonts();
  void loadLogo();

  // Window size: stores size index 0..3 (M, S, L, XL) and applies zoom, geometry
  // constraints and window size; the invisible size button over the header badge.
  void applyWindowSize(int index);
  void drawSizeButton(const char* id, ImVec2 min, ImVec2 max);
  // The heading of a card and the load card's progress bar, at the ImGui cursor.
  void drawSectionTitle(const char* number, const char* title, const char* subtitle);
  void drawProgressBar(const char* text, const ImVec4& accent, float fraction, float width);

  // The page frame: header, the six card sections and the footer.
  void drawHeader();
  void drawStatusPill(ImDrawList* drawList, ImVec2 min, ImVec2 max, const char* word, ImVec2 wordSize,
                      const ImVec4& colour, bool pulsing, bool active);
  void drawLogo(ImDrawList* drawList, bool spinning, ImVec2 centre, float side);
  void drawThemeButton(float x, float y, float height);
  void drawThemePopup(ImVec2 anchor, ImVec2 pivot);
  // One card at (x + pageOffsetX, y) x zoom: the card frame in the accent colour (the muted
  // text colour and the inactive look without one), then a transparent, bordered child
  // region `name` of the card's size in which `body` runs. While the body runs the accent
  // colour is the card's; it is restored afterwards (ui/frame/CardLayout.cpp).
  void drawCardSection(const char* name, const std::function<void()>& body, bool scroll, const ImVec4* accent,
                       bool enabled, float x, float y, float w, float h);
  void drawZuzoPage(ZandrelPlugin* plugin);
  void drawFooter();

  // The six card bodies, each in its own file under ui/cards/.
  void drawLoadCard(ZandrelPlugin* plugin);
  // The load button's right-click menu, which loads a copied file path.
  void drawLoadMenu(ZandrelPlugin* plugin);
  void drawAmountCard(ZandrelPlugin* plugin);
  void drawListenCard(ZandrelPlugin* plugin);
  void drawReportCard();
  void drawAlignCard(ZandrelPlugin* plugin);
  void drawSaveCard(ZandrelPlugin* plugin);

  // The plug-in behind the window, or null.
  ZandrelPlugin* plugin() const;
  // Playback runs and its position has stood still for more than 0.8 s.
  bool playbackStalled() const;
  // The notice toast is showing.
  bool toastShowing() const;

  // --- View state, in declared order ---
  bool textInputWasActive = false;
  bool textInputBegan = false;
  bool textInputEnded = false;
  zd::ui::HostSizeWatch hostSizeWatch;
  float baseDoubleClickTime = 0.3f;
  float smoothedFrameTime = 1.0f / 60.0f;
  std::string menuPastePath;
  std::string flashText;
  double flashTime = -10.0;
  zd::ui::KnobMenuState knobMenuState;
  ImGuiID hoverId = 0;
  float hoverTime = 0.0f;
  bool wideLayout = false;
  bool shortLayout = false;
  float windowScale = 1.0f;
  zd::ui::ChainView chainView;
  zd::master::FileJob::Status masterStatus;
  int32_t masterSaveBitDepth = 24;
  int32_t dialogPurpose = 0;  // 0 Vora take, 1 master file, 2 lead vocal, 3 learn from a file
  ImGuiContext* imguiContext = nullptr;
  int32_t viewMode = kVoraPage;
  float pageOffsetX = 0.0f;
  std::vector<zd::ui::UndoEntry> undoHistory;  // oldest first, at most 200
  std::vector<zd::ui::UndoEntry> redoHistory;  // the latest undone last
  zd::ui::UndoEntry pendingEdit;
  bool replaying = false;
  std::string commitLabel;
  zd::ui::KnobDisplayMap knobDisplayValues;
  bool rebuildPending = false;
  float paramCache[kParamCount] = {};
  bool gestureOpen[kParamCount] = {};
  ZandrelPlugin::StatusSnapshot pluginStatus;
  zd::ui::MeterDisplay meterDisplay;
  std::vector<zd::ui::PresetIndexEntry> stylePresetGroups[3];
  std::vector<zd::ui::PresetIndexEntry> fxPresetGroups[6];
  int32_t styleCategory = 0;
  int32_t fxCategory = 0;
  zd::ui::LogoState logoState;
  int32_t currentCursor = -1;
  // zuzoStatus, zuzoSettings, waveOverview and waveGeneration are the runner's frame copy
  // (Runner::copyForFrame), taken at the start of each frame; waveGeneration is the
  // generation the overview was copied at, -1 before the first copy.
  zd::prep::Status zuzoStatus;
  LivePlayback zuzoLive;
  zd::prep::WaveOverview waveOverview;
  int32_t waveGeneration = -1;
  zd::prep::Settings zuzoSettings;
  zd::FileDialog::Holder fileDialog;
  std::shared_ptr<zd::FileDrop::State> fileDrop;
  float zuzoAmounts[zd::ui::kAmountKnobCount] = {
      zd::ui::kAmountKnobs[0].defaultPercent, zd::ui::kAmountKnobs[1].defaultPercent,
      zd::ui::kAmountKnobs[2].defaultPercent, zd::ui::kAmountKnobs[3].defaultPercent,
      zd::ui::kAmountKnobs[4].defaultPercent};
  float zuzoTargetLufs = zd::ui::defaultShown(zd::prep::Control::targetLufs);
  bool zuzoEditing = false;
  double lastPlayPosition = -1.0;
  double positionStuckSince = -1.0;
  bool noticeSeen = false;
  int32_t lastNoticeCount = 0;
  double toastUntil = 0.0;
  int32_t saveBitDepth = 24;
  zd::RefusalLine inputNotice;    // the last paste or drop that loaded nothing, or left files
  double inputNoticeSince = -1.0;  // ImGui time it came; -1 hidden

 private:
  // The window size for the current zoom and layouts: geometry constraints, then the size.
  void applyWindowSize();
  // The watchdog's restore of the last size that fitted.
  void restoreRememberedSize();
  int sizeIndex() const;
  // The room for the window on its screen (0 x 0 when unknown).
  zd::ui::WindowPixels screenRoom() const;
  // The stored size, or the largest that fits the screen when it does not, which is then
  // stored in its place (the remembered size on a smaller screen).
  int fittingSizeIndex();
};

}  // namespace DISTRHO
