#include "zuzo/Playback.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace zd::prep {

namespace {

// Every fade moves one step of 125 / rate per output frame: 8 ms at any rate.
constexpr double kFadesPerSecond = 125.0;
constexpr int kIdleWaitSteps = 300;  // 1 ms sleeps before a publish goes on regardless

inline float smoothstep(float x) noexcept { return x * x * (3.0f - 2.0f * x); }

// Playable length of one buffer: 0 without channels, and a stereo buffer whose second
// channel is short counts only as far as both reach.
std::int64_t playableFrames(const AudioBuffer& b) noexcept {
  if (b.channels <= 0) return 0;
  std::size_t n = b.left.size();
  if (b.channels >= 2) n = std::min(n, b.right.size());
  return static_cast<std::int64_t>(n);
}

// Catmull-Rom through the four samples around `pos`; `frames` is the playable length
// (at least 4) and pos lies in [0, frames - 2].
inline float cubicAt(const float* s, double pos, std::int64_t frames) noexcept {
  const std::int64_t i = static_cast<std::int64_t>(pos);
  const float t = static_cast<float>(pos - static_cast<double>(i));
  float xm1, x0, x1, x2;
  if (i >= 1 && i + 2 < frames) {  // everywhere but the first and the last frames
    xm1 = s[i - 1];
    x0 = s[i];
    x1 = s[i + 1];
    x2 = s[i + 2];
  } else {
    xm1 = s[std::max<std::int64_t>(i, 1) - 1];
    x0 = s[i];
    x1 = s[std::min(i + 1, frames - 1)];
    x2 = s[std::min(i + 2, frames - 1)];
  }
  const float c1 = 0.5f * (x1 - xm1);
  const float c2 = xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
  const float c3 = 0.5f * (x2 - xm1) + 1.5f * (x0 - x1);
  return ((c3 * t + c2) * t + c1) * t + x0;
}

void sleepOneMs() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

}  // namespace

PlaybackBlock* makePlaybackBlock(AudioBuffer&& prepared, const AudioBuffer* source, const Report& report) {
  auto* b = new PlaybackBlock;
  b->fileRate = prepared.sampleRate;
  b->audio = std::move(prepared);
  b->source = source;
  const std::int64_t sourceFrames = source != nullptr ? playableFrames(*source) : 0;
  b->frames = std::min(playableFrames(b->audio), sourceFrames);
  const double d = report.abOffsetDb;
  const double p = report.before.samplePeak;
  const double g = std::min(0.0, -0.5 - (p + d));
  b->gainPrepared = static_cast<float>(std::pow(10.0, g / 20.0));
  b->gainSource = static_cast<float>(std::pow(10.0, (g + d) / 20.0));
  return b;
}

void destroyWaveOverview(WaveOverview& overview) noexcept {
  overview.points = 0;
  std::vector<float>().swap(overview.sourceEnvelope);
  std::vector<float>().swap(overview.preparedEnvelope);
  std::vector<float>().swap(overview.levelChange);
  std::vector<std::uint8_t>().swap(overview.pointKinds);
}

Player::~Player() { withdraw(); }

void Player::waitUntilReleased(const PlaybackBlock* old) const noexcept {
  while (heldBlock.load() == old) sleepOneMs();
}

PlaybackBlock* Player::swapBlock(PlaybackBlock* next) noexcept {
  swapPending.store(true);
  for (int i = 0; i < kIdleWaitSteps && !audioIdle.load(); ++i) sleepOneMs();
  PlaybackBlock* old = block.exchange(next);
  if (old == nullptr || old == next) {
    swapPending.store(false);
    return nullptr;
  }
  waitUntilReleased(old);
  swapPending.store(false);
  return old;
}

void Player::publish(PlaybackBlock* next) noexcept { delete swapBlock(next); }

PlaybackBlock* Player::takeBack() noexcept { return swapBlock(nullptr); }

void Player::withdraw() noexcept {
  PlaybackBlock* old = block.exchange(nullptr);
  if (old == nullptr) return;
  waitUntilReleased(old);
  delete old;
}

bool Player::releaseDuck(float* left, float* right, std::uint32_t frames, double sampleRate) noexcept {
  const float step = sampleRate > 0.0 ? static_cast<float>(kFadesPerSecond / sampleRate) : 1.0f;
  bool touched = false;
  for (std::uint32_t i = 0; i < frames && duck > 0.0f; ++i) {
    duck = std::max(duck - step, 0.0f);
    const float keep = 1.0f - smoothstep(duck);
    left[i] *= keep;
    right[i] *= keep;
    touched = true;
  }
  return touched;
}

bool Player::renderPlayback(float* left, float* right, std::uint32_t frames, double sampleRate) noexcept {
  if (!playing.load() && fade <= 0.0f && duck <= 0.0f) {
    atEnd = false;
    audioIdle.store(true);
    return false;
  }

  // Announce the block before using it, and use it only if it is still the published one:
  // the worker frees an old block only once heldBlock no longer names it.
  PlaybackBlock* b;
  do {
    b = block.load();
    heldBlock.store(b);
  } while (block.load() != b);

  if (b == nullptr || !(sampleRate > 0.0) || b->frames < 4 || !(b->fileRate > 0.0)) {
    heldBlock.store(nullptr);
    playing.store(false);
    atEnd = false;
    fade = 0.0f;
    seekTarget = -1.0;
    const bool touched = releaseDuck(left, right, frames, sampleRate);
    if (duck <= 0.0f) audioIdle.store(true);
    return touched;
  }

  audioIdle.store(false);
  const std::int64_t n = b->frames;
  const double last = static_cast<double>(n - 2);

  const double seek = seekSeconds.exchange(-1.0);
  if (seek >= 0.0) seekTarget = seek * b->fileRate;
  if (seekTarget > last) seekTarget = last;
  if (readPos < 0.0 || readPos > last) readPos = 0.0;
  if (currentSource < 0) currentSource = requestedSource.load();

  const float step = static_cast<float>(kFadesPerSecond / sampleRate);
  const double readStep = b->fileRate / sampleRate;
  const float* preparedL = b->audio.left.data();
  const float* preparedR = b->audio.channels >= 2 ? b->audio.right.data() : nullptr;
  const float* sourceL = b->source->left.data();
  const float* sourceR = b->source->channels >= 2 ? b->source->right.data() : nullptr;

  // The audio thread's own state in locals for the loop: the output pointers could alias
  // the float members, which would keep the compiler from holding them in registers.
  double pos = readPos;
  double target = seekTarget;
  float level = fade;
  float ducking = duck;
  int heard = currentSource;
  bool ended = atEnd;

  for (std::uint32_t i = 0; i < frames; ++i) {
    const bool play = playing.load();
    const int wanted = requestedSource.load();
    if (play && !ended && target < 0.0 && wanted == heard && !swapPending.load()) {
      level = std::min(level + step, 1.0f);
    } else {
      level = std::max(level - step, 0.0f);
    }
    // Switches and jumps happen only in silence.
    if (level <= 0.0f) {
      heard = wanted;
      if (target >= 0.0) {
        pos = target;
        target = -1.0;
        ended = false;
      }
    }
    ducking = (play && !ended) ? std::min(ducking + step, 1.0f) : std::max(ducking - step, 0.0f);

    float outL = 0.0f;
    float outR = 0.0f;
    if (level > 0.0f) {
      const bool useSource = heard == 1;
      const float* l = useSource ? sourceL : preparedL;
      const float* r = useSource ? sourceR : preparedR;
      const float amp = smoothstep(level) * (useSource ? b->gainSource : b->gainPrepared);
      outL = cubicAt(l, pos, n) * amp;
      outR = r != nullptr ? cubicAt(r, pos, n) * amp : outL;
      pos += readStep;
      if (pos >= last) {
        pos = last;
        ended = true;
      }
    }
    const float keep = 1.0f - smoothstep(ducking);
    left[i] = left[i] * keep + outL;
    right[i] = right[i] * keep + outR;
  }

  readPos = pos;
  seekTarget = target;
  fade = level;
  duck = ducking;
  currentSource = heard;
  atEnd = ended;

  if (atEnd && fade <= 0.0f) {
    playing.store(false);
    readPos = 0.0;
    atEnd = false;
  }
  positionSeconds.store(readPos / b->fileRate);
  audioIdle.store(fade <= 0.0f && (playing.load() || duck <= 0.0f));
  heldBlock.exchange(nullptr);
  return true;
}

}  // namespace zd::prep
