/*
 * Runs a JACK client whose process callback fills each period, has the tool render it and copies
 * the result into a recording sized beforehand. A run goes through open, then play and record as
 * wanted, registerPorts, start, polling of running, and finish; the recording and the mean figures
 * are read after that. The callback thread works on plain fields while the client is active, so
 * the polling side looks only at the signal flag, the rate and an atomic frame count.
 */
#include "tools/live/LiveClient.hpp"

#include <pthread.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>

#include "dsp/DenormalGuard.hpp"
#include "tools/live/CallbackAllocations.hpp"

namespace zd::live {

namespace {

// The handler does nothing but set this flag, which is about all a signal handler may portably do.
// The flag belongs to the process, not to one client, and is not cleared here.
volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int) { stopRequested = 1; }

double secondsNow(clockid_t clock = CLOCK_MONOTONIC) noexcept {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

}  // namespace

bool LiveClient::open(const std::string& name) {
  // From here on a signal stops the run cleanly, also one that comes before activation.
  std::signal(SIGINT, requestStop);
  std::signal(SIGTERM, requestStop);
  // The order matters: openClient is reached only once the library has loaded. Both failures end
  // in the same message.
  if (!api_.load() || (client_ = api_.openClient(name.c_str())) == nullptr) {
    std::fprintf(stderr, "%s: no JACK server answered; start one, for example jackd -d alsa\n", tool_.c_str());
    return false;
  }
  rate_ = api_.getSampleRate(client_);
  return true;
}

uint32_t LiveClient::period() const { return static_cast<uint32_t>(api_.getBufferSize(client_)); }

void LiveClient::close() {
  // Clearing the pointer afterwards makes a second close do nothing, so a caller may still close
  // after registerPorts or start has failed and closed already.
  if (client_ != nullptr) api_.clientClose(client_);
  client_ = nullptr;
}

void LiveClient::play(const AudioBuffer& input) {
  // These pointers borrow the buffer's samples: it must outlive the run and keep its size. A null
  // left pointer is what makes the callback use the input ports.
  inputLeft_ = input.left.data();
  inputRight_ = input.channels == 2 ? input.right.data() : input.left.data();
  inputFrames_ = static_cast<int64_t>(input.left.size());
}

void LiveClient::record(double seconds) {
  // Needs an open client for the rate and the period. Two seconds at 48000 Hz with a period of 256
  // give 96000 + 256 = 96256 frames. All of it is allocated here because the callback may not
  // allocate.
  const auto capacity = static_cast<std::size_t>(seconds * rate_) + period();
  recordLeft_.assign(capacity, 0.0f);
  recordRight_.assign(capacity, 0.0f);
}

bool LiveClient::registerPorts(Render render, void* context) {
  // Set before the callback is registered, since the callback reads both.
  render_ = render;
  context_ = context;
  const char* names[4] = {"in_left", "in_right", "out_left", "out_right"};
  for (int c = 0; c < 2; ++c) {
    in_[c] = api_.portRegister(client_, names[c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    out_[c] = api_.portRegister(client_, names[2 + c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
  }
  if (in_[0] == nullptr || in_[1] == nullptr || out_[0] == nullptr || out_[1] == nullptr ||
      api_.setProcessCallback(client_, &process, this) != 0) {
    std::fprintf(stderr, "%s: JACK refused the client's ports\n", tool_.c_str());
    close();
    return false;
  }
  // This entry point is optional; without it the xrun count stays 0.
  if (api_.setXrunCallback) api_.setXrunCallback(client_, &xrun, this);
  return true;
}

bool LiveClient::start(bool connectPhysical) {
  if (api_.activate(client_) != 0) {
    std::fprintf(stderr, "%s: JACK did not activate the client\n", tool_.c_str());
    close();
    return false;
  }
  if (connectPhysical) {
    // Ports can be joined only once the client is active. The flags name the physical side:
    // capture ports are outputs to JACK and feed the client's inputs, playback ports are inputs.
    api_.connectPhysical(client_, in_, 2, JackPortIsOutput);
    api_.connectPhysical(client_, out_, 2, JackPortIsInput);
  }
  return true;
}

bool LiveClient::running(double seconds) const {
  // Time is counted in frames the callback produced, not by a clock: 1.5 s at 48000 Hz ends at
  // 72000 frames.
  return stopRequested == 0 && (seconds <= 0.0 || playedFrames_.load() < static_cast<int64_t>(seconds * rate_));
}

void LiveClient::finish() {
  // Deactivating first stops the callback, so the plain worstShare_ can be read below without a
  // race.
  api_.deactivate(client_);
  close();
  std::printf("callbacks %ld, xruns %ld, worst callback %.3f of the period, allocations in the callback %ld\n",
              callbacks_.load(), xruns_.load(), worstShare_, callbackAllocations());
}

AudioBuffer LiveClient::recording() const {
  AudioBuffer out;
  out.sampleRate = rate_;
  out.channels = 2;
  // Only the frames really kept are copied; the rest of the vectors is still the zeros from
  // record.
  out.left.assign(recordLeft_.begin(), recordLeft_.begin() + recorded_);
  out.right.assign(recordRight_.begin(), recordRight_.begin() + recorded_);
  return out;
}

int LiveClient::xrun(void* arg) {
  static_cast<LiveClient*>(arg)->xruns_.fetch_add(1);
  return 0;
}

int LiveClient::process(jack_nframes_t frames, void* arg) {
  // libjack stops this thread with a cancel when the client is deactivated, and the cancel may
  // be asynchronous: landing inside the render (in code that must not be unwound) it would end
  // the program. The period is rendered with cancellation held off; a cancel that came in
  // meanwhile takes effect here, on the way back to libjack, with nothing of ours to unwind.
  int previous = PTHREAD_CANCEL_ENABLE;
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous);
  renderPeriod(static_cast<LiveClient*>(arg), frames);
  pthread_setcancelstate(previous, nullptr);
  return 0;
}

void LiveClient::renderPeriod(LiveClient* live, jack_nframes_t frames) {
  markCallbackThread(true);
  const double started = secondsNow();
  const double cpuStarted = secondsNow(CLOCK_THREAD_CPUTIME_ID);
  DenormalGuard guard;
  float* outL = static_cast<float*>(live->api_.portGetBuffer(live->out_[0], frames));
  float* outR = static_cast<float*>(live->api_.portGetBuffer(live->out_[1], frames));
  const float* inL = static_cast<const float*>(live->api_.portGetBuffer(live->in_[0], frames));
  const float* inR = static_cast<const float*>(live->api_.portGetBuffer(live->in_[1], frames));
  for (jack_nframes_t i = 0; i < frames; ++i) {
    const int64_t at = live->played_ + i;
    if (live->inputLeft_ != nullptr) {
      // Decided per frame, so the input may end inside a period: with 1000 frames and a period of
      // 256, the fourth starts at 768, plays 232 frames and gets 24 of silence.
      const bool inside = at < live->inputFrames_;
      outL[i] = inside ? live->inputLeft_[at] : 0.0f;
      outR[i] = inside ? live->inputRight_[at] : 0.0f;
    } else {
      outL[i] = inL[i];
      outR[i] = inR[i];
    }
  }
  live->render_(live->context_, outL, outR, frames);
  const int64_t room = static_cast<int64_t>(live->recordLeft_.size()) - live->recorded_;
  // When the recording is full, or record was never called, room is 0 and the period is dropped;
  // growing the vectors would allocate on this thread.
  const int64_t keep = std::min<int64_t>(room, frames);
  for (int64_t i = 0; i < keep; ++i) {
    live->recordLeft_[static_cast<std::size_t>(live->recorded_ + i)] = outL[i];
    live->recordRight_[static_cast<std::size_t>(live->recorded_ + i)] = outR[i];
  }
  live->recorded_ += keep;
  live->played_ += frames;
  // played_ belongs to this thread; the atomic copy is what running polls.
  live->playedFrames_.store(live->played_);
  live->callbacks_.fetch_add(1);
  // Time spent over the period's length: 1 ms for 256 frames at 48000 Hz is 0.001 * 48000 / 256 =
  // 0.1875. Above 1 the callback took longer than the period lasts.
  const double share = (secondsNow() - started) * live->rate_ / static_cast<double>(frames);
  live->worstShare_ = std::max(live->worstShare_, share);
  live->shareSum_ += share;
  live->cpuShareSum_ += (secondsNow(CLOCK_THREAD_CPUTIME_ID) - cpuStarted) * live->rate_ / static_cast<double>(frames);
  // Unmarked last, so the render and the bookkeeping are both covered by the allocation count.
  markCallbackThread(false);
}

}  // namespace zd::live
