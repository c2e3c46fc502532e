#pragma once
// Reading a whole text file of the data folder. Only a regular file is read: a FIFO, a
// device or a folder under the expected name counts as missing, so no special file can
// block start-up or a scan.
//
// Threads: plain function on its caller's thread; keeps no state.
#include <cstddef>
#include <string>

namespace zd {

// True: `text` holds the file's bytes (reading stops once it passes `limit`; on an
// allocation failure it is left empty). False: the path could not be opened or is not a
// regular file; `text` is empty.
bool readRegularFileText(const std::string& path, std::size_t limit, std::string& text);

}  // namespace zd
