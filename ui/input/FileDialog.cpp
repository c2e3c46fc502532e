/*
 * Shows a native open or save panel and brings its answer back to the frame loop without holding
 * up the frame that asked. open makes a shared state, gives a second reference to a heap closure
 * and queues a main-loop job through showNativeFilePanel; the job's answer reaches onPanelDone,
 * which fills the state and marks it done. takeDialogResult polls that flag, copies the result out
 * and empties the holder.
 */
#include "ui/input/FileDialog.hpp"

#include <new>
#include <utility>

#include "host/FilePanel.hpp"
#include "host/UiHost.hpp"
#include "ui/Texts.hpp"

namespace zd {
namespace {

struct PanelClosure {
  std::shared_ptr<FileDialog::State> state;
};

const std::vector<std::string>& wavNames() {
  static const std::vector<std::string> names = {"wav", "wave"};
  return names;
}

DISTRHO::FilePanelRequest panelRequest(bool save, const char* startFolder, const char* defaultName) {
  DISTRHO::FilePanelRequest request;
  request.save = save;
  if (save) {
    request.title = ui::texts::kSavePanelTitle;
    request.filterName = ui::texts::kSavePanelFilter;
    request.extensions = {"wav"};
    request.appendExtension = ".wav";
    request.keepExtensions = wavNames();
  } else {
    request.title = ui::texts::kOpenPanelTitle;
    // The chooser has no message line: the sentence names its one filter instead.
    request.filterName = ui::texts::kOpenPanelMessage;
    request.extensions = {"wav", "wave", "mp3", "flac", "aif", "aiff", "aifc"};
  }
  if (startFolder != nullptr) request.startFolder = startFolder;
  if (save && defaultName != nullptr) request.defaultName = defaultName;
  return request;
}

// Calls the completion once: with the panel's answer when the job runs, with null when the
// job is dropped without running.
struct PendingPanel {
  PanelCompletion completion;
  void* closure;
  bool answered = false;

  void answer(const char* text) {
    if (answered) return;
    // Set before the call, so a completion that leads back here cannot be called a second time.
    answered = true;
    completion(closure, text);
  }
  // Runs when the last copy of the queued job goes; after a run that answered, the flag makes it
  // do nothing.
  ~PendingPanel() { answer(nullptr); }
};

}  // namespace

namespace FileDialog {

bool open(DISTRHO::UiHost& host, Holder& holder, int32_t mode, const std::string& startFolder,
          const std::string& defaultName) {
  if (holder.state) {
    std::lock_guard<std::mutex> lock(holder.state->mutex);
    if (!holder.state->done) return false;
  }
  std::shared_ptr<State> state = std::make_shared<State>();
  state->mode = mode;
  // Allocated before holder.state changes, so a failure returns false with the holder as it was.
  PanelClosure* closure = new (std::nothrow) PanelClosure{state};
  if (closure == nullptr) return false;
  holder.state = std::move(state);
  showNativeFilePanel(host, mode != 0, startFolder.c_str(), defaultName.c_str(), &onPanelDone, closure);
  return true;
}

void onPanelDone(void* closure, const char* text) {
  PanelClosure* panel = static_cast<PanelClosure*>(closure);
  if (panel == nullptr) return;
  if (panel->state) {
    std::lock_guard<std::mutex> lock(panel->state->mutex);
    panel->state->path = text != nullptr ? text : "";
    panel->state->cancelled = text == nullptr;
    panel->state->done = true;
  }
  // The lock's scope has ended by now: this may drop the last reference, which destroys the state
  // and its mutex.
  delete panel;
}

}  // namespace FileDialog

void showNativeFilePanel(DISTRHO::UiHost& host, bool save, const char* startFolder, const char* defaultName,
                         PanelCompletion completion, void* closure) {
  // Nothing is queued, and the closure stays the caller's to free.
  if (completion == nullptr) return;
  auto pending = std::make_shared<PendingPanel>();
  pending->completion = completion;
  pending->closure = closure;
  DISTRHO::FilePanelRequest request = panelRequest(save, startFolder, defaultName);
  // The job keeps a bare pointer, so the host must still exist when its main loop runs the job.
  DISTRHO::UiHost* panelHost = &host;
  host.runOnMainLoop([pending, request = std::move(request), panelHost]() {
    std::string path;
    if (panelHost->runFilePanel(request, path))
      pending->answer(path.c_str());
    else
      pending->answer(nullptr);
  });
}

// On false, mode, path and panelFailed keep their old values, so a frame can simply ask again.
bool takeDialogResult(FileDialog::Holder& holder, int32_t& mode, std::string& path) {
  if (!holder.state) return false;
  {
    std::lock_guard<std::mutex> lock(holder.state->mutex);
    if (!holder.state->done) return false;
    mode = holder.state->mode;
    path = holder.state->path;
    holder.panelFailed = holder.state->cancelled;
  }
  holder.state.reset();
  return true;
}

std::string withWavExtension(const std::string& path) {
  return DISTRHO::pathWithExtension(path, ".wav", wavNames());
}

}  // namespace zd
