#pragma once
// Base class of a plug-in's user interface, drawn with Dear ImGui inside a host window.
//
// Threads: everything here runs on the main thread. The host constructs the UI through
// createUI after it has made its Dear ImGui context current, calls parameterChanged for
// every parameter once and then for each change, uiIdle at its idle rate, onDisplay when
// a frame is due, onKeyboard for key events (after Dear ImGui has seen them) and
// onFilesDropped for files dropped on the window, and destroys the UI before the plug-in.
#include <cstdint>
#include <string>
#include <vector>

#include "host/UiHost.hpp"

namespace DISTRHO {

// The size a UI gets when it asks for none.
inline constexpr uint32_t kDefaultUiWidth = 960;
inline constexpr uint32_t kDefaultUiHeight = 724;

// Modifier bits of KeyboardEvent::mod.
enum : uint32_t {
  kModifierShift = 1u << 0,
  kModifierControl = 1u << 1,
  kModifierAlt = 1u << 2,
  kModifierSuper = 1u << 3,
};

// Keys that have no character (KeyboardEvent::key); characters are their own code.
enum : uint32_t {
  kKeyBackspace = 0x08,
  kKeyEscape = 0x1B,
  kKeyDelete = 0x7F,
  kKeyF1 = 0xE000,
  kKeyF2, kKeyF3, kKeyF4, kKeyF5, kKeyF6, kKeyF7, kKeyF8, kKeyF9, kKeyF10, kKeyF11, kKeyF12,
};

struct KeyboardEvent {
  bool press = false;  // false: released
  uint32_t key = 0;    // the character ('v', 'V' with Shift) or one of the kKey values
  uint32_t mod = 0;    // kModifier bits
};

class UI {
 public:
  // width and height 0 keep the host's default size (kDefaultUiWidth x kDefaultUiHeight).
  explicit UI(uint32_t width = 0, uint32_t height = 0, bool automaticallyScaleAndSetAsMinimumSize = false);
  virtual ~UI();

  UI(const UI&) = delete;
  UI& operator=(const UI&) = delete;

  // Host services.
  void* getPluginInstancePointer() const;
  void editParameter(uint32_t index, bool started);
  void setParameterValue(uint32_t index, float value);
  const char* getBundlePath() const;
  void setGeometryConstraints(uint32_t minWidth, uint32_t minHeight, bool keepAspectRatio,
                              bool automaticallyScale = false, bool resizeNowIfNeeded = false);
  void setSize(uint32_t width, uint32_t height);
  uint32_t getWidth() const;
  uint32_t getHeight() const;
  double getScaleFactor() const;
  // Usable width in pixels of the monitor under the mouse pointer; 0 when unknown.
  int getScreenPixelWidthUnderMouse() const;
  // Room for the window on its screen (see UiHost::windowRoom); 0 x 0 when unknown.
  UiHost::ScreenRoom getWindowRoom() const;
  void repaint();
  void setCursor(int cursor);
  SoundOutput getSoundOutput() const;
  UiHost& getHost() const { return *host_; }

  // Called by the host.
  // Draws the window; the base has the host run one Dear ImGui frame (onImGuiDisplay).
  virtual void onDisplay();
  // Whether the UI consumed the key event; the base consumes nothing.
  virtual bool onKeyboard(const KeyboardEvent& event);
  virtual void onImGuiDisplay() = 0;
  virtual void parameterChanged(uint32_t index, float value) = 0;
  virtual void uiIdle() {}
  virtual void uiScaleFactorChanged(double scaleFactor) { (void)scaleFactor; }
  // Files dropped on the window, in the order the system gives them.
  virtual void onFilesDropped(const std::vector<std::string>& paths) { (void)paths; }

 private:
  UiHost* host_;
};

// The host a UI constructed next on this thread belongs to (set by the host right before
// createUI; each UI constructor takes it and clears it). A UI built without one talks to a
// host with no window and no plug-in.
void setNextUiHost(UiHost* host);

// Implemented by the program: allocates and constructs the one UI object.
UI* createUI();

}  // namespace DISTRHO
