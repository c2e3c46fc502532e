#pragma once
// The working state of one preparation, shared by its stages: the amounts, the two time
// grids, the audio being prepared with its mono mix, the report being filled and the
// voice level the stages judge sounds against.
//
// Threads: local to one prepareTake call on the Vora worker.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "zuzo/AudioBuffer.hpp"
#include "zuzo/Report.hpp"
#include "zuzo/file/SampleStash.hpp"
#include "zuzo/VoraSettings.hpp"
#include "zuzo/prepare/Session.hpp"
#include "zuzo/prepare/StageTimes.hpp"
#include "zuzo/measure/GainCurves.hpp"
#include "zuzo/measure/LoudnessCurve.hpp"
#include "zuzo/measure/WorkSplit.hpp"

namespace zd::prep {

// Whether the job's cancel or stop flag is raised, without storing progress.
inline bool isCancelled(const Progress& progress) noexcept {
  return (progress.cancel != nullptr && progress.cancel->load()) ||
         (progress.stop != nullptr && progress.stop->load());
}


// What one rebuild of the cached clean-up stages hands from stage to stage; freed as soon
// as the rebuild ends, so the later stages do not carry it.
struct CleanupScratch {
  SampleStash beforeKept;     // mono working copy before noise reduction, while the source is
                              // unmeasured, set aside until the source figures read it
  std::vector<float> before;  // the same once read back, levelled with the analysis copy's ride
  std::vector<float> rideDb;  // the analysis copy's ride gain per voice-track frame, reused for the source
  float syllableSpreadBefore = 0.0f;  // of `before` ahead of its levelling, dB
  float phraseSpreadBefore = 0.0f;
};

// Figures the loudness stage measured on the very audio it hands on, so the measures
// after it need not take them again; a figure not measured there stays unknown.
struct KnownOutputFigures {
  bool loudnessKnown = false;
  float loudness = 0.0f;  // integrated loudness, LUFS
  bool truePeakKnown = false;
  float truePeak = 0.0f;  // dBTP
  // The measures' own first reads of that audio, taken behind the limiter on a one-channel
  // take: the K-weighted frames of its loudness curve (FrameMeanSquares on the voice track's
  // frames) and the two envelopes of its sibilance meter.
  bool framesKnown = false;
  std::vector<double> frames;
  bool sibilanceKnown = false;
  std::vector<float> sibilanceBand;
  std::vector<float> sibilanceOverall;
};

struct PrepareState {
  PrepareState(Session& s, const Settings& settings, const Progress& p, Result& r, StageTimes* stageTimes);

  Session& session;
  const Progress& progress;
  Result& result;  // written only by the last stage, once nothing can give up any more
  double fs = 48000.0;
  std::int64_t n = 0;          // frames of the take
  CurveGrid grid;
  float cleanup = 0.0f;        // c
  float level = 0.0f;          // L
  float deess = 0.0f;          // e
  float demud = 0.0f;          // m
  float debreath = 0.0f;       // b
  float targetSetting = ruleOf(Control::targetLufs).byDefault;
  bool voiceFound = false;
  AudioBuffer audio;
  std::vector<float> mono;
  Report report;
  LoudnessCurve curve;
  std::vector<float> voiceCurve;   // dB per voice-track frame
  // The K-weighted frame mean squares (FrameMeanSquares) of the one-channel audio as the
  // de-mud left it, measured behind its last pass for the ride, which reads the voice level
  // of that audio next; empty when not measured.
  std::vector<double> demudOutputFrames;
  std::vector<float> levelChange;  // dB per voice-track frame: ride and syllable cuts
  CleanupScratch rebuild;
  // A take-long channel's storage one step let go and a later one refills: fresh pages cost
  // ten times pages in use, and it is handed on only where that step would make one anyway
  // (the analysis copy's mix to the source figures' copy, and that to the run's own copy).
  std::vector<float> spareChannel;
  KnownOutputFigures output;       // set by the loudness stage, read by the measures right after it
  bool keptCopyLost = false;       // the working copy set aside could not be read back
  bool sourceLost = false;         // the source set aside could not be read back
  SampleStash* rowInput = nullptr;  // while a row runs: a stash holding exactly the audio (and
                                    // its channels first) the row started from, when the walk has
                                    // one (a row that keeps its input: once it has kept it)
  StageSnapshot* rowSnapshot = nullptr;  // the snapshot rowInput belongs to
  unsigned rowReads = 0;            // while a row runs: the amounts it reads (the stage table's
                                    // bits); a row whose output this time is the same at any value
                                    // of one of them clears that bit
  std::function<void()> inputKeeper;  // while a row that keeps its input runs: the walk's keeping
                                      // of the state in front of it, or nothing

  // The walk's keeping of the state in front of the running row, once; a row marked
  // keepsItsInput calls it before it changes the state.
  void keepInput() {
    if (!inputKeeper) return;
    const std::function<void()> keeper = std::move(inputKeeper);
    inputKeeper = nullptr;
    keeper();
  }
  // keepInput side by side with `read`, which must only read the state.
  template <class Read>
  void keepInputBeside(Read&& read) {
    if (!inputKeeper) {
      read();
      return;
    }
    sideBySide([this] { keepInput(); }, read);
  }

  // The amount of a control as the stages read it.
  float amount(Control c) const noexcept;

  const VoiceTrack& track() const noexcept { return session.voiceTrack; }
  std::int64_t hop() const noexcept { return track().hop > 0 ? track().hop : 1; }
  std::int64_t frameCount() const noexcept { return track().frameCount; }

  // Centre sample of grid point j.
  std::int64_t pointCentre(std::int64_t j) const noexcept {
    const std::int64_t s = j * grid.hop + grid.hop / 2;
    return s < n - 1 ? s : (n > 0 ? n - 1 : 0);
  }
  // Grid point of voice-track frame t.
  std::int64_t pointOfFrame(std::int64_t t) const noexcept {
    std::int64_t s = t * hop() + hop() / 2;
    if (s < 0) s = 0;
    const std::int64_t p = s / grid.hop;
    return p < grid.points - 1 ? p : (grid.points > 0 ? grid.points - 1 : 0);
  }
  // Frame position of sample s, for interpolating per-frame values.
  double framePosition(std::int64_t s) const noexcept {
    return (static_cast<double>(s) + 0.5) / static_cast<double>(hop()) - 0.5;
  }

  StageTimes* times = nullptr;
  std::chrono::steady_clock::time_point stageStart;

  // Closes the running stage under `name` when times are asked for; `worked` is the audio
  // the stage left behind, measured when the figures are asked for too.
  void endStage(const char* name, const AudioBuffer& worked);

  // The mono mix as the stages read it. A one-channel take is its own mix, so its channel
  // is read in place and `mono` holds nothing; the stages change it only through audio.
  std::vector<float>& monoMix() noexcept { return audio.channels == 1 ? audio.left : mono; }
  const std::vector<float>& monoMix() const noexcept { return audio.channels == 1 ? audio.left : mono; }
  // The mix a stage changes beside audio, or none when audio is its own mix.
  std::vector<float>* separateMono() noexcept { return audio.channels == 1 ? nullptr : &mono; }

  void refreshMono();
  void refreshVoiceLevel();
  // Resamples a per-frame curve onto the grid (linear at each point's frame position).
  void frameCurveToGrid(const std::vector<float>& frameCurve, std::vector<float>& out) const;
};

// values linearly interpolated at a fractional index; the first value at or before 0,
// the last at or after the end; 0 for an empty list.
float interpolateAt(const std::vector<float>& values, double position) noexcept;

// Soft knee shared by the syllable leveling and the de-esser: 0 up to -3, quadratic to +3.
inline float softKnee(float x) noexcept {
  if (x <= -3.0f) return 0.0f;
  if (x < 3.0f) return (x + 3.0f) * (x + 3.0f) / 12.0f;
  return x;
}

}  // namespace zd::prep
