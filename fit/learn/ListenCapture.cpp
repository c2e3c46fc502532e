/*
 * Gathers a mono, rate-reduced recording block by block until enough voice is heard, the buffer is
 * nearly full or the input ends. Each block is first measured for level, then either skipped as
 * long silence or passed through the halving stages into the buffer. A restart has to come before
 * feeding, since it sizes the buffer and clears the filters and counters that carry over between
 * blocks.
 */
#include "fit/learn/ListenCapture.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace zd::fit {

namespace {

constexpr double kGoalSecondsAtStart = 90.0;
constexpr size_t kBufferSlack = 1024;
constexpr uint64_t kFullMargin = 8;
constexpr double kVoicedDb = -60.0;
constexpr double kSilentDb = -75.0;

// Brings high rates down to at most about 50 kHz up to 200 kHz input: 96 kHz is halved and 192 kHz
// quartered, both to 48 kHz.
int32_t decimationFor(double rate) {
  if (rate > 100000.0) return 4;
  if (rate > 50000.0) return 2;
  return 1;
}

}  // namespace

void ListenCapture::restart(double rate) {
  decimation = decimationFor(rate);
  decimatedRate = rate / decimation;
  inputRate = rate;
  const size_t size = static_cast<size_t>(decimatedRate * kGoalSecondsAtStart) + kBufferSlack;
  // Old samples stay in a buffer of the same size; the zeroed writePos is what hides them.
  if (buffer.size() != size) buffer.resize(size);
  writePos.store(0);
  voicedSeconds.store(0.0f);
  goalSeconds.store(static_cast<float>(kGoalSecondsAtStart));
  minimumSeconds = 5.0f;
  silentRun = 0;
  endOfInput.store(false);
  cancel.store(false);
  endReason.store(0);
  stage1.reset();
  stage2.reset();
  pending1 = 0.0f;
  pending2 = 0.0f;
  havePending1 = false;
  havePending2 = false;
}

std::vector<float> ListenCapture::captured() const {
  const auto count = static_cast<std::ptrdiff_t>(std::min<uint64_t>(writePos.load(), buffer.size()));
  return std::vector<float>(buffer.begin(), buffer.begin() + count);
}

bool ListenCapture::feed(const float* left, const float* right, uint32_t count) {
  if (state.load() != kCaptureRunning) return false;
  if (cancel.load()) {
    state.store(kCaptureIdle);
    return false;
  }

  double sum = 0.0;
  for (uint32_t i = 0; i < count; ++i) {
    const float mono = right != nullptr ? (left[i] + right[i]) * 0.5f : left[i];
    sum += static_cast<double>(mono) * static_cast<double>(mono);
  }
  const double power = sum / (count < 2 ? 1.0 : static_cast<double>(count));
  // The floor keeps the logarithm finite: digital silence, or an empty block, reads as -300 dB.
  const double level = 10.0 * std::log10(std::fmax(power, 1e-30));
  if (level > kVoicedDb) voicedSeconds.store(voicedSeconds.load() + static_cast<float>(count / inputRate));
  // A block between -75 and -60 dB adds no voiced time but still ends the silent run and is kept.
  // The run includes the current block, so the block that takes it past one second is dropped
  // whole.
  if (level < kSilentDb) {
    silentRun += count;
  } else {
    silentRun = 0;
  }
  // Of a long silent stretch only its first second is kept.
  if (static_cast<double>(silentRun) <= inputRate) store(left, right, count);

  const uint64_t written = writePos.load();
  const bool full = written + kFullMargin >= buffer.size();
  const float voiced = voicedSeconds.load();
  const bool ended = endOfInput.load() && voiced >= minimumSeconds;
  if (full || ended || voiced >= goalSeconds.load()) {
    // The reason is stored before the state, so a thread that sees the captured state also finds
    // its reason.
    endReason.store(ended ? 3 : (full ? 2 : 1));
    state.store(kCaptureCaptured);
    return true;
  }
  // Too little voice at the end of the input: the feeder decides what follows.
  if (endOfInput.load()) endOfInput.store(false);
  return false;
}

void ListenCapture::store(const float* left, const float* right, uint32_t count) {
  uint64_t position = writePos.load();
  for (uint32_t i = 0; i < count; ++i) {
    const float mono = right != nullptr ? (left[i] + right[i]) * 0.5f : left[i];
    if (decimation == 1) {
      write(mono, position);
      continue;
    }
    // An unpaired sample waits here across calls, so odd block sizes lose nothing. At decimation
    // 4, six samples give one output and leave one half-rate sample in pending2.
    if (!havePending1) {
      pending1 = mono;
      havePending1 = true;
      continue;
    }
    havePending1 = false;
    const float half = stage1.process(pending1, mono);
    if (decimation == 2) {
      write(half, position);
      continue;
    }
    if (!havePending2) {
      pending2 = half;
      havePending2 = true;
      continue;
    }
    havePending2 = false;
    write(stage2.process(pending2, half), position);
  }
  // Published once, after the samples are in place.
  writePos.store(position);
}

void ListenCapture::write(float sample, uint64_t& position) {
  // Past the end of the buffer samples are dropped.
  if (position < buffer.size()) buffer[static_cast<size_t>(position++)] = sample;
}

}  // namespace zd::fit
