#pragma once
// The six Vora controls and the progress and cancellation view handed to every
// long Vora job.
//
// Threads: a Progress belongs to the job's thread. The flags it points at are
// raised by other threads (the UI through the runner's requests, the runner's
// destructor) and read here without a lock; the progress value is written by
// atomic exchange so the UI may read it at any time.
#include <atomic>

namespace zd::prep {

// The five amounts (1.0 = 100 %) and the loudness target. A stored Settings
// always holds values inside the ranges the runner brings them into.
struct Settings {
  float cleanup = 1.0f;      // 0 .. 1.5
  float level = 1.0f;        // 0 .. 1.5
  float deess = 1.0f;        // 0 .. 1.5
  float demud = 1.0f;        // 0 .. 1.5
  float targetLufs = -18.0f; // -30 .. -10
  float debreath = 0.75f;    // 0 .. 1.5
};

// A job's share of the progress range, and the two give-up flags. Any pointer
// may be null: a null flag counts as clear, a null progress stores nothing.
struct Progress {
  std::atomic<float>* progress = nullptr;
  const std::atomic<bool>* cancel = nullptr;
  const std::atomic<bool>* stop = nullptr;
  float base = 0.0f;
  float span = 1.0f;

  // Stores base + span * fraction (fraction clamped to 0..1) and says whether
  // the job may go on: false as soon as either flag is raised.
  bool report(float fraction) const noexcept {
    const float f = fraction > 1.0f ? 1.0f : (fraction >= 0.0f ? fraction : 0.0f);  // NaN -> 0
    if (progress != nullptr) progress->exchange(base + span * f);
    return !((cancel != nullptr && cancel->load()) || (stop != nullptr && stop->load()));
  }

  // The view of a sub-job that covers [from, from + width) of this job's share.
  Progress narrowed(float from, float width) const noexcept {
    Progress sub = *this;
    sub.base = base + from * span;
    sub.span = width * span;
    return sub;
  }
};

}  // namespace zd::prep
