// The audio file reader on a file image in memory, the bytes as a hostile or damaged file may
// hold them. The last byte also picks the name the file is read under, so that files without a
// known header reach each decoder by their extension. A read either fails with a sentence and
// nothing in the buffer, or gives one or two channels of finite samples, as many as it reports.
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.hpp"
#include "zuzo/file/AudioFile.hpp"

namespace {

// Far less than the callers' 1200 s keeps a run's memory small; the checks are the same.
constexpr double kLimitSeconds = 60.0;

bool finite(const std::vector<float>& samples) {
  for (float x : samples)
    if (!std::isfinite(x)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  static const char* const kNames[] = {"take.wav", "take.aiff", "take.mp3", "take.flac", "take"};
  const char* name = size > 0 ? kNames[data[size - 1] % std::size(kNames)] : "take";

  // A block of exactly the file's size, so that a read past its end is seen.
  zd::FileImage image;
  image.bytes.reset(static_cast<unsigned char*>(std::malloc(size > 0 ? size : 1)));
  if (!image.bytes) return 0;
  if (size > 0) std::memcpy(image.bytes.get(), data, size);
  image.size = size;

  zd::AudioBuffer out;
  zd::AudioFileInfo info;
  std::string error;
  if (!zd::readAudioImage(name, image, out, info, error, nullptr, kLimitSeconds)) {
    ZD_FUZZ_EXPECT(!error.empty());
    ZD_FUZZ_EXPECT(out.left.empty() && out.right.empty() && info.frames == 0);
    return 0;
  }
  ZD_FUZZ_EXPECT(error.empty());
  ZD_FUZZ_EXPECT(out.channels == 1 || out.channels == 2);
  ZD_FUZZ_EXPECT(info.frames > 0 && out.left.size() == info.frames);
  ZD_FUZZ_EXPECT(out.right.size() == (out.channels == 2 ? info.frames : 0));
  ZD_FUZZ_EXPECT(out.sampleRate == info.sampleRate && info.sampleRate > 0.0);
  ZD_FUZZ_EXPECT(finite(out.left) && finite(out.right));
  return 0;
}
