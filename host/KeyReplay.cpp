/*
 * Finds the first held event that must wait for a later frame, then moves everything before it out
 * of the queue.
 */
#include "host/KeyReplay.hpp"

#include <algorithm>

namespace DISTRHO {

std::vector<WindowKeyEvent> KeyReplay::takeFrame() {
  std::vector<int> changed;
  bool pressed = false;
  size_t count = 0;
  for (; count < queue_.size(); ++count) {
    const WindowKeyEvent& e = queue_[count];
    if (e.kind != WindowKeyEvent::Key || e.repeat) continue;
    // Ctrl down, V down, V up takes three calls, one event each.
    if (pressed || std::find(changed.begin(), changed.end(), e.key) != changed.end()) break;
    changed.push_back(e.key);
    pressed = e.down;
  }
  std::vector<WindowKeyEvent> frame(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(count));
  queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(count));
  return frame;
}

}  // namespace DISTRHO
