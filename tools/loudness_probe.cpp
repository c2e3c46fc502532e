// loudness_probe <audio file>: prints the integrated loudness of a file as the
// system measures it (mono, or the mean of the first two channels' powers).
// For two channels it also prints the BS.1770 channel sum, which is what other
// meters report (3.01 LU above the mean).
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "dsp/loudness/Loudness.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <audio file>\n", argv[0]);
    return 2;
  }
  SF_INFO info{};
  SNDFILE* file = sf_open(argv[1], SFM_READ, &info);
  if (file == nullptr) {
    std::fprintf(stderr, "cannot open %s: %s\n", argv[1], sf_strerror(nullptr));
    return 1;
  }
  if (info.channels < 1 || info.frames < 0 || info.samplerate <= 0) {
    std::fprintf(stderr, "unsupported file %s\n", argv[1]);
    sf_close(file);
    return 1;
  }
  try {
    const auto channels = static_cast<std::size_t>(info.channels);
    std::vector<float> left, right;
    std::vector<float> chunk(4096 * channels);
    for (;;) {
      const sf_count_t got = sf_readf_float(file, chunk.data(), 4096);
      if (got <= 0) break;
      for (sf_count_t i = 0; i < got; ++i) {
        left.push_back(chunk[static_cast<std::size_t>(i) * channels]);
        if (channels > 1) right.push_back(chunk[static_cast<std::size_t>(i) * channels + 1]);
      }
    }
    sf_close(file);
    const auto frames = static_cast<std::int64_t>(left.size());
    const float lufs =
        zd::measureIntegratedLoudness(left.data(), channels > 1 ? right.data() : nullptr, frames, info.samplerate);
    std::printf("I: %.2f LUFS\n", lufs);
    if (channels > 1 && lufs > -100.0f) std::printf("I (channel sum): %.2f LUFS\n", lufs + 10.0 * std::log10(2.0));
    if (channels > 2) std::printf("note: only the first two of %d channels were measured\n", info.channels);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "not enough memory\n");
    return 1;
  }
  return 0;
}
