#pragma once
// The window a user interface lives in, as the UI base class reaches it. A host owns the
// window (or, in tests, a window-less Dear ImGui context), its main loop and its main-loop
// queue, and the plug-in connection. Every call is made on the main thread.
#include <cstdint>
#include <functional>
#include <string>

#include "host/FilePanel.hpp"

namespace DISTRHO {

class Plugin;
class UI;

// Mouse cursors in the numbering a UI uses (only these are ever set here).
enum MouseCursor : int {
  kMouseCursorArrow = 0,
  kMouseCursorCaret = 1,
  kMouseCursorCrosshair = 2,
  kMouseCursorHand = 3,
  kMouseCursorNotAllowed = 4,
  kMouseCursorLeftRight = 5,
  kMouseCursorUpDown = 6,
};

// What the window's sound goes out through, as far as the host knows it.
enum class SoundOutput : int {
  Host = 0,           // a plug-in host's own output
  Jack = 1,           // a JACK server
  DefaultDevice = 2,  // the system's default device (RtAudio)
  None = 3,           // no device at all: playback runs on a silent clock and cannot be heard
};

// One level of a square RGBA texture: side x side pixels, rows top to bottom.
struct TextureLevel {
  int side = 0;
  const std::uint8_t* pixels = nullptr;
};

class UiHost {
 public:
  virtual ~UiHost() = default;

  // The plug-in behind the window; may be null (the UI then shows that it is cut off).
  virtual Plugin* plugin() = 0;
  // Begin (started) or end of a host gesture on one parameter.
  virtual void editParameter(uint32_t index, bool started) = 0;
  virtual void setParameterValue(uint32_t index, float value) = 0;
  // Folder of the plug-in bundle the UI was loaded from; null for the standalone program.
  virtual const char* bundlePath() const = 0;

  virtual void setGeometryConstraints(uint32_t minWidth, uint32_t minHeight, bool keepAspectRatio,
                                      bool automaticallyScale, bool resizeNowIfNeeded) = 0;
  virtual void setSize(uint32_t width, uint32_t height) = 0;
  virtual uint32_t width() const = 0;
  virtual uint32_t height() const = 0;
  // Pixels per layout unit the system asks for (1 on an ordinary screen).
  virtual double scaleFactor() const = 0;
  // Usable width in pixels (without panels and docks) of the monitor that holds the mouse
  // pointer; 0 when unknown.
  virtual int screenPixelWidthUnderMouse() const { return 0; }
  // The room the window may take on its screen: the work area (without panels and docks)
  // of the monitor that holds the window's centre, less the window system's frame around
  // the window, in the units setSize takes; 0 x 0 when unknown.
  struct ScreenRoom {
    uint32_t width = 0;
    uint32_t height = 0;
  };
  virtual ScreenRoom windowRoom() const { return {}; }
  // Where playback is heard.
  virtual SoundOutput soundOutput() const { return SoundOutput::Host; }
  // Asks for a frame at the next main-loop turn.
  virtual void repaint() = 0;
  virtual void setCursor(int cursor) = 0;

  // Draws one Dear ImGui frame into the window: new frame, ui.onImGuiDisplay(), render.
  virtual void drawImGuiFrame(UI& ui) = 0;
  // Drops the renderer's font texture; the next frame uploads the font atlas again.
  virtual void destroyFontsTexture() = 0;
  // Makes a texture the renderer can draw from a square RGBA image and its smaller levels
  // (levels[0] the image, each next one half the side, down to 1 x 1): trilinear filtering,
  // clamped at the edges. Called inside a frame; leaves the renderer's own texture state as
  // it was. Returns the texture's name, or 0 when this host has no textures or could not
  // make one. The texture lives as long as the window.
  virtual uint32_t uploadTexture(const TextureLevel* levels, int count) {
    (void)levels;
    (void)count;
    return 0;
  }

  // Queues a job that runs on the main thread after the current frame, between frames.
  virtual void runOnMainLoop(std::function<void()> job) = 0;
  // Shows a file panel modally and returns when the user has closed it: path is the chosen
  // file as the file system spells it, empty when cancelled. False when no panel could be
  // shown at all. Called from a main-loop job, never inside a frame.
  virtual bool runFilePanel(const FilePanelRequest& request, std::string& path) = 0;
};

}  // namespace DISTRHO
