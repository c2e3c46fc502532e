#pragma once
// The rack tools' settings: symbol=value lines of module parameters, from a file and from the
// command line, each value normalised as the plug-in normalises it. rack-render and rack-live
// read them the same way.
#include <cstddef>
#include <string>
#include <vector>

#include "suite/ParamBlock.hpp"
#include "zuzo/file/FileIdentity.hpp"

namespace zd::racktool {

// The largest settings file read: far more than every parameter of the rack written out.
inline constexpr std::size_t kMaxSettingsFileBytes = 1u << 20;

// Appends the settings of a file (one symbol=value a line, # starts a comment, blank lines
// skipped, surrounding blanks trimmed). Only a regular file up to the size above is read, so a
// FIFO, a folder or a device never blocks or floods the tool. False with the reason in `why`
// (the path named) when it cannot be read; `identity` is the file that was read.
bool readSettingsFile(const std::string& path, std::vector<std::string>& lines, std::string& why,
                      FileIdentity& identity);

// Appends the settings a settings file's text holds, by the rule above.
void appendSettingLines(const std::string& text, std::vector<std::string>& lines);

// Applies one symbol=value to the block; false with the reason in `why` (not a setting, an
// unknown symbol, a value that does not parse or is not finite). The block is unchanged then.
bool applySetting(const std::string& setting, zd::suite::ParamBlock& block, std::string& why);

}  // namespace zd::racktool
