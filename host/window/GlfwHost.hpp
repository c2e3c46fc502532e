#pragma once
// The desktop window: a GLFW 3.3 window with an OpenGL 2.1 context, Dear ImGui's GLFW and
// OpenGL 2 back ends, a main loop with a main-loop queue that paces itself, and GTK 3 file
// panels.
//
// Pace: every turn of the loop runs the UI's idle callback and builds its frame, so the
// UI's per-frame work (the runner's status copy, toasts, tooltips, animations) keeps wall-
// clock time. A frame whose picture equals the one on the screen is not drawn. The loop
// turns at 60 Hz after input (in the last half second), at 30 Hz while only the pictures
// change (a new one drawn in the last half second: playback, a job's progress), and
// otherwise waits for events at most 100 ms a turn; any input ends a wait at once.
// 100 ms keeps the UI's rules on gaps between frames as they are at full rate: an item unseen
// for more than 0.2 s (popups), 0.25 s (hover fades, knob values) or 0.5 s (art clocks) counts
// as newly shown, and a calm window still sees every item in every turn.
//
// Threads: everything runs on the main thread (the one that called open). Only quit is
// read from elsewhere: a signal handler may set it, and the loop ends within one tick.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "host/KeyReplay.hpp"
#include "host/MainLoopQueue.hpp"
#include "host/ParameterFeed.hpp"
#include "host/UI.hpp"
#include "host/UiHost.hpp"
#include "host/window/PictureCanvas.hpp"
#include "host/window/PictureMemory.hpp"

struct GLFWwindow;
struct GLFWcursor;
struct GLFWmonitor;
struct ImGuiContext;

namespace DISTRHO {

// True when the environment names a display to open a window on: DISPLAY (X11) or
// WAYLAND_DISPLAY (where an X server for X11 programs normally runs beside it).
bool displayAvailable();

class GlfwHost final : public UiHost {
 public:
  // Opens the window, kDefaultUiWidth x kDefaultUiHeight, and makes its Dear ImGui context
  // current; null when no window can be made. plugin may be null and outlives the host.
  // sound says what the program's audio plays through, for the UI to tell the user.
  // While it opens, the window system's complaints are kept, not printed: when no window can
  // be made, openFailure() holds the first of them (empty when there was none), so that the
  // caller says it in its own one line.
  static std::unique_ptr<GlfwHost> open(Plugin* plugin, const char* title,
                                        SoundOutput sound = SoundOutput::DefaultDevice);
  static std::string openFailure();
  // Gives a window opened before its plug-in existed the plug-in and what its audio plays
  // through; call before run.
  void attach(Plugin* plugin, SoundOutput sound) {
    plugin_ = plugin;
    sound_ = sound;
  }
  ~GlfwHost() override;

  GlfwHost(const GlfwHost&) = delete;
  GlfwHost& operator=(const GlfwHost&) = delete;

  // Creates the UI, runs the main loop until the window is closed or quit is set, then
  // destroys the UI (the window stays until the host is destroyed). False when the UI
  // could not be created. makeUi replaces the program's createUI (tests use a probe UI).
  bool run(const std::atomic<bool>& quit, UI* (*makeUi)() = nullptr);

  // UiHost.
  Plugin* plugin() override { return plugin_; }
  void editParameter(uint32_t index, bool started) override;
  void setParameterValue(uint32_t index, float value) override;
  const char* bundlePath() const override { return nullptr; }
  void setGeometryConstraints(uint32_t minWidth, uint32_t minHeight, bool keepAspectRatio,
                              bool automaticallyScale, bool resizeNowIfNeeded) override;
  void setSize(uint32_t width, uint32_t height) override;
  uint32_t width() const override;
  uint32_t height() const override;
  double scaleFactor() const override;
  // The first monitor whose rectangle holds the pointer, else the primary one; its work
  // area's width in framebuffer pixels (window coordinates are logical units on Wayland).
  int screenPixelWidthUnderMouse() const override;
  // The work area of the monitor holding the window's centre (else the primary one), less
  // the frame the window manager puts round the window.
  ScreenRoom windowRoom() const override;
  SoundOutput soundOutput() const override { return sound_; }
  void repaint() override { repaintDue_ = true; }
  void setCursor(int cursor) override;
  void drawImGuiFrame(UI& ui) override;
  void destroyFontsTexture() override;
  uint32_t uploadTexture(const TextureLevel* levels, int count) override;
  void runOnMainLoop(std::function<void()> job) override { queue_.post(std::move(job)); }
  bool runFilePanel(const FilePanelRequest& request, std::string& path) override;

 private:
  GlfwHost(Plugin* plugin, GLFWwindow* window);
  // The monitor holding the window's centre, else the primary one (null when none).
  GLFWmonitor* monitorOfWindow() const;
  // Moves the window in from the right and bottom edges of its monitor's work area where
  // it would cross them and the area has room for it.
  void keepOnScreen();
  void installCallbacks();
  void destroyUi();

  static GlfwHost* from(GLFWwindow* window);
  static void onKey(GLFWwindow* window, int key, int scancode, int action, int mods);
  static void onChar(GLFWwindow* window, unsigned int codepoint);
  static void onMouseButton(GLFWwindow* window, int button, int action, int mods);
  static void onScroll(GLFWwindow* window, double dx, double dy);
  static void onCursorEnter(GLFWwindow* window, int entered);
  static void onFocus(GLFWwindow* window, int focused);
  static void onDrop(GLFWwindow* window, int count, const char** paths);
  static void onContentScale(GLFWwindow* window, float xscale, float yscale);
  static void onCursorMove(GLFWwindow* window, double x, double y);
  static void onRefresh(GLFWwindow* window);
  static void onFramebufferSize(GLFWwindow* window, int width, int height);

  // Something the user did: frames at full rate, starting now.
  void noteInput();
  // Hands Dear ImGui and the UI this frame's share of the held key events.
  void replayKeys();

  Plugin* plugin_;
  GLFWwindow* window_;
  SoundOutput sound_ = SoundOutput::DefaultDevice;
  ImGuiContext* context_ = nullptr;
  bool imguiGlfw_ = false;
  bool imguiGl_ = false;
  GLFWcursor* cursors_[7] = {};
  bool repaintDue_ = true;
  // Time of the last input or the last new picture drawn; true when input ended a wait.
  PictureCanvas canvas_;
  double lastInput_ = 0.0;
  double lastPicture_ = 0.0;
  bool woken_ = false;
  KeyReplay keys_;
  PictureMemory picture_;
  MainLoopQueue queue_;
  ParameterFeed feed_;
  std::unique_ptr<UI> ui_;
};

}  // namespace DISTRHO
