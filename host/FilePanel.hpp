#pragma once
// What a user interface asks of a native open or save panel, and the file-name rule that
// both the panel layer and its callers apply to a chosen save name.
#include <string>
#include <vector>

namespace DISTRHO {

struct FilePanelRequest {
  bool save = false;                    // false: an open panel that picks one existing file
  std::string title;
  std::string filterName;               // caption of the one file-type filter
  std::vector<std::string> extensions;  // lower case, without the dot; matched in any case
  std::string startFolder;              // empty: the panel's own choice
  std::string defaultName;              // save panel's name field; empty: left blank
  // Save panel: a chosen name that does not end in one of keepExtensions gets
  // appendExtension, and an existing file under the final name is only replaced after the
  // user confirms it. Empty appendExtension: the name is taken as typed.
  std::string appendExtension;
  std::vector<std::string> keepExtensions;
};

// path + appendExtension unless the text after the last '.' that follows the last '/' or
// '\' is, lower-cased, one of keep (a name without such a dot always gets the extension).
std::string pathWithExtension(const std::string& path, const std::string& appendExtension,
                              const std::vector<std::string>& keep);

}  // namespace DISTRHO
