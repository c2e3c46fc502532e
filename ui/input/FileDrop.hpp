#pragma once
// What a file-drop source hands the window: the first file dropped and not yet loaded, and
// the others dropped with it, which are left (one take is loaded at a time).
#include <mutex>
#include <string>
#include <vector>

namespace zd::FileDrop {

// Shared by the UI (reads and empties path and left each frame, reads hover for the load
// card) and the window's drop callback (writes them). Every field under mutex.
struct State {
  std::mutex mutex;
  bool hover = false;  // a file is dragged over the window; the desktop window never reports it
  std::string path;    // empty: nothing waiting
  std::vector<std::string> left;  // the other files of the same drop
};

}  // namespace zd::FileDrop
