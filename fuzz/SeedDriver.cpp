// A main for the fuzz targets where libFuzzer is not at hand (g++ builds): runs the target once
// on every file named or held in a folder named, so each target and its seeds are exercised by
// every ordinary test run. No file at all is a failure: a seed folder that went missing would
// otherwise pass in silence.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.hpp"

namespace {

std::vector<std::filesystem::path> inputsOf(const std::filesystem::path& named) {
  std::vector<std::filesystem::path> found;
  if (std::filesystem::is_directory(named)) {
    for (const auto& entry : std::filesystem::directory_iterator(named))
      if (entry.is_regular_file()) found.push_back(entry.path());
    std::sort(found.begin(), found.end());
  } else if (std::filesystem::is_regular_file(named)) {
    found.push_back(named);
  }
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t ran = 0;
  for (int a = 1; a < argc; ++a) {
    for (const std::filesystem::path& path : inputsOf(argv[a])) {
      std::ifstream in(path, std::ios::binary);
      const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      if (!in.eof() && in.fail()) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
      }
      std::fprintf(stderr, "%s\n", path.c_str());
      LLVMFuzzerTestOneInput(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
      ++ran;
    }
  }
  std::fprintf(stderr, "ran %zu inputs\n", ran);
  return ran > 0 ? 0 : 1;
}
