#pragma once
// Key and character events held between frames. Dear ImGui 1.86 reads each key's state once
// a frame, so a press and release that both arrive before one frame would leave no trace: a
// quick Ctrl+V would be lost. It also reads the modifiers as they stand at the end of the
// frame's events, so a V pressed in a frame whose events also release Ctrl is seen as a plain
// V. The window therefore hands the events over in arrival order, a frame's worth at a time,
// where a frame's worth ends before the second change of any key and before any change that
// follows a press: every key pressed in a frame is seen with the keys held as they were when
// it went down. Main thread only.
#include <cstddef>
#include <vector>

namespace DISTRHO {

struct WindowKeyEvent {
  enum Kind { Key, Character } kind = Key;
  // Key: the window system's key, scancode, modifiers, and whether it went down (a press;
  // false for a release). repeat marks an auto-repeat of a key already down, which changes
  // no key state.
  int key = 0;
  int scancode = 0;
  int mods = 0;
  bool down = false;
  bool repeat = false;
  // Character: the code point typed.
  unsigned int codepoint = 0;
};

class KeyReplay {
 public:
  void push(const WindowKeyEvent& event) { queue_.push_back(event); }
  bool pending() const { return !queue_.empty(); }

  // Takes the events for the next frame, oldest first: all of them, or up to (not including)
  // the first press or release of a key that one of the taken events already pressed or
  // released, or the first press or release after a taken press. Characters and repeats
  // never end a frame's worth.
  std::vector<WindowKeyEvent> takeFrame();

 private:
  std::vector<WindowKeyEvent> queue_;
};

}  // namespace DISTRHO
