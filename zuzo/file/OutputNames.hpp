#pragma once
// Names around saving: the default output path beside the source and a path's file name.
// Pure functions of their arguments apart from the existence test of uniqueOutputPath,
// which is not atomic with the later save: a file made in between is replaced by it.
#include <string>

namespace zd {

// stem + suffix + ".wav", or with " 2" .. " 998" before ".wav" when that name is taken;
// " 999" is returned without a test. The stem is the source path without its extension
// (a '.' inside a folder name or at the start of the file name is not an extension).
std::string uniqueOutputPath(const std::string& sourcePath, const std::string& suffix);

// The text after the last '/' or '\'; the whole text when it holds neither.
std::string fileBaseName(const std::string& path);

}  // namespace zd
