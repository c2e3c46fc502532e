#include "tools/rack/RackSettings.hpp"

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "core/Parameters.hpp"

namespace zd::racktool {

bool readSettingsFile(const std::string& path, std::vector<std::string>& lines) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    const std::size_t a = line.find_first_not_of(" \t\r");
    if (a == std::string::npos) continue;
    const std::size_t b = line.find_last_not_of(" \t\r");
    lines.push_back(line.substr(a, b - a + 1));
  }
  return true;
}

bool applySetting(const std::string& setting, zd::suite::ParamBlock& block, std::string& why) {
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
    if (text.empty() || end == text.c_str() || *end != '\0' || !std::isfinite(v)) {
      why = "value does not parse: " + setting;
      return false;
    }
    block[i] = zd::normalizeParameterValue(zd::kModuleParamFirst + i, v);
    return true;
  }
  why = "unknown module parameter: " + symbol;
  return false;
}

}  // namespace zd::racktool
