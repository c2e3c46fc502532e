/*
 * Turns settings text into parameter values in two steps: the text is first cut into trimmed
 * strings, then each string is parsed and stored in a parameter block. Cutting checks no syntax,
 * so a malformed line is reported only once applySetting gets it. Strings keep their order, so
 * when applied in turn the last one for a symbol wins.
 */
#include "tools/rack/RackSettings.hpp"

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "core/Parameters.hpp"
#include "core/files/RegularFileText.hpp"

namespace zd::racktool {

namespace {

// Why a settings file was not read, in the words a developer at the prompt needs.
std::string refusal(const std::string& path, const RegularFileFacts& facts) {
  const std::string head = "cannot read the settings file " + path + ": ";
  if (facts.openError != 0) return head + std::strerror(facts.openError);
  if (facts.type == S_IFDIR) return head + "it is a folder";
  if (facts.type == S_IFIFO) return head + "it is a FIFO, not a file";
  if (facts.type == S_IFCHR || facts.type == S_IFBLK) return head + "it is a device, not a file";
  if (facts.overLimit) return head + "it is larger than " + std::to_string(kMaxSettingsFileBytes >> 10) + " KB";
  return head + "it is not a regular file";
}

}  // namespace

bool readSettingsFile(const std::string& path, std::vector<std::string>& lines, std::string& why,
                      FileIdentity& identity) {
  std::string text;
  RegularFileFacts facts;
  // The size flag refuses the file whatever the read returned, and `lines` and `identity` are
  // still untouched here.
  if (!readRegularFileText(path, kMaxSettingsFileBytes, text, facts) || facts.overLimit) {
    why = refusal(path, facts);
    return false;
  }
  identity = FileIdentity{facts.device, facts.inode, true};
  appendSettingLines(text, lines);
  return true;
}

void appendSettingLines(const std::string& text, std::vector<std::string>& lines) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t hash = line.find('#');
    // The comment goes before trimming, so "a=1 # x" leaves "a=1"; a value can therefore not
    // contain #.
    if (hash != std::string::npos) line.erase(hash);
    // Counting \r as blank lets files with CRLF line ends work.
    const std::size_t a = line.find_first_not_of(" \t\r");
    if (a == std::string::npos) continue;
    const std::size_t b = line.find_last_not_of(" \t\r");
    lines.push_back(line.substr(a, b - a + 1));
  }
}

bool applySetting(const std::string& setting, zd::suite::ParamBlock& block, std::string& why) {
  // Blanks around = are kept: "a = 1" looks up "a " with its space.
  const std::size_t eq = setting.find('=');
  if (eq == std::string::npos) {
    why = "not a symbol=value setting: " + setting;
    return false;
  }
  const std::string symbol = setting.substr(0, eq);
  const std::string text = setting.substr(eq + 1);
  for (uint32_t i = 0; i < zd::kModuleParamCount; ++i) {
    if (symbol != zd::kModuleParams[i].symbol) continue;
    char* end = nullptr;
    const float v = std::strtof(text.c_str(), &end);
    // strtof stops at the first character it cannot use, so "3dB" fails on *end; it also accepts
    // "inf" and "nan", which isfinite refuses.
    if (text.empty() || end == text.c_str() || *end != '\0' || !std::isfinite(v)) {
      why = "value does not parse: " + setting;
      return false;
    }
    // The block counts from the first module parameter, normalizeParameterValue from
    // kModuleParamFirst.
    block[i] = zd::normalizeParameterValue(zd::kModuleParamFirst + i, v);
    return true;
  }
  why = "unknown module parameter: " + symbol;
  return false;
}

}  // namespace zd::racktool
