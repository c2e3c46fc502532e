// Where a finished panel's result, a dropped file and a pasted path go.
#include <cmath>
#include <mutex>

#include "ui/ZandrelUI.hpp"

namespace DISTRHO {

bool ZandrelUI::masterRouting(ZandrelPlugin* p) const {
  if (p == nullptr || !wideLayout || shortLayout) return false;
  return std::lround(p->editorValue(1)) == 5 && p->editorValue(9) > 0.5f;
}

void ZandrelUI::routePath(ZandrelPlugin* p, const std::string& path) {
  if (p == nullptr || path.empty()) return;
  // The master page needs a wide window, which this one never is: its file job takes no
  // request from here, and every path loads as the Vora take.
  if (masterRouting(p)) return;
  viewMode = kVoraPage;
  p->runner().requestLoad(path);
}

void ZandrelUI::handleDialogResult(ZandrelPlugin* p) {
  int32_t mode = 0;
  std::string path;
  if (!zd::takeDialogResult(fileDialog, mode, path)) return;
  const int32_t purpose = dialogPurpose;
  dialogPurpose = 0;
  if (path.empty() || p == nullptr) return;

  zd::prep::Runner& runner = p->runner();
  if (mode == 1) {
    path = zd::withWavExtension(path);
    // Purpose 1 saves a mastered file, which no control of this window asks for.
    if (purpose == 1) return;
    runner.requestSave(path, saveBitDepth, zuzoStatus.generation);
    return;
  }
  switch (purpose) {
    case 1:  // a master file: not offered by this window
    case 3:  // learning from a file: not offered by this window
      return;
    case 2:
      runner.requestLead(path);
      return;
    default:
      runner.requestLoad(path);
      return;
  }
}

void ZandrelUI::onFilesDropped(const std::vector<std::string>& paths) {
  if (paths.empty() || !fileDrop) return;
  std::lock_guard<std::mutex> lock(fileDrop->mutex);
  fileDrop->path = paths.front();
}

}  // namespace DISTRHO
