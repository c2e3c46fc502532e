// The settings file as any program or a damaged disk may leave it. The reader never fails;
// what it takes in stays within the ranges, and the file it writes reads back to itself.
#include <cstddef>
#include <string>

#include "core/files/AppSettings.hpp"
#include "fuzz/FuzzCheck.hpp"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  zd::AppSettings read;
  zd::parseAppSettings(text, read);
  for (const auto* softness : {&read.lightSoftness, &read.darkSoftness}) {
    const int v = softness->load();
    ZD_FUZZ_EXPECT(v >= 0 && v <= 100);
  }
  const std::string written = zd::formatAppSettings(read);
  zd::AppSettings again;
  zd::parseAppSettings(written, again);
  ZD_FUZZ_EXPECT(zd::formatAppSettings(again) == written);
  return 0;
}
