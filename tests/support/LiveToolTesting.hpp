#pragma once
// The live tools' end-to-end tests (rack-live, chain-live): a private folder with the outside
// tools they need, a spoken voice in a quiet room, files read back through sox, and how a
// recording taken from the ports follows the stream the tool wrote.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Processes.hpp"
#include "TestSupport.hpp"

namespace zd::test {

inline std::vector<float> rawFloats(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> v(bytes.size() / sizeof(float));
  if (!v.empty()) std::memcpy(v.data(), bytes.data(), v.size() * sizeof(float));
  return v;
}

// From the recording's first clearly audible sample, the stretches that equal the stream
// within 1e-6, and how often it had to be found again (a missed cycle). Both interleaved stereo.
struct Follow {
  std::size_t first = 0;    // first audible sample of the recording
  std::size_t matched = 0;  // samples equal to the stream
  std::size_t compared = 0;
  std::size_t jumps = 0;
  bool found = false;
};

inline Follow follow(const std::vector<float>& stream, const std::vector<float>& heard) {
  Follow f;
  while (f.first < heard.size() && std::fabs(heard[f.first]) < 1e-3f) ++f.first;
  f.first &= ~std::size_t{1};  // a left sample
  auto find = [&](std::size_t from, std::size_t at) -> long {
    for (std::size_t k = from; k + 256 <= stream.size() && at + 256 <= heard.size(); k += 2) {
      bool same = true;
      for (std::size_t j = 0; j < 256 && same; ++j) same = std::fabs(stream[k + j] - heard[at + j]) <= 1e-6f;
      if (same) return static_cast<long>(k);
    }
    return -1;
  };
  long place = find(0, f.first);
  f.found = place >= 0;
  std::size_t i = f.first;
  while (i < heard.size() && place >= 0 && static_cast<std::size_t>(place) < stream.size()) {
    if (std::fabs(heard[i] - stream[static_cast<std::size_t>(place)]) <= 1e-6f) {
      ++f.matched;
      ++i;
      ++place;
      continue;
    }
    if (i + 256 > heard.size()) break;
    ++f.jumps;
    i &= ~std::size_t{1};
    place = find(static_cast<std::size_t>(place) & ~std::size_t{1}, i);
  }
  f.compared = std::min(heard.size(), i) - f.first;
  return f;
}

class LiveToolFixture : public testing::Test {
 protected:
  explicit LiveToolFixture(std::string stem) : stem_(std::move(stem)) {}

  void SetUp() override {
    for (const char* tool : {"jackd", "jack_rec", "jack_lsp", "sox"}) {
      if (!haveTool(tool)) {
        if (inCi()) FAIL() << tool << " is missing";
        GTEST_SKIP() << tool << " is missing";
      }
    }
    dir_ = makeTempFolder(stem_);
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  // An outside tool's run in the folder, bounded like every wait of these tests.
  void shell(const std::string& command) const {
    int status = -1;
    captureWithin("cd '" + dir_ + "' && " + command + " >/dev/null 2>&1", kToolLimit, &status);
    ASSERT_EQ(status, 0) << command;
  }
  // Interleaved samples of a WAV file, through sox.
  std::vector<float> samples(const std::string& wav) const {
    const std::string raw = wav + ".raw";
    int status = -1;
    captureWithin("cd '" + dir_ + "' && sox '" + wav + "' -t f32 '" + raw + "' 2>/dev/null", kToolLimit, &status);
    EXPECT_EQ(status, 0) << wav;
    return rawFloats(path(raw));
  }
  static constexpr std::chrono::minutes kToolLimit{2};
  // voice.wav: six seconds of `text` spoken (espeak-ng), stereo at 48 kHz, in a quiet room.
  void makeVoice(const std::string& text) const {
    if (!haveTool("espeak-ng")) {
      if (inCi()) FAIL() << "espeak-ng is missing";
      GTEST_SKIP() << "espeak-ng is missing";
    }
    shell("espeak-ng -s 140 -w speech.wav '" + text + "'");
    shell("sox speech.wav -r 48000 -c 2 -b 32 -e float dry.wav pad 0.2 6 trim 0 6");
    shell("sox -n -r 48000 -c 2 -b 32 -e float room.wav synth 6 pinknoise vol 0.003");
    shell("sox -m -v 1 dry.wav -v 1 room.wav voice.wav");
  }

  std::string dir_;

 private:
  std::string stem_;
};

}  // namespace zd::test
