// The rack tools' settings file as a user may write it: every line the file's rule keeps is
// applied to one block. A refused line leaves the block as it was; a taken one leaves every
// value finite.
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.hpp"
#include "tools/rack/RackSettings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  zd::racktool::appendSettingLines(text, lines);
  zd::suite::ParamBlock block = zd::suite::ParamBlock::defaults();
  for (const std::string& line : lines) {
    ZD_FUZZ_EXPECT(!line.empty() && line.find('\n') == std::string::npos && line.find('#') == std::string::npos);
    const zd::suite::ParamBlock before = block;
    std::string why;
    if (zd::racktool::applySetting(line, block, why)) {
      for (float v : block.values) ZD_FUZZ_EXPECT(std::isfinite(v));
    } else {
      ZD_FUZZ_EXPECT(!why.empty());
      ZD_FUZZ_EXPECT(std::memcmp(before.values, block.values, sizeof block.values) == 0);
    }
  }
  return 0;
}
