#pragma once
// A host without a window, for driving a UI in tests: its own Dear ImGui context (current
// while the UI lives), a fixed frame time, input set by the caller, scripted file panels
// and a record of what the UI asked of its host. Single-threaded: everything runs on the
// thread that owns the host.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/MainLoopQueue.hpp"
#include "host/ParameterFeed.hpp"
#include "host/UI.hpp"
#include "host/UiHost.hpp"

struct ImGuiContext;
struct ImGuiIO;

namespace DISTRHO {

class HeadlessHost final : public UiHost {
 public:
  // plugin may be null (a window whose engine cannot be reached). The plug-in outlives the host.
  explicit HeadlessHost(Plugin* plugin, double scaleFactor = 1.0);
  ~HeadlessHost() override;  // destroys the UI, then the Dear ImGui context

  HeadlessHost(const HeadlessHost&) = delete;
  HeadlessHost& operator=(const HeadlessHost&) = delete;

  // Builds the UI through createUI with this host's context current, then tells it every
  // parameter value. Replaces an existing UI.
  UI* createUi();
  void destroyUi();
  UI* ui() const { return ui_.get(); }

  // One main-loop turn: queued jobs, changed parameters, idle, then one frame of
  // deltaSeconds (the frame's input is whatever was set before).
  void turn(float deltaSeconds = 1.0f / 60.0f);
  // Only the queued jobs (the part of a turn between two frames).
  int runQueuedJobs() { return queue_.runPending(); }
  bool hasQueuedJobs() const { return !queue_.empty(); }

  ImGuiIO& io();
  ImGuiContext* context() const { return context_; }

  // Input for the following frames.
  void setMouse(float x, float y, bool leftDown);
  // A key by Dear ImGui's own key index (the ImGuiKey_ value mapped through io.KeyMap).
  void setKey(int imguiKey, bool down);
  void setModifiers(bool ctrl, bool shift = false, bool alt = false, bool super = false);
  void setClipboardText(const std::string& text) { clipboard_ = text; }
  void changeScaleFactor(double scale);
  void setPlugin(Plugin* plugin) { plugin_ = plugin; }
  // The plug-in bundle folder the UI is told it was loaded from; empty (the start value)
  // tells it none, as the standalone program does.
  void setBundlePath(std::string path) { bundlePath_ = std::move(path); }
  // Usable width in pixels of the screen under the mouse; 0 (the start value) is unknown.
  void setScreenWidth(int pixels) { screenWidth_ = pixels; }
  // Room for the window on its screen; 0 x 0 (the start value) is unknown.
  void setWindowRoom(uint32_t width, uint32_t height) { room_ = {width, height}; }
  void setSoundOutput(SoundOutput output) { soundOutput_ = output; }
  // Sizes the window as a host does on its own. With hold the host then keeps it there:
  // the UI's own size requests are still recorded (requestedWidth, requestedHeight) but
  // no longer carried out, until releaseSize.
  void forceSize(uint32_t width, uint32_t height, bool hold = true);
  void releaseSize() { holdSize_ = false; }

  // UiHost.
  Plugin* plugin() override { return plugin_; }
  void editParameter(uint32_t index, bool started) override;
  void setParameterValue(uint32_t index, float value) override;
  const char* bundlePath() const override { return bundlePath_.empty() ? nullptr : bundlePath_.c_str(); }
  void setGeometryConstraints(uint32_t minWidth, uint32_t minHeight, bool keepAspectRatio,
                              bool automaticallyScale, bool resizeNowIfNeeded) override;
  void setSize(uint32_t width, uint32_t height) override;
  uint32_t width() const override { return width_; }
  uint32_t height() const override { return height_; }
  double scaleFactor() const override { return scale_; }
  int screenPixelWidthUnderMouse() const override { return screenWidth_; }
  ScreenRoom windowRoom() const override { return room_; }
  SoundOutput soundOutput() const override { return soundOutput_; }
  void repaint() override { ++repaints; }
  void setCursor(int cursor) override;
  void drawImGuiFrame(UI& ui) override;
  void destroyFontsTexture() override { ++fontTextureDrops; }
  // Records the sides of the levels and hands out names 1, 2, ...; 0 with textureNames off.
  uint32_t uploadTexture(const TextureLevel* levels, int count) override;
  void runOnMainLoop(std::function<void()> job) override { queue_.post(std::move(job)); }
  bool runFilePanel(const FilePanelRequest& request, std::string& path) override;

  // What the UI asked for.
  struct Gesture {
    uint32_t index;
    bool started;
  };
  std::vector<Gesture> gestures;
  std::vector<std::pair<uint32_t, float>> parameterSets;
  std::vector<int> cursorChanges;  // every cursor the UI set, in order
  int fontTextureDrops = 0;
  bool textureNames = true;  // false: uploads get no texture name (0)
  std::vector<std::vector<int>> textureUploads;  // the level sides of every upload, in order
  int repaints = 0;
  int frames = 0;
  uint32_t minWidth = 0;
  uint32_t minHeight = 0;
  bool keepAspectRatio = false;
  uint32_t requestedWidth = 0;  // the last window size the UI asked for
  uint32_t requestedHeight = 0;
  int sizeRequests = 0;

  // Answers of the next file panels, oldest first. A panel with no answer left, or an
  // answer with shown false, counts as one that could not be shown.
  struct PanelAnswer {
    bool shown = true;
    std::string path;  // empty: the user cancelled
  };
  std::deque<PanelAnswer> panelAnswers;
  std::vector<FilePanelRequest> panelRequests;

 private:
  static const char* clipboardText(void* host);

  Plugin* plugin_;
  double scale_;
  std::string bundlePath_;
  int screenWidth_ = 0;
  ScreenRoom room_;
  SoundOutput soundOutput_ = SoundOutput::Host;
  bool holdSize_ = false;
  uint32_t width_ = kDefaultUiWidth;
  uint32_t height_ = kDefaultUiHeight;
  float frameTime_ = 1.0f / 60.0f;
  std::string clipboard_;
  ImGuiContext* context_ = nullptr;
  MainLoopQueue queue_;
  ParameterFeed feed_;
  std::unique_ptr<UI> ui_;
};

}  // namespace DISTRHO
