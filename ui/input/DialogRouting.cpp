// Where a finished panel's result, a dropped file and a pasted path go, and the line a
// paste or a drop that loads nothing leaves on the load card.
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "ui/input/ClipboardPath.hpp"
#include "ui/input/PathVerdict.hpp"
#include "ui/ZandrelUI.hpp"

namespace DISTRHO {

bool ZandrelUI::masterRouting(ZandrelPlugin* p) const {
  if (p == nullptr || !wideLayout || shortLayout) return false;
  return std::lround(p->editorValue(1)) == 5 && p->editorValue(9) > 0.5f;
}

void ZandrelUI::routePath(ZandrelPlugin* p, const std::string& path) {
  if (p == nullptr || path.empty()) return;
  if (masterRouting(p)) {
    p->masterJob().start(path);
    return;
  }
  viewMode = kVoraPage;
  p->runner().requestLoad(path);
}

// A save of the mastered file, of the result this window's copy shows. Without a worker the
// job has no result to save, so the job asks nothing.
void ZandrelUI::requestMasterSave(ZandrelPlugin* p, const std::string& path) {
  p->masterJob().requestSave(path, masterSaveBitDepth, masterStatus.resultGeneration);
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
    if (purpose == 1) {
      requestMasterSave(p, path);
      return;
    }
    runner.requestSave(path, saveBitDepth, zuzoStatus.generation);
    return;
  }
  switch (purpose) {
    case 1:
      p->masterJob().start(path);
      return;
    case 3:
      p->listenToFile(path);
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
  fileDrop->left.assign(paths.begin() + 1, paths.end());
}

void ZandrelUI::takeDrop(ZandrelPlugin* p) {
  std::string dropped;
  std::vector<std::string> left;
  if (fileDrop) {
    std::lock_guard<std::mutex> lock(fileDrop->mutex);
    dropped.swap(fileDrop->path);
    left.swap(fileDrop->left);
  }
  if (dropped.empty()) return;
  const zd::PathVerdict verdict = zd::judgeDroppedPath(dropped);
  if (verdict.refusal != zd::PathRefusal::None) {
    showInputNotice(zd::refusalLine(verdict));
    return;
  }
  routePath(p, verdict.path);
  if (!left.empty()) showInputNotice(zd::droppedOthersLine(left));
}

void ZandrelUI::takePaste(ZandrelPlugin* p) {
  const zd::PathVerdict verdict = zd::judgePastedText(ImGui::GetClipboardText());
  if (verdict.refusal == zd::PathRefusal::None)
    routePath(p, verdict.path);
  else
    showInputNotice(zd::refusalLine(verdict));
}

void ZandrelUI::showInputNotice(zd::RefusalLine line) {
  inputNotice = std::move(line);
  inputNoticeSince = ImGui::GetTime();
}

}  // namespace DISTRHO
