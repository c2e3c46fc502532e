// Learning from a file: the refusals, the reader thread's outcomes and its join.
#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "core/PluginTestAccess.hpp"
#include "core/TestPlugins.hpp"
#include "support/AddressLimit.hpp"
#include "support/TestSupport.hpp"
#include "zuzo/file/AudioFile.hpp"

using DISTRHO::ZandrelPlugin;
using Access = DISTRHO::ZandrelPluginTestAccess;

namespace {

constexpr const char* kNotEnoughVocal =
    "Not enough singing or rapping in the file: it needs at least 5 seconds of vocal.";

// A dummy instance runs no service thread, so a completed capture stays where the reader
// left it.
std::unique_ptr<ZandrelPlugin> makePlugin(bool dummy = true) { return DISTRHO::makeTestPlugin(dummy); }

// A 32-bit float WAV of `seconds` of a 220 Hz tone at -12 dBFS (amplitude 0 gives silence),
// the same in every channel.
std::string writeWav(const std::string& name, double seconds, uint32_t rate, uint16_t channels, float amplitude) {
  const std::string path = zd::test::makeTempFolder("listen") + "/" + name;
  const auto frames = static_cast<uint32_t>(seconds * rate);
  std::vector<float> data(static_cast<size_t>(frames) * channels);
  for (uint32_t i = 0; i < frames; ++i) {
    const float v = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * 220.0 * i / rate));
    for (uint16_t c = 0; c < channels; ++c) data[static_cast<size_t>(i) * channels + c] = v;
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return path;
  auto u32 = [f](uint32_t v) { std::fwrite(&v, 4, 1, f); };
  auto u16 = [f](uint16_t v) { std::fwrite(&v, 2, 1, f); };
  const uint32_t bytes = static_cast<uint32_t>(data.size() * 4);
  std::fwrite("RIFF", 1, 4, f);
  u32(36 + bytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(3);  // IEEE float
  u16(channels);
  u32(rate);
  u32(rate * channels * 4);
  u16(static_cast<uint16_t>(channels * 4));
  u16(32);
  std::fwrite("data", 1, 4, f);
  u32(bytes);
  if (!data.empty()) std::fwrite(data.data(), 4, data.size(), f);
  std::fclose(f);
  return path;
}

bool waitForReader(ZandrelPlugin& p) {
  for (int i = 0; i < 4000 && Access::readerRunning(p); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return !Access::readerRunning(p);
}

TEST(ListenFile, RefusesWhileACaptureIsBusy) {
  constexpr const char* kReference = "Finish or cancel the reference capture first.";
  constexpr const char* kListen = "Finish or cancel the listen that is running first.";
  struct Case {
    int32_t reference;
    int32_t take;
    const char* text;
  };
  const Case cases[] = {{1, 0, kReference}, {3, 0, kReference}, {2, 1, kReference},
                        {0, 1, kListen},    {0, 2, kListen},    {0, 3, kListen}};
  const std::string path = writeWav("take.wav", 1.0, 48000, 1, 0.25f);
  for (const Case& c : cases) {
    auto plugin = makePlugin();
    Access::referenceCapture(*plugin).state.store(c.reference);
    Access::takeCapture(*plugin).state.store(c.take);
    Access::listenPhase(*plugin).store(zd::fit::kPhaseChainReady);
    plugin->listenToFile(path);
    EXPECT_EQ(Access::statusText(*plugin), c.text) << c.reference << " " << c.take;
    EXPECT_EQ(Access::listenPhase(*plugin).load(), zd::fit::kPhaseChainReady) << "a refusal leaves the phase";
    EXPECT_FALSE(Access::readerRunning(*plugin));
    EXPECT_EQ(Access::takeCapture(*plugin).state.load(), c.take);
  }
}

// A file the reader refuses ends with the reader's own sentence and the resting phase.
TEST(ListenFile, ReadFailuresShowTheReadersSentence) {
  const std::string folder = zd::test::makeTempFolder("unreadable");
  const std::string notes = folder + "/notes.wav";
  FILE* f = std::fopen(notes.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("these are words, not sound", f);
  std::fclose(f);
  const std::string paths[] = {folder + "/missing.wav", notes, writeWav("empty.wav", 0.0, 48000, 1, 0.0f)};
  for (const bool filledSlot : {false, true}) {
    for (const std::string& path : paths) {
      auto plugin = makePlugin();
      if (filledSlot) Access::fillSlot(*plugin, 3);
      plugin->listenToFile(path);
      ASSERT_TRUE(waitForReader(*plugin));
      zd::AudioBuffer audio;
      zd::AudioFileInfo info;
      std::string expected;
      ASSERT_FALSE(zd::readAudioFile(path, audio, info, expected, nullptr, 1200.0)) << path;
      ASSERT_FALSE(expected.empty());
      EXPECT_EQ(Access::statusText(*plugin), expected) << path;
      EXPECT_EQ(Access::listenPhase(*plugin).load(), filledSlot ? zd::fit::kPhaseChainReady : zd::fit::kPhaseIdle)
          << path;
      EXPECT_EQ(Access::takeCapture(*plugin).state.load(), zd::fit::kCaptureIdle) << path;
    }
  }
}

// Files with under 5 s of voice end with the sentence that says so. One plug-in reads them in
// turn, so each request joins the reader before it.
TEST(ListenFile, ShortOrSilentFilesNeedFiveSecondsOfVocal) {
  struct Case {
    const char* name;
    double seconds;
    uint32_t rate;
    uint16_t channels;
    float amplitude;
    int32_t decimation;
  };
  const Case cases[] = {
      {"silence.wav", 2.0, 48000, 1, 0.0f, 1},
      {"four seconds.wav", 4.0, 48000, 2, 0.25f, 1},
      {"four seconds at 96k.wav", 4.0, 96000, 1, 0.25f, 2},
      {"silence at 192k.wav", 3.0, 192000, 2, 0.0f, 4},
  };
  auto plugin = makePlugin();
  for (const Case& c : cases) {
    plugin->listenToFile(writeWav(c.name, c.seconds, c.rate, c.channels, c.amplitude));
    ASSERT_TRUE(waitForReader(*plugin)) << c.name;
    zd::fit::ListenCapture& take = Access::takeCapture(*plugin);
    EXPECT_EQ(Access::statusText(*plugin), kNotEnoughVocal) << c.name;
    EXPECT_EQ(take.state.load(), zd::fit::kCaptureIdle) << c.name;
    EXPECT_EQ(Access::listenPhase(*plugin).load(), zd::fit::kPhaseIdle) << c.name;
    EXPECT_EQ(take.decimation, c.decimation) << c.name;
    EXPECT_FALSE(take.endOfInput.load()) << c.name;
    EXPECT_NEAR(take.voicedSeconds.load(), c.amplitude > 0.0f ? c.seconds : 0.0, 0.03) << c.name;
  }
}

// Enough voice: the end of the file completes the capture, which waits for the service thread.
TEST(ListenFile, EnoughVocalCompletesTheCaptureAtTheEnd) {
  auto plugin = makePlugin();
  plugin->listenToFile(writeWav("six seconds.wav", 6.0, 48000, 1, 0.25f));
  ASSERT_TRUE(waitForReader(*plugin));
  zd::fit::ListenCapture& take = Access::takeCapture(*plugin);
  EXPECT_EQ(take.state.load(), zd::fit::kCaptureCaptured);
  EXPECT_EQ(take.endReason.load(), 3);
  EXPECT_EQ(take.writePos.load(), 6u * 48000u + 256u) << "the file, then the closing block of zeros";
  EXPECT_EQ(Access::listenPhase(*plugin).load(), zd::fit::kPhaseListening);
  EXPECT_EQ(Access::statusText(*plugin), "Listening to the file...");

  plugin->listenToFile(writeWav("again.wav", 6.0, 48000, 1, 0.25f));
  EXPECT_EQ(Access::statusText(*plugin), "Finish or cancel the listen that is running first.");
}

// The destructor stops and joins a reader that is still at work, beside the service thread.
TEST(ListenFile, DestroyingThePluginJoinsAReaderAtWork) {
  const std::string path = writeWav("long.wav", 20.0, 48000, 2, 0.25f);
  for (const int delayMs : {0, 5, 40}) {
    auto plugin = makePlugin(/*dummy=*/false);
    plugin->listenToFile(path);
    EXPECT_EQ(Access::listenPhase(*plugin).load(), zd::fit::kPhaseListening);
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    plugin.reset();
  }
}

// The tone writeWav writes at frame i.
float toneAt(uint32_t i, uint32_t rate, float amplitude) {
  return amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * 220.0 * i / rate));
}

bool waitForCaptureState(zd::fit::ListenCapture& capture, int32_t state) {
  for (int i = 0; i < 12000 && capture.state.load() != state; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return capture.state.load() == state;
}

// A file longer than the goal: the capture completes at 90 voiced seconds with 10 s of the file
// left, and the reader waits to see what the take job makes of it. Sent back to listening, the
// capture gets the rest of the file and then the end of the input; sent to idle, or with the
// plug-in closing, the reader ends.
TEST(ListenFile, AReaderFeedsTheRestOfItsFileToACaptureSentBackToListening) {
  constexpr uint32_t kRate = 22050;
  constexpr uint32_t kFrames = 100 * kRate;
  const std::string path = writeWav("hundred seconds.wav", 100.0, kRate, 1, 0.25f);
  enum class Then { Listen, Idle, Close };
  for (const Then then : {Then::Listen, Then::Idle, Then::Close}) {
    SCOPED_TRACE(static_cast<int>(then));
    auto plugin = makePlugin();
    zd::fit::ListenCapture& take = Access::takeCapture(*plugin);
    plugin->listenToFile(path);
    ASSERT_TRUE(waitForCaptureState(take, zd::fit::kCaptureCaptured));
    ASSERT_EQ(take.endReason.load(), 1) << "the goal was reached";
    const uint64_t fed = take.writePos.load();
    ASSERT_LT(fed, kFrames);
    if (then == Then::Close) {
      plugin.reset();  // joins the waiting reader
      continue;
    }

    // The take job's part: claim it, then make room and raise the goal, or let it go.
    int32_t captured = zd::fit::kCaptureCaptured;
    ASSERT_TRUE(take.state.compare_exchange_strong(captured, zd::fit::kCaptureAnalysing));
    if (then == Then::Listen) {
      take.buffer.resize(take.buffer.size() + 20 * kRate);
      take.goalSeconds.store(take.voicedSeconds.load() + 30.0f);
      take.endReason.store(0);
      take.state.store(zd::fit::kCaptureRunning);
    } else {
      take.state.store(zd::fit::kCaptureIdle);
    }
    ASSERT_TRUE(waitForReader(*plugin));

    if (then == Then::Idle) {
      EXPECT_EQ(take.state.load(), zd::fit::kCaptureIdle);
      EXPECT_EQ(take.writePos.load(), fed);
      continue;
    }
    EXPECT_EQ(take.state.load(), zd::fit::kCaptureCaptured);
    EXPECT_EQ(take.endReason.load(), 3) << "the file ended with enough voice";
    ASSERT_EQ(take.writePos.load(), uint64_t{kFrames} + 256u) << "all of the file once, then the closing zeros";
    bool sameTail = true;
    for (uint32_t i = static_cast<uint32_t>(fed); i < kFrames; i += 97) {
      sameTail = sameTail && take.buffer[i] == toneAt(i, kRate, 0.25f);
    }
    EXPECT_TRUE(sameTail) << "the rest of the file follows what was fed before";
    EXPECT_EQ(Access::listenPhase(*plugin).load(), zd::fit::kPhaseListening);
    EXPECT_EQ(Access::statusText(*plugin), "Listening to the file...");
  }
}

// Running out of memory inside the reader (here the capture's 90 s buffer, under an
// address-space limit) ends the listen at rest with the capture idle.
TEST(ListenFile, RunningOutOfMemoryInTheReaderEndsAtRest) {
#ifdef ZD_NO_ADDRESS_LIMIT
  GTEST_SKIP() << "address-space limits do not work under sanitizers";
#else
  constexpr const char* kRole = "ZD_LISTEN_MEMORY_ROLE";
  if (const char* role = zd::test::limitedRunRole(kRole)) {
    // role: "<0|1 filled slot> <path>"
    auto plugin = makePlugin();
    if (role[0] == '1') Access::fillSlot(*plugin, 3);
    // Room for the reader's stack and a few megabytes more.
    pthread_attr_t attr;
    size_t stack = 8u << 20;
    if (::pthread_getattr_default_np(&attr) == 0) {
      ::pthread_attr_getstacksize(&attr, &stack);
      ::pthread_attr_destroy(&attr);
    }
    if (!zd::test::limitAddressSpace(stack + (6u << 20))) _exit(3);
    plugin->listenToFile(role + 2);
    if (!waitForReader(*plugin)) _exit(4);
    zd::fit::ListenCapture& take = Access::takeCapture(*plugin);
    zd::test::finishLimitedRun(std::to_string(Access::listenPhase(*plugin).load()) + " " +
                               std::to_string(take.state.load()) + " " + std::to_string(take.decimation) + " " +
                               Access::statusText(*plugin));
  }
  // At 96 kHz the capture keeps 48 kHz: 17 MB of buffer for half a second of file.
  const std::string path = writeWav("half a second.wav", 0.5, 96000, 1, 0.25f);
  for (const bool filledSlot : {false, true}) {
    const std::string report = zd::test::runLimited(kRole, std::string(filledSlot ? "1 " : "0 ") + path);
    // Phase, capture state, decimation (set before the buffer, so the reader got that far),
    // then the status line.
    const std::string phase = std::to_string(filledSlot ? zd::fit::kPhaseChainReady : zd::fit::kPhaseIdle);
    EXPECT_EQ(report, phase + " 0 2 The file could not be read.") << filledSlot;
  }
#endif
}

}  // namespace
