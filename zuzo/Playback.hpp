#pragma once
// The prepared take on its way to the audio thread, and the player that plays it.
//
// Threads and ownership:
// - The Vora worker builds a PlaybackBlock whole and hands it over with Player::publish,
//   which exchanges the `block` pointer and frees the block it replaced once the audio
//   thread has let go of it (takeBack keeps it instead, for a later publish). Only the
//   worker (or the owner's destructor, through withdraw) frees blocks; a published block is
//   never changed.
// - The audio thread runs Player::renderPlayback once per callback. It takes no lock and
//   allocates nothing. It announces the block it reads in `heldBlock` and re-reads `block`
//   before using it, so the worker never frees a block a callback may still touch. Every
//   access to `block`, `heldBlock` and `swapPending` is sequentially consistent.
// - The user interface drives the player through `playing`, `requestedSource` and
//   `seekSeconds` and reads `positionSeconds`; none of them needs a lock.
// - readPos, seekTarget, fade, duck, currentSource and atEnd belong to the audio thread.
#include <atomic>
#include <cstdint>
#include <vector>

#include "zuzo/AudioBuffer.hpp"
#include "zuzo/Report.hpp"

namespace zd::prep {

// One prepared take and the source it was made from, at equal loudness. Read-only once
// published.
struct PlaybackBlock {
  AudioBuffer audio;                    // the prepared take; owned by the block
  const AudioBuffer* source = nullptr;  // the session's source take; not owned
  double fileRate = 48000.0;            // both buffers play at the prepared take's rate
  std::int64_t frames = 0;              // playable frames: the shorter of the two takes
  float gainPrepared = 1.0f;
  float gainSource = 1.0f;
};

// Builds the block for a prepared take. With d the report's abOffsetDb and p the source's
// sample peak before processing, both takes are lowered together by
// g = min(0, -0.5 - (p + d)) dB so that the source, raised by d to the prepared take's
// loudness, keeps its peak at or below -0.5 dBFS. Allocates the block (may throw
// std::bad_alloc).
PlaybackBlock* makePlaybackBlock(AudioBuffer&& prepared, const AudioBuffer* source, const Report& report);

// The display curves of the current result; the runner keeps one beside its status.
struct WaveOverview {
  int points = 0;
  std::vector<float> sourceEnvelope;     // source peaks at the prepared take's loudness
  std::vector<float> preparedEnvelope;   // prepared peaks
  std::vector<float> levelChange;        // dB the level stages applied
  std::vector<std::uint8_t> pointKinds;  // one class byte per point
};

// Back to the empty overview, storage given back.
void destroyWaveOverview(WaveOverview& overview) noexcept;

class Player {
 public:
  Player() = default;
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Worker thread. Hands `next` (may be null) to the audio thread: raises swapPending so
  // the player fades out, waits up to 300 ms for the audio side to fall idle, exchanges
  // the pointer, then frees the old block once no callback holds it. Returns at once
  // when the player is already idle.
  void publish(PlaybackBlock* next) noexcept;

  // Worker thread. Takes the published block back from the audio thread as publish(nullptr)
  // does, but hands it to the caller instead of freeing it: no callback holds it any more,
  // and it may be published again later. Null when none was published.
  PlaybackBlock* takeBack() noexcept;

  // Owner's destructor: takes the block out without waiting for a fade, waits until the
  // audio thread has let go of it and frees it.
  void withdraw() noexcept;

  // Worker thread: whether a block is published.
  bool hasBlock() const noexcept { return block.load() != nullptr; }

  // Audio thread. Adds the chosen take into `left` and `right` (which hold the host's
  // content, zero in the plug-in) at the output rate. Returns true when it wrote or faded
  // anything. Never locks, allocates or waits.
  bool renderPlayback(float* left, float* right, std::uint32_t frames, double sampleRate) noexcept;

  // Shared with the user interface and the worker.
  std::atomic<bool> playing{false};
  std::atomic<int> requestedSource{0};      // 0 the prepared take, 1 the source
  std::atomic<double> seekSeconds{-1.0};    // a seek request; negative means none
  std::atomic<double> positionSeconds{0.0}; // play position, for display
  std::atomic<bool> audioIdle{true};        // silent and holding nothing a swap could cut

 protected:
  std::atomic<PlaybackBlock*> block{nullptr};
  std::atomic<PlaybackBlock*> heldBlock{nullptr};
  std::atomic<bool> swapPending{false};

 private:
  void waitUntilReleased(const PlaybackBlock* old) const noexcept;
  // publish's hand-over: `next` in, the block it replaced out once no callback holds it
  // (null when there was none, or it was `next` itself).
  PlaybackBlock* swapBlock(PlaybackBlock* next) noexcept;
  bool releaseDuck(float* left, float* right, std::uint32_t frames, double sampleRate) noexcept;

  // Audio thread only.
  double readPos = 0.0;      // frames of fileRate
  double seekTarget = -1.0;  // a seek waiting for the fade-out, in frames
  float fade = 0.0f;         // level of the player's own signal
  float duck = 0.0f;         // how far the existing output content is turned down
  int currentSource = -1;    // -1 until the first callback with a block
  bool atEnd = false;

  static_assert(std::atomic<double>::is_always_lock_free);
  static_assert(std::atomic<bool>::is_always_lock_free);
  static_assert(std::atomic<PlaybackBlock*>::is_always_lock_free);
};

}  // namespace zd::prep
