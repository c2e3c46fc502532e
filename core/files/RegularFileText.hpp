#pragma once
// Reading a whole text file of the data folder. Only a regular file is read: a FIFO, a
// device or a folder under the expected name counts as missing, so no special file can
// block start-up or a scan.
//
// Threads: plain function on its caller's thread; keeps no state.
#include <cstddef>
#include <cstdint>
#include <string>

namespace zd {

// What the read found, for a caller that explains a refusal or must later protect the file.
struct RegularFileFacts {
  int openError = 0;    // errno of a failed open; 0 when the path opened
  unsigned type = 0;    // the S_IFMT bits of what was opened
  bool regular = false;
  bool overLimit = false;  // the file held more than the limit
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// True: `text` holds the file's bytes (reading stops once it passes `limit`; on an
// allocation failure it is left empty). False: the path could not be opened or is not a
// regular file; `text` is empty.
bool readRegularFileText(const std::string& path, std::size_t limit, std::string& text);

// The same, saying what was found in `facts` (taken from the open file itself).
bool readRegularFileText(const std::string& path, std::size_t limit, std::string& text, RegularFileFacts& facts);

}  // namespace zd
