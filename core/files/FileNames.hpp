#pragma once
// Names and paths of the chain files: the chains folder, the stem of a take's file name, the
// local time stamps and the rule that makes any text a safe file name.
//
// Pure functions but for the clock and the environment they read; any thread.
#include <ctime>
#include <string>

namespace zd {

// The data folder followed by "/chains"; empty when there is no data folder (then nothing
// may be written).
std::string chainsFolderPath();

// The text after the last '/' or '\' without its last extension; a dot at the first
// position of that text does not start an extension (".hidden" stays ".hidden").
std::string fileStem(const std::string& path);

// The local time now: "YYYY-MM-DD hh-mm-ss" for file names, "YYYY-MM-DD hh:mm:ss" otherwise.
std::string timestampText(bool forFileName);
// The same for a given broken-down time.
std::string timestampText(bool forFileName, const std::tm& local);

// A name usable as one file name in one folder: control bytes, 127 and \ / : * ? " < > |
// become '_'; dots and spaces are trimmed from both ends; longer names are cut to 80 bytes
// without leaving part of a multi-byte character; reserved device names get a leading '_';
// an empty result is "chain". The result never holds a separator, is never "." or "..",
// and has 1 to 80 bytes.
std::string sanitizeFileName(const std::string& name);

}  // namespace zd
