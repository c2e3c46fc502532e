// The chain's text files, the input playing each part in turn:
// - a chain tools' settings file (chain-live --settings): every line the file's rule keeps is
//   applied to one setup, and a refused line leaves the setup as it was;
// - a chain file found on disk, which the store compares without its saved= line;
// - a chain's name, which must give a safe file name and a chain file whose comparison text
//   does not depend on the time it was saved (an escaped name cannot fake a saved= line).
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "core/files/ChainFile.hpp"
#include "core/files/ChainStore.hpp"
#include "core/files/FileNames.hpp"
#include "fuzz/FuzzCheck.hpp"
#include "tools/chain/ChainSetup.hpp"
#include "tools/rack/RackSettings.hpp"

namespace {

void settingsFile(const std::string& text) {
  std::vector<std::string> lines;
  zd::racktool::appendSettingLines(text, lines);
  zd::chaintool::ChainSetup setup;
  for (const std::string& line : lines) {
    const zd::chaintool::ChainSetup before = setup;
    std::string why;
    if (zd::chaintool::applyArgument(line, setup, why)) continue;
    ZD_FUZZ_EXPECT(!why.empty());
    ZD_FUZZ_EXPECT(std::memcmp(before.settings.values, setup.settings.values, sizeof setup.settings.values) == 0);
    ZD_FUZZ_EXPECT(std::memcmp(before.rack.values, setup.rack.values, sizeof setup.rack.values) == 0);
    ZD_FUZZ_EXPECT(before.rackSet == setup.rackSet);
  }
}

void fileOnDisk(const std::string& text) {
  const std::string compared = zd::withoutSavedLine(text);
  ZD_FUZZ_EXPECT(compared.size() <= text.size());
  if (text.find("\nsaved=") != std::string::npos) ZD_FUZZ_EXPECT(compared.size() < text.size());
}

void chainName(const std::string& name) {
  const std::string file = zd::sanitizeFileName(name);
  ZD_FUZZ_EXPECT(!file.empty() && file.size() <= 80);
  ZD_FUZZ_EXPECT(file != "." && file != ".." && file.find('/') == std::string::npos);

  zd::ChainFileRecord record;
  record.name = name;
  record.plugin = "1.0";
  record.source = "user";
  record.parameters.push_back({"chain_on", 1.0f});
  record.state.push_back({"chain", name});
  record.saved = "2026-01-01 00:00:00";
  const std::string first = zd::withoutSavedLine(zd::formatChainFile(record));
  record.saved = "2027-12-31 23:59:59";
  ZD_FUZZ_EXPECT(zd::withoutSavedLine(zd::formatChainFile(record)) == first);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  settingsFile(text);
  fileOnDisk(text);
  chainName(text);
  return 0;
}
