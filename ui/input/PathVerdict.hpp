#pragma once
// What a paste or a drop brings the page: the file to load, or why it loads nothing, said
// in one line on the load card. Main thread; the verdicts look at the file system (stat).
#include <string>
#include <vector>

namespace zd {

enum class PathRefusal {
  None,      // load `path`
  NoFile,    // the text names no file at all
  Folder,    // a folder, not a file
  Gone,      // nothing at that path any more
  NotAudio,  // a file without a loadable extension
};

struct PathVerdict {
  PathRefusal refusal = PathRefusal::NoFile;
  std::string path;  // the file to load, or the path refused (empty for NoFile)
};

// Ctrl+V: the clipboard text's naming line (see namedPathFromText). A local path (one that
// starts with '/') is looked at: a folder or a missing path is refused as such; a file
// loads when its extension is loadable, else it is not audio. Any other text with a
// loadable extension goes to the runner as the paste always did (which then says it could
// not be opened); without one it names no file.
PathVerdict judgePastedText(const char* text);

// A dropped path (a file: URI is read as its path): a folder or a missing path is refused;
// anything else goes to the runner, whose reader judges what the file holds.
PathVerdict judgeDroppedPath(const std::string& path);

// The load card's line for a refusal: the name it shows in quotes (empty for none) and its
// sentence.
struct RefusalLine {
  std::string name;
  std::string text;
};
RefusalLine refusalLine(const PathVerdict& verdict);

// The line of a drop of several files, the first of which was loaded, about the others
// (`others`, as dropped): the name of the only other one, or how many there were.
RefusalLine droppedOthersLine(const std::vector<std::string>& others);

// The name a path shows under: the text after its last separator, trailing separators
// (a folder's "/") left out first.
std::string shownNameOf(const std::string& path);

}  // namespace zd
