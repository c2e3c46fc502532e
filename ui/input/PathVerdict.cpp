/*
 * Decides whether a pasted or dropped path is loaded or refused, and words the refusal. Both
 * judges get the path from ClipboardPath's functions and check the file system through lookAt; the
 * verdict then serves as the path to load or, through refusalLine, as a name and a sentence.
 */
#include "ui/input/PathVerdict.hpp"

#include <sys/stat.h>

#include <cstdio>

#include "ui/input/ClipboardPath.hpp"
#include "ui/Texts.hpp"
#include "zuzo/Texts.hpp"

namespace zd {
namespace {

namespace t = ui::texts;

// Refuses a folder or a missing path; None when a file (or anything else) is there.
PathRefusal lookAt(const std::string& path) {
  // stat follows symbolic links, so a link to a folder is a folder. Any failure counts as gone, be
  // it a dangling link or a parent folder that may not be searched.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return PathRefusal::Gone;
  return S_ISDIR(st.st_mode) ? PathRefusal::Folder : PathRefusal::None;
}

}  // namespace

PathVerdict judgePastedText(const char* text) {
  PathVerdict v;
  v.path = namedPathFromText(text);
  if (v.path.empty()) return v;
  const bool loadable = isLoadableAudioPath(v.path);
  // Not looked up on disk: "take.wav" passes on its extension alone, while "hello world" becomes
  // NoFile.
  if (v.path.front() != '/') {
    v.refusal = loadable ? PathRefusal::None : PathRefusal::NoFile;
    if (!loadable) v.path.clear();
    return v;
  }
  v.refusal = lookAt(v.path);
  if (v.refusal == PathRefusal::None && !loadable) v.refusal = PathRefusal::NotAudio;
  return v;
}

PathVerdict judgeDroppedPath(const std::string& dropped) {
  PathVerdict v;
  v.path = localPathOf(dropped);
  v.refusal = v.path.empty() ? PathRefusal::NoFile : lookAt(v.path);
  return v;
}

// For "/music/takes/", 13 characters, end drops to 12, the cut is at 6 and "takes" remains. "/"
// alone keeps end at 1 and is shown whole.
std::string shownNameOf(const std::string& path) {
  std::size_t end = path.size();
  while (end > 1 && (path[end - 1] == '/' || path[end - 1] == '\\')) --end;
  const std::size_t cut = path.find_last_of("/\\", end - 1);
  const std::size_t begin = cut == std::string::npos || cut + 1 >= end ? 0 : cut + 1;
  return path.substr(begin, end - begin);
}

RefusalLine refusalLine(const PathVerdict& v) {
  switch (v.refusal) {
    case PathRefusal::None: return {};
    case PathRefusal::NoFile: return {std::string(), t::kPasteNamesNoFile};
    case PathRefusal::Folder: return {shownNameOf(v.path), t::kPathIsFolder};
    case PathRefusal::Gone: return {shownNameOf(v.path), t::kPathIsGone};
    case PathRefusal::NotAudio: return {shownNameOf(v.path), zuzo::texts::kNotRecognised};
  }
  return {};
}

RefusalLine droppedOthersLine(const std::vector<std::string>& others) {
  if (others.empty()) return {};
  if (others.size() == 1) return {shownNameOf(localPathOf(others.front())), t::kDropOneOtherLeft};
  char text[160];
  std::snprintf(text, sizeof text, t::kDropOthersLeftFormat, static_cast<int>(others.size()));
  return {std::string(), text};
}

}  // namespace zd
