// The tone loop on a 90 s espeak-ng take at 48 kHz, timed once each (a pass takes seconds, so
// this is a timing program rather than a Google Benchmark loop). Run in Release on one core
// (taskset -c N). Targets: fitChain within 15 s, checkToneLoop within 1 s, scoreFit within
// 1.5 s, fitWithToneLoop with three passes within 50 s and with two within 34 s, the peak heap
// of a tone loop within 350 MB; analyzeTake of the same take is the yardstick.
//
//   bench_tone_loop_bench [TAKE.wav]
//
// Without TAKE the program speaks the take itself with espeak-ng and sox in a temporary folder.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "chain/Settings.hpp"
#include "chain/SettingsLayout.hpp"
#include "fit/FitChain.hpp"
#include "fit/Scorecard.hpp"
#include "fit/ToneLoop.hpp"
#include "fit/tone/ToneLoopCheck.hpp"
#include "tools/learn/HeapPeak.hpp"
#include "zuzo/AudioBuffer.hpp"
#include "zuzo/file/AudioFile.hpp"

namespace {

constexpr double kRate = 48000.0;
constexpr double kTempo = 90.0;
constexpr int kGenre = 1;

const char* kText =
    "The morning light comes slowly over the quiet hills and the river. "
    "She sings a simple song about the sea, the sand and the summer sky. "
    "Every evening the little boat goes out beyond the harbour wall. "
    "Hold the long note softly, then let it fall away into silence. "
    "Seven silver swans are swimming past the sleeping station. "
    "We will walk together down the winding road until the dawn. ";

// A 90 s mono 48 kHz float take of spoken sentences, coloured and at about -30 dBFS; "" on failure.
std::string makeTake() {
  char folder[] = "/tmp/tone_loop_bench_XXXXXX";
  if (mkdtemp(folder) == nullptr) return {};
  const std::string dir = folder;
  std::string text;
  for (int i = 0; i < 4; ++i) text += kText;
  const std::string raw = dir + "/raw.wav";
  const std::string take = dir + "/take.wav";
  if (std::system(("espeak-ng -v en-us -s 150 -g 12 -w '" + raw + "' '" + text + "'").c_str()) != 0) return {};
  if (std::system(("sox -R '" + raw + "' -r 48000 -b 32 -e floating-point '" + take +
                   "' gain -12 equalizer 300 1q 6 equalizer 4000 1q 8 norm -18 trim 0 90")
                      .c_str()) != 0) {
    return {};
  }
  return take;
}

template <typename F>
double timed(F&& f) {
  const auto begin = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? std::string(argv[1]) : makeTake();
  zd::AudioBuffer audio;
  zd::AudioFileInfo info;
  std::string error;
  if (path.empty() || !zd::readAudioFile(path, audio, info, error, nullptr, 1200.0) || audio.sampleRate != kRate) {
    std::fprintf(stderr, "tone_loop_bench: no 48 kHz take (%s)\n", error.c_str());
    return 1;
  }
  const std::vector<float>& take = audio.left;
  const auto n = static_cast<std::int64_t>(take.size());
  std::printf("take %.1f s at %.0f Hz\n", static_cast<double>(n) / kRate, kRate);

  zd::analysis::TakeAnalysis analysis;
  const double analyse = timed([&] { analysis = zd::analysis::analyzeTake(take.data(), n, nullptr, kRate); });
  if (!analysis.valid) {
    std::fprintf(stderr, "tone_loop_bench: the take's analysis is not valid\n");
    return 1;
  }
  std::printf("analyzeTake       %7.3f s (the yardstick)\n", analyse);

  zd::chain::Settings block;
  std::vector<float> output;
  const double fit = timed([&] {
    zd::fit::fitChain(block, analysis, take.data(), n, kGenre, nullptr, kRate, kTempo, 0.0f, nullptr, &output, nullptr);
  });
  std::printf("fitChain          %7.3f s (target 15)\n", fit);

  float corrections[zd::kThirdOctavePoints];
  zd::chain::Settings checked = block;
  float miss = 0.0f;
  const double check = timed([&] {
    miss = zd::fit::checkToneLoop(analysis, output, kGenre, nullptr, checked, corrections, kRate, nullptr);
  });
  std::printf("checkToneLoop     %7.3f s (target 1; miss %.2f dB)\n", check, miss);

  const double score = timed([&] {
    zd::fit::scoreFit(analysis, take.data(), take.size(), output, kGenre, nullptr, kRate, checked);
  });
  std::printf("scoreFit          %7.3f s (target 1.5)\n", score);
  output = {};
  output.shrink_to_fit();

  for (const int passes : {3, 2}) {
    zd::chain::Settings loop;
    zd::learntool::resetHeapPeak();
    const std::size_t before = zd::learntool::heapPeakBytes();
    const double seconds = timed([&] {
      zd::fit::fitWithToneLoop(loop, analysis, take.data(), take.size(), kGenre, nullptr, kRate, kTempo, passes,
                               nullptr);
    });
    const double mib = 1024.0 * 1024.0;
    const double peak = static_cast<double>(zd::learntool::heapPeakBytes());
    std::printf("fitWithToneLoop %d passes %7.3f s (target %d), kept pass %.0f, peak heap %.0f MiB in all, %.0f MiB "
                "above the take and its analysis (target 350 MB)\n",
                passes, seconds, passes == 3 ? 50 : 34, loop[zd::chain::idx::kToneLoopPass], peak / mib,
                (peak - static_cast<double>(before)) / mib);
  }
  return 0;
}
