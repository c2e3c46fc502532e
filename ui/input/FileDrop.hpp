#pragma once
// What a file-drop source hands the window: the first file dropped and not yet loaded.
#include <mutex>
#include <string>

namespace zd::FileDrop {

// Shared by the UI (reads and empties path each frame, reads hover for the load card) and
// the window's drop callback (writes both). Every field under mutex.
struct State {
  std::mutex mutex;
  bool hover = false;  // a file is dragged over the window; the desktop window never reports it
  std::string path;    // empty: nothing waiting
};

}  // namespace zd::FileDrop
