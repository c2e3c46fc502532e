#pragma once
// The long steps the Vora runner drives, behind one small interface: starting the worker
// thread, describing the lead, aligning a take to it, analysing a take into the session
// and preparing it. The runner owns exactly one RunnerSteps; the default one holds the
// session record and calls the real alignment, analysis and preparation. Tests put fast,
// deterministic steps in its place.
//
// Threads: every method but startWorker runs on the Vora worker, one at a time. The
// session behind loaded/source/releaseAudio belongs to that thread; the audio thread
// reads `source()` only through a published playback block, and the runner withdraws the
// block before it calls releaseAudio or analyzeTake. A step gives up with false and no
// message as soon as its progress view reports a raised flag. std::bad_alloc may leave
// any step; the runner turns it into its sentences.
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "zuzo/AudioBuffer.hpp"
#include "zuzo/Report.hpp"
#include "zuzo/VoraSettings.hpp"

#if __has_include("zuzo/Align.hpp")
#include "zuzo/Align.hpp"
#else
#include <array>
#include <cstdint>
#include <vector>
namespace zd::prep {
// The alignment's records as far as the runner holds them, until the alignment itself is
// part of this library.
struct AlignStats {
  bool aligned = false;
  float largestShiftMs = 0.0f;
  float medianShiftMs = 0.0f;
  float largestBehindMs = 0.0f;
  float largestAheadMs = 0.0f;
  float largestJump = 0.0f;
  float fit = 0.0f;
  int matchedFrames = 0;
  float leadSeconds = 0.0f;
  float takeSeconds = 0.0f;
};
struct AlignProfile {
  double sampleRate = 0.0;
  int hop = 0;
  int frames = 0;
  std::vector<float> values;
  std::vector<float> levels;
  std::vector<std::uint8_t> active;
  std::vector<float> envelope;
  float gate = -60.0f;
  void reset() noexcept { *this = AlignProfile(); }
};
struct LeadStats {
  std::array<float, 24> bandMean{};
  std::array<float, 24> bandScale{};
  float levelScale = 1.0f;
  float slopeScale = 1.0f;
};
}  // namespace zd::prep
#endif

namespace zd::prep {

class RunnerSteps {
 public:
  virtual ~RunnerSteps() = default;

  // UI thread, under the runner's mutex. Starts the worker; a failure to start throws
  // std::system_error, which the runner reports.
  virtual std::thread startWorker(std::function<void()> body);

  // The lead's profile and statistics; false when it cannot be described or was cancelled.
  virtual bool describeLead(const AudioBuffer& lead, AlignProfile& profile, LeadStats& stats,
                            const Progress& progress);

  // Renders `take` timed to the lead into `aligned`. On failure `message` holds the reason,
  // or stays empty when cancelled.
  virtual bool alignTake(const AlignProfile& lead, const LeadStats& leadStats, const AudioBuffer& take,
                         AudioBuffer& aligned, AlignStats& stats, std::string& message, float largestShiftSeconds,
                         const Progress& progress);

  // Turns a freshly read take into the session's loaded take; `take` is consumed. On
  // failure `message` holds the reason, or stays empty when cancelled.
  virtual bool analyzeTake(AudioBuffer& take, std::string& message, const Progress& progress) = 0;

  // Prepares the loaded take with `settings` into `result` (prepared audio, report, display
  // series). False when it failed or its progress view asked it to stop.
  virtual bool prepareTake(const Settings& settings, Result& result, const Progress& progress) = 0;

  // Whether the session holds an analysed take.
  virtual bool loaded() const noexcept = 0;

  // The session's source take, the unprocessed side of the playback block. Its address
  // stays the same for the session's life.
  virtual const AudioBuffer* source() const noexcept = 0;

  // Gives the session's audio back and marks it not loaded.
  virtual void releaseAudio() noexcept = 0;
};

// The steps the runner uses unless it is given others.
std::unique_ptr<RunnerSteps> makeDefaultRunnerSteps();

}  // namespace zd::prep
