// Learning a vocal chain from a file: the request and the reader thread that feeds the file
// to the take capture. The service thread takes the capture from there.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "core/ZandrelPlugin.hpp"
#include "fit/Texts.hpp"
#include "zuzo/file/AudioFile.hpp"

namespace DISTRHO {

namespace {

constexpr double kReadLimitSeconds = 1200.0;
constexpr uint32_t kFeedBlock = 1024;
constexpr uint32_t kEndBlock = 256;
constexpr std::chrono::milliseconds kReturnPoll{5};

// Waits while the take job holds a capture the reader completed. True when the job sent it
// back to listening, false when it went idle or the plug-in is stopping.
bool awaitCaptureReturn(const zd::fit::ListenCapture& capture, const std::atomic<bool>& stop) {
  for (;;) {
    const int32_t state = capture.state.load();
    if (stop.load()) return false;
    if (state == zd::fit::kCaptureRunning) return true;
    if (state != zd::fit::kCaptureCaptured && state != zd::fit::kCaptureAnalysing) return false;
    std::this_thread::sleep_for(kReturnPoll);
  }
}

}  // namespace

void ZandrelPlugin::listenToFile(std::string path) {
  namespace texts = zd::fit::texts;
  if (referenceCapture.state.load() != zd::fit::kCaptureIdle) {
    setStatusText(texts::kFinishReferenceFirst);
    return;
  }
  // A reader still decoding counts as the listen that is running: its thread is the only
  // place the capture is fed from.
  if (takeCapture.state.load() != zd::fit::kCaptureIdle || readerRunning.load()) {
    setStatusText(texts::kFinishListenFirst);
    return;
  }
  if (readerThread.joinable()) readerThread.join();
  buildCancel.store(true);
  listenPhase.store(zd::fit::kPhaseListening);
  setStatusText(texts::kReadingFile);

  readerRunning.store(true);
  try {
    readerThread = std::thread(&ZandrelPlugin::listenFileThread, this, std::move(path));
  } catch (const std::system_error&) {
    readerRunning.store(false);
    listenPhase.store(restingPhase());
    setStatusText(texts::kFileNotRead);
  }
}

void ZandrelPlugin::listenFileThread(std::string path) {
  namespace texts = zd::fit::texts;
  zd::fit::ListenCapture& capture = takeCapture;
  // While the reader owns its listen, a failure is its own to report. It hands the listen to
  // the take job with every completed capture and owns it again when the job sends the capture
  // back to listening.
  bool ownsListen = true;
  try {
    zd::AudioBuffer audio;
    zd::AudioFileInfo info;
    std::string error;
    const bool read = zd::readAudioFile(path, audio, info, error, &serviceStop, kReadLimitSeconds);
    if (!read || audio.channels == 0 || audio.frames() == 0) {
      listenPhase.store(restingPhase());
      setStatusText(error.empty() ? texts::kFileNotRead : error.c_str());
    } else if (capture.state.load() != zd::fit::kCaptureIdle) {
      ownsListen = false;
      setStatusText(texts::kListenAlreadyRunning);
    } else {
      capture.restart(audio.sampleRate);
      capture.state.store(zd::fit::kCaptureRunning);
      setStatusText(texts::kListeningToFile);

      const float* left = audio.left.data();
      const float* right = audio.channels == 2 && audio.right.size() == audio.left.size() ? audio.right.data() : nullptr;
      const size_t frames = audio.frames();
      size_t at = 0;
      bool completed = false;
      for (;;) {
        completed = false;
        while (at < frames && !completed) {
          if (capture.state.load() == zd::fit::kCaptureIdle || serviceStop.load()) break;
          const uint32_t count = static_cast<uint32_t>(std::min<size_t>(kFeedBlock, frames - at));
          completed = capture.feed(left + at, right != nullptr ? right + at : nullptr, count);
          at += count;
        }
        if (!completed) break;
        // The take job may send the capture back to listening for more voice; the reader is
        // its only feeder, so it waits to feed the rest of the file.
        ownsListen = false;
        if (!awaitCaptureReturn(capture, serviceStop)) break;
        ownsListen = true;
      }

      if (!completed && capture.state.load() == zd::fit::kCaptureRunning) {
        // The input ends here: a capture with enough voice completes on this block.
        static const float kZeros[kEndBlock] = {};
        capture.endOfInput.store(true);
        if (capture.feed(kZeros, nullptr, kEndBlock)) {
          ownsListen = false;
        } else {
          capture.cancel.store(true);
          capture.feed(kZeros, nullptr, kEndBlock);
          listenPhase.store(restingPhase());
          setStatusText(texts::kNotEnoughVocalInFile);
        }
      }
    }
  } catch (...) {
    // Nothing may leave a thread. A listen the reader still owns ends at rest with the
    // capture idle, so that the next listen is not refused for good.
    if (ownsListen) {
      int32_t running = zd::fit::kCaptureRunning;
      capture.state.compare_exchange_strong(running, zd::fit::kCaptureIdle);
      listenPhase.store(restingPhase());
      try {
        setStatusText(zd::fit::texts::kFileNotRead);
      } catch (...) {
      }
    }
  }
  readerRunning.store(false);
}

}  // namespace DISTRHO
