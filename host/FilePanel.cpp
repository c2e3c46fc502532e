/*
 * Decides from the path's text alone, without looking at the disk, whether an extension is added.
 */
#include "host/FilePanel.hpp"

#include <algorithm>

namespace DISTRHO {

std::string pathWithExtension(const std::string& path, const std::string& appendExtension,
                              const std::vector<std::string>& keep) {
  const size_t separator = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  // In "/a.b/take" the last dot precedes the last slash, so it belongs to a folder and is ignored.
  if (dot != std::string::npos && (separator == std::string::npos || dot > separator)) {
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (std::find(keep.begin(), keep.end(), extension) != keep.end()) return path;
  }
  return path + appendExtension;
}

}  // namespace DISTRHO
