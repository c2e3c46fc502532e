/*
 * Reads a whole audio file, pushes it block by block through a heap-held listen capture and copies
 * out the samples, their rate and the file's identity. Feeding stops at the first block for which
 * feed returns true. A failure puts a reason in the error string and leaves the output untouched.
 */
#include "tools/learn/CapturedTake.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "fit/learn/ListenCapture.hpp"
#include "fit/Texts.hpp"
#include "zuzo/file/AudioFile.hpp"

namespace zd::learntool {
namespace {

constexpr std::size_t kFeedBlock = 1024;
constexpr std::uint32_t kEndBlock = 256;
constexpr double kReadLimitSeconds = 1200.0;

}  // namespace

bool captureFile(const std::string& path, CapturedTake& out, std::string& error) {
  AudioBuffer audio;
  AudioFileInfo info;
  if (!readAudioFile(path, audio, info, error, nullptr, kReadLimitSeconds) || audio.frames() == 0) {
    if (error.empty()) error = fit::texts::kFileNotRead;
    return false;
  }
  if (const char* note = audioFileNote(info)) std::fprintf(stderr, "vora-learn: %s: %s\n", path.c_str(), note);
  auto capture = std::make_unique<fit::ListenCapture>();
  capture->restart(audio.sampleRate);
  capture->state.store(fit::kCaptureRunning);
  const float* left = audio.left.data();
  const float* right = audio.channels == 2 && audio.right.size() == audio.left.size() ? audio.right.data() : nullptr;
  bool completed = false;
  for (std::size_t at = 0; at < audio.frames() && !completed; at += kFeedBlock) {
    // The last block is cut to what is left: 2500 frames go in as 1024, 1024 and 452.
    const auto count = static_cast<std::uint32_t>(std::min(kFeedBlock, audio.frames() - at));
    completed = capture->feed(left + at, right != nullptr ? right + at : nullptr, count);
  }
  if (!completed) {
    static const float kZeros[kEndBlock] = {};
    // Set before the closing feed, so that call already runs with the end of input marked.
    capture->endOfInput.store(true);
    completed = capture->feed(kZeros, nullptr, kEndBlock);
  }
  if (!completed) {
    error = fit::texts::kNotEnoughVocalInFile;
    return false;
  }
  out.samples = capture->captured();
  out.rate = capture->decimatedRate;
  out.identity = info.identity;
  return true;
}

}  // namespace zd::learntool
