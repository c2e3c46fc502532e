#pragma once
// Whether two paths name one file, so that a save can refuse to write over its own source.
//
// Threads: any; reads the file system only.
#include <string>

namespace zd {

// True when both paths exist and share device and inode (a symbolic or hard link to the
// other counts), or when they resolve, links followed, to the same absolute path (the
// second may not exist yet; its folder is then resolved).
bool isSameFile(const std::string& a, const std::string& b);

}  // namespace zd
