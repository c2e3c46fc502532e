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
#include "zuzo/align/Align.hpp"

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

  // A take on show while another is loaded beside it: setTakeAside moves the loaded take
  // aside (its source stays where it is, so a block made from it still reads it) and the
  // steps go on with an empty session; restoreTakeAside gives the session loaded since
  // back and makes the take set aside the loaded one again; dropTakeAside gives the take
  // set aside back. At most one take is aside: setting another aside drops the first.
  virtual void setTakeAside() noexcept = 0;
  virtual void restoreTakeAside() noexcept = 0;
  virtual void dropTakeAside() noexcept = 0;

  // Whether the source must stay in memory through the next analyzeTake or prepareTake (a
  // published block plays it). When it need not, the session may set it aside meanwhile;
  // it is in memory again once prepareTake has succeeded, for the block made from the result.
  virtual void setSourceResident(bool resident) noexcept { static_cast<void>(resident); }
};

// The steps the runner uses unless it is given others.
std::unique_ptr<RunnerSteps> makeDefaultRunnerSteps();

}  // namespace zd::prep
