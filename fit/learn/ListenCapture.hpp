#pragma once
// One listen-and-learn capture record (take, reference or key) and the key request around
// the key capture.
//
// Threads: a feeder (the file-reader thread) fills a capture in state 1 and sets 2 when it is
// complete; the service thread takes it by a compare-and-swap from 2 to 3 and runs its job;
// the main thread sets `cancel` on a rate change or at destruction. Only the atomics are
// shared; `buffer` and the rates belong to the feeder until the hand-over and to the job
// after it. `goalSeconds` is atomic because the user interface shows it while a feeder or
// the take job changes it.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "analysis/KeyEstimate.hpp"
#include "dsp/filters/Halfband.hpp"

namespace zd::fit {

// The plug-in's listenPhase values.
enum ListenPhase : int32_t {
  kPhaseIdle = 0,
  kPhaseListening = 1,
  kPhaseAnalysingTake = 2,
  kPhaseBuilding = 3,
  kPhaseChainReady = 4,
  kPhaseAnalysingReference = 6,
};

// Capture states.
enum CaptureState : int32_t {
  kCaptureIdle = 0,
  kCaptureRunning = 1,
  kCaptureCaptured = 2,   // complete, waiting for its job
  kCaptureAnalysing = 3,  // its job runs on the service thread
};

struct ListenCapture {
  std::atomic<int32_t> state{kCaptureIdle};
  std::atomic<float> voicedSeconds{0.0f};  // seconds of input whose block level was above -60 dB
  std::atomic<bool> endOfInput{false};
  std::atomic<bool> cancel{false};         // the next feed returns the capture to idle
  std::vector<float> buffer;               // mono at the decimated rate
  std::atomic<uint64_t> writePos{0};
  std::atomic<int32_t> endReason{0};       // 0 none, 1 goal reached, 2 buffer full, 3 end of input
  double decimatedRate = 48000.0;
  double inputRate = 48000.0;
  int32_t decimation = 1;                  // 1, 2 or 4
  std::atomic<float> goalSeconds{90.0f};
  float minimumSeconds = 5.0f;
  int64_t silentRun = 0;               // input samples in the current run of blocks under -75 dB
  Downsampler2x stage1;
  Downsampler2x stage2;
  float pending1 = 0.0f;               // a sample waiting for its partner at stage 1
  float pending2 = 0.0f;               // and at stage 2
  bool havePending1 = false;
  bool havePending2 = false;

  // Readies an idle record for input at `rate`: decimation, buffer size and every counter
  // back at the start, goal 90 s and minimum 5 s. Leaves `state` alone; the feeder sets 1.
  // May allocate (the buffer holds 90 s at the decimated rate).
  void restart(double rate);

  // Hands one block of `count` frames to a capturing record (`right` may be null for mono).
  // Returns true when this block completed the capture (state 2). Allocates nothing.
  bool feed(const float* left, const float* right, uint32_t count);

  // A copy of the samples written so far (the first writePos of the buffer). For a record
  // nothing feeds: one its job holds (state 3), or one the caller fed itself. Allocates.
  std::vector<float> captured() const;

 private:
  void store(const float* left, const float* right, uint32_t count);
  void write(float sample, uint64_t& position);
};

// The key-capture request: its capture (state and cancel flag), its own mutex, the published
// estimate and whether there is one. Readers copy the estimate under the mutex and may poll
// keyResultCount to see that a new one arrived.
struct KeyRequest {
  ListenCapture capture;
  std::mutex mutex;
  bool haveResult = false;                  // under mutex
  zd::analysis::KeyEstimate keyEstimate;    // under mutex
  std::atomic<int32_t> keyResultCount{0};   // raised with every published estimate
};

}  // namespace zd::fit
