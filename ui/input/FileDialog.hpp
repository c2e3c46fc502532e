#pragma once
// The native open and save panels as the UI sees them: one shared state per opened panel,
// its life from opening to the frame that takes its result.
//
// Threads: all main thread. The panel runs as a job of the host's main-loop queue, between
// frames, so a frame and a panel never run at once; the state still has its own mutex
// because the panel's completion and the frame are separate entry points and the state
// outlives either side (a UI destroyed while its panel is up leaves the state to the
// completion, which then owns the last reference).
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace DISTRHO {
class UiHost;
}

namespace zd {

namespace FileDialog {

struct State {
  std::mutex mutex;
  bool done = false;       // the panel has finished
  bool cancelled = false;  // the result came without any text: no panel could be shown
  int32_t mode = 0;        // 0 open panel, 1 save panel
  std::string path;        // the chosen file; empty when the user cancelled
};

// The UI's side: the current state, and whether the last result taken came without a panel.
struct Holder {
  std::shared_ptr<State> state;
  bool panelFailed = false;
};

// Opens a panel unless one is still showing: false, and nothing changed, when the holder's
// state exists and is not done. Otherwise a new state replaces the holder's (a result no
// frame has taken yet is dropped) and the panel is queued on the host's main loop.
bool open(DISTRHO::UiHost& host, Holder& holder, int32_t mode, const std::string& startFolder,
          const std::string& defaultName);

// The panel's completion: text is the chosen path, empty when cancelled, null when no
// panel could be shown. Frees the closure, which holds the completion's reference.
void onPanelDone(void* closure, const char* text);

}  // namespace FileDialog

using PanelCompletion = void (*)(void* closure, const char* text);

// Queues the panel on the host's main loop; the job calls completion exactly once (with
// null when no panel could be shown, also when the host drops the job unrun).
void showNativeFilePanel(DISTRHO::UiHost& host, bool save, const char* startFolder, const char* defaultName,
                         PanelCompletion completion, void* closure);

// False when the holder is empty or its panel has not finished. Otherwise hands out mode
// and path, sets panelFailed from the state, and empties the holder: a result is taken once.
bool takeDialogResult(FileDialog::Holder& holder, int32_t& mode, std::string& path);

// A save path gets ".wav" unless the text after its last '.' that comes after the last '/'
// or '\' is, lower-cased, "wav" or "wave".
std::string withWavExtension(const std::string& path);

}  // namespace zd
