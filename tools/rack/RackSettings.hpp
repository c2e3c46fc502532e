#pragma once
// The rack tools' settings: symbol=value lines of module parameters, from a file and from the
// command line, each value normalised as the plug-in normalises it. rack-render and rack-live
// read them the same way.
#include <string>
#include <vector>

#include "suite/ParamBlock.hpp"

namespace zd::racktool {

// Appends the settings of a file (one symbol=value a line, # starts a comment, blank lines
// skipped, surrounding blanks trimmed). False when the file cannot be read.
bool readSettingsFile(const std::string& path, std::vector<std::string>& lines);

// Applies one symbol=value to the block; false with the reason in `why` (not a setting, an
// unknown symbol, a value that does not parse or is not finite). The block is unchanged then.
bool applySetting(const std::string& setting, zd::suite::ParamBlock& block, std::string& why);

}  // namespace zd::racktool
