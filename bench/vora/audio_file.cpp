// Reading and writing a five-minute stereo take, each against a baseline in the same run:
// the reader against libsndfile reading the same file straight from disk into one
// interleaved block, the writer against writing the same number of bytes unconverted.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include <sndfile.h>

#include "zuzo/file/AudioFile.hpp"
#include "zuzo/file/WavWriter.hpp"

namespace {

// Times reading and writing of one shared sine take, pairing each measurement of the project's
// code with a plain baseline. Input files are made on demand in a scratch directory and reused by
// name, so a reader and its baseline open the same file. Audio, paths and raw bytes are prepared
// before the timed loops. Every benchmark counts frames as items, which makes the rates of a pair
// directly comparable.
constexpr double kRate = 48000.0;
constexpr std::size_t kFrames = static_cast<std::size_t>(300 * kRate);

struct Scratch {
  std::string dir;
  Scratch() {
    // mkdtemp overwrites the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/bench-audio-XXXXXX";
    dir = mkdtemp(pattern) ? pattern : "/tmp";
  }
  ~Scratch() { std::system(("rm -rf '" + dir + "'").c_str()); }
};

// Created on first use and destroyed at program exit, so the files in it outlast the single
// benchmarks.
Scratch& scratch() {
  static Scratch s;
  return s;
}

// Built once: 14.4 million frames in two float channels, about 115 MB. The sines differ between
// channels and peak at 0.5 and 0.4, below full scale.
const zd::AudioBuffer& take() {
  static zd::AudioBuffer b = [] {
    zd::AudioBuffer a;
    a.channels = 2;
    a.left.resize(kFrames);
    a.right.resize(kFrames);
    for (std::size_t i = 0; i < kFrames; ++i) {
      a.left[i] = static_cast<float>(0.5 * std::sin(0.01 * static_cast<double>(i)));
      a.right[i] = static_cast<float>(0.4 * std::sin(0.013 * static_cast<double>(i)));
    }
    return a;
  }();
  return b;
}

// Format 0 selects the project's WAV writer at the given bit depth; another value goes to
// libsndfile, and bits is then not used.
std::string fileOf(const char* name, int bits, int sndfileFormat) {
  const std::string path = scratch().dir + "/" + name;
  // The name alone identifies a file, so two formats must not share one: the second caller would
  // get the first one's file.
  if (access(path.c_str(), F_OK) == 0) return path;
  if (sndfileFormat == 0) {
    std::string error;
    zd::writeWavFile(path, take(), bits, error);
  } else {
    SF_INFO info{};
    info.format = sndfileFormat;
    info.channels = 2;
    info.samplerate = static_cast<int>(kRate);
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    // libsndfile takes interleaved samples: frame i goes to 2i (left) and 2i + 1 (right), so frame
    // 3 fills slots 6 and 7.
    std::vector<float> inter(2 * kFrames);
    for (std::size_t i = 0; i < kFrames; ++i) {
      inter[2 * i] = take().left[i];
      inter[2 * i + 1] = take().right[i];
    }
    // The writef call counts frames, not samples, hence kFrames although the block holds twice as
    // many floats.
    sf_writef_float(f, inter.data(), static_cast<sf_count_t>(kFrames));
    sf_close(f);
  }
  return path;
}

void readOurs(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    // A new buffer per iteration keeps the cost of allocating the output in the figure, as the
    // baseline does with its block.
    zd::AudioBuffer out;
    zd::AudioFileInfo info;
    std::string error;
    if (!zd::readAudioFile(path, out, info, error, nullptr, 1200.0)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(out.left.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFrames));
}

void readBaseline(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    // libsndfile expects a zeroed format when opening for reading and fills in the frame and
    // channel counts that size the block below.
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<float> all(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
    sf_readf_float(f, all.data(), info.frames);
    sf_close(f);
    benchmark::DoNotOptimize(all.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFrames));
}

// The file is made while the argument is evaluated, before the timed loop starts. The baseline
// names the same file, so either benchmark can also run alone.
void BM_ReadWav24(benchmark::State& s) { readOurs(s, fileOf("take24.wav", 24, 0)); }
void BM_ReadWav24Baseline(benchmark::State& s) { readBaseline(s, fileOf("take24.wav", 24, 0)); }
void BM_ReadFlac24(benchmark::State& s) { readOurs(s, fileOf("take24.flac", 24, SF_FORMAT_FLAC | SF_FORMAT_PCM_24)); }
void BM_ReadFlac24Baseline(benchmark::State& s) {
  readBaseline(s, fileOf("take24.flac", 24, SF_FORMAT_FLAC | SF_FORMAT_PCM_24));
}

void writeOurs(benchmark::State& state, int bits) {
  const std::string path = scratch().dir + "/out" + std::to_string(bits) + ".wav";
  const zd::AudioBuffer& audio = take();  // made before the clock runs
  for (auto _ : state) {
    std::string error;
    if (!zd::writeWavFile(path, audio, bits, error)) state.SkipWithError(error.c_str());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFrames));
}

// The same bytes, already converted, written and synced through the same kind of file.
void writeBaseline(benchmark::State& state, int bits) {
  const std::string path = scratch().dir + "/raw" + std::to_string(bits) + ".bin";
  // The size of the sample data without a header: 24 bits give 14400000 * 2 * 24 / 8 = 86400000
  // bytes.
  const std::vector<unsigned char> bytes(kFrames * 2 * static_cast<std::size_t>(bits) / 8, 0x11);
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    // fflush hands the stdio buffer to the kernel and fsync then pushes it to the device. In the
    // other order, fsync could miss bytes still held in the buffer.
    std::fflush(f);
    fsync(fileno(f));
    std::fclose(f);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFrames));
}

void BM_Write16(benchmark::State& s) { writeOurs(s, 16); }
void BM_Write16Baseline(benchmark::State& s) { writeBaseline(s, 16); }
void BM_Write24(benchmark::State& s) { writeOurs(s, 24); }
void BM_Write24Baseline(benchmark::State& s) { writeBaseline(s, 24); }
void BM_Write32(benchmark::State& s) { writeOurs(s, 32); }
void BM_Write32Baseline(benchmark::State& s) { writeBaseline(s, 32); }

// No iteration count is fixed here, so the library picks one from the measured time.
BENCHMARK(BM_ReadWav24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWav24Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFlac24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFlac24Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write16Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write24Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write32Baseline)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
