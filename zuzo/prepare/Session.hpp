#pragma once
// The loaded take's working record: the decoded source, the cleaned working copy, the facts
// and before-processing measures found when the take was analysed, and the results of the
// expensive first stages of the preparation, kept for one clean-up amount so that a change
// of any other control does not repeat them.
//
// Threads: the session belongs to the Vora worker; only that thread reads or writes it,
// and no lock guards it. The one exception is `source`, which the audio thread reads
// through a published playback block: the runner withdraws the block before it releases
// the audio or moves a new take in, and keeps the source resident while a block plays it.
#include <cstdint>
#include <vector>

#include "analysis/HumLines.hpp"
#include "analysis/TakeAnalysis.hpp"
#include "zuzo/AudioBuffer.hpp"
#include "zuzo/VoraSettings.hpp"
#include "zuzo/Report.hpp"
#include "zuzo/file/SampleStash.hpp"
#include "zuzo/measure/LoudnessCurve.hpp"
#include "zuzo/measure/LowEnd.hpp"
#include "zuzo/measure/NoiseProfile.hpp"
#include "zuzo/measure/VoiceTrack.hpp"
#include "zuzo/sound/PhaseRotation.hpp"

namespace zd::prep {

// The noise profile of a session that has not learned one yet.
inline NoiseProfile emptyNoiseProfile() {
  NoiseProfile profile;
  profile.fftSize = 2048;
  return profile;
}

// One figure taken from the cached clean-up result, for the clean-up amount it was taken
// for (-1: none).
struct KeptFigure {
  float takenFor = -1.0f;
  std::vector<float> values;
};

// A kept figure that is zero at almost every point (the pop cuts): only its other points are
// held, so a long take does not keep a float for every grid point between preparations.
struct SparseFigure {
  float takenFor = -1.0f;
  std::size_t size = 0;
  std::vector<std::uint32_t> at;  // the points whose value is not +0, ascending
  std::vector<float> values;      // their values

  void keep(const std::vector<float>& figure, float amount);
  // The whole figure again, bit for bit as kept.
  void expandInto(std::vector<float>& figure) const;
};

// Figures every preparation takes from the cached clean-up result alone, kept beside it so a
// change of another control does not measure them again. Each holds only while the clean-up
// cache holds for the amount it was taken for.
struct CleanupFigures {
  float voiceLevelFor = -1.0f;    // clean-up amount of the two voice-level members
  LoudnessCurve voiceLevelCurve;  // loudness curve of the clicked working copy
  std::vector<float> voiceLevel;  // its voice level, dB per voice-track frame
  KeptFigure sourceBlockLevels;   // block levels of the source's mono mix on the track's frames
  SparseFigure popStrengths;      // the pop cut per grid point before the level amount scales it

  void forget() noexcept {
    voiceLevelFor = -1.0f;
    sourceBlockLevels.takenFor = -1.0f;
    popStrengths.takenFor = -1.0f;
  }
};

// The working state of a preparation just before one of its every-call stages, so that a
// later preparation whose changed amounts were not read by the stages in front of it
// starts there instead of running those stages again. It holds only while the clean-up
// cache holds for `cleanupFor`.
struct StageSnapshot {
  int row = -1;                         // the stage-table row it was taken before; -1 none
  float cleanupFor = -1.0f;
  float amounts[kControlCount] = {};    // of the run that took it, as the stages read them
  unsigned readsBefore = 0;             // the amounts the rows in front of `row` read to make it
                                        // (bits as in the stage table)
  SampleStash samples;                  // the audio being prepared, channel by channel, then
  bool monoKept = false;                // its mono mix as the stages left it (not always the
                                        // mix of audio) when a stage from `row` on reads it
  Report report;
  LoudnessCurve curve;
  std::vector<float> voiceCurve;
  std::vector<float> levelChange;
  bool voiceFound = false;
  // The voice level of the kept audio's mono mix, when the row it was kept in front of
  // measured it: that row reads it from here when it starts from this state again.
  bool inputLevelKept = false;
  LoudnessCurve inputCurve;
  std::vector<float> inputVoiceCurve;
  // The same for the loudness and the true peak of the kept audio, and the phase rotation's
  // trials of it when they were judged.
  bool inputLoudnessKept = false;
  float inputLoudness = 0.0f;
  float inputTruePeak = 0.0f;
  bool inputTrialsKept = false;
  std::vector<RotationTrial> inputTrials;

  void forget() noexcept {
    row = -1;
    samples.forget();
    monoKept = false;
    inputLevelKept = false;
    inputLoudnessKept = false;
    inputTrialsKept = false;
  }
};

struct Session {
  bool loaded = false;                       // a take is loaded and analysed
  AudioBuffer source;                        // the take as it will be prepared (1 or 2 channels)
  bool sourceResident = true;                // source stays in memory while preparing, for a caller
                                             // that plays it meanwhile. False: once the working copy is
                                             // made from it, it waits in sourceKept (its rate and channel
                                             // count stay in source) until the next working copy is made
  bool sourceAside = false;                  // source's samples are in sourceKept, not in memory
  SampleStash sourceKept;                    // the source, channel by channel, once set aside
  AudioBuffer analysedCopy;                  // the analysis copy (WorkingCopy.hpp) until the first working
                                             // copy is made: that copy where it serves, else freed first
  AudioBuffer working;                       // DC removed, input gain, notches, noise reduction, low cut;
                                             // in memory only while the clean-up stages work on it
  SampleStash workingKept;                   // the working copy, channel by channel, once those
                                             // stages are done with it; set aside until a run starts from it
  std::vector<analysis::HumNotch> notches;   // hum and steady-tone notches of this take
  Report report;                             // file facts and before-processing measures
  NoiseProfile noiseProfile = emptyNoiseProfile();
  std::vector<std::uint8_t> pauseBlocks;     // 1 for a block judged noise only
  std::int32_t blockSize = 480;              // level block length: round(0.01 rate), at least 1
  float inputGainDb = 0.0f;                  // brings the loudest blocks to -20 dB, within -40..+80
  float noiseFloorDb = -120.0f;              // background level after the input gain and the notches
  float voiceLevelDb = -20.0f;               // voice level after the input gain and the notches
  bool noiseMeasured = false;                // the noise estimate's measured flag
  float cachedCleanup = -1.0f;               // clean-up amount the cached members belong to; -1 none
  float noiseReductionDb = 0.0f;             // depth used for the working copy, 0 when none ran
  std::int32_t clickBridges = 0;             // short clicks bridged in the working copy
  float lowCutHz = 80.0f;                    // low cut derived from the singer's pitch
  float medianF0Hz = 0.0f;                   // 0 with fewer than 20 voiced frames
  VoiceTrack voiceTrack;                     // pitch, voicing, clicks and phrases of the working copy
  analysis::TakeAnalysis takeAnalysis;       // of the voiced audio of the working copy
  LowEndProfile lowEnd;                      // low-end profile taken from takeAnalysis
  bool sourceMeasured = false;               // the four figures below belong to this take
  float syllableSpreadBefore = 0.0f;         // dB
  float phraseSpreadBefore = 0.0f;           // dB
  float lowMidsBefore = 0.0f;                // dB
  float sibilanceOverVoiceBefore = 0.0f;     // dB
  CleanupFigures cleanupFigures;             // see CleanupFigures
  StageSnapshot snapshots[2];                // see StageSnapshot; the walk's two (StageResume.hpp)

  // Not loaded; source and working get 0 channels and give their storage back; nothing is
  // cached. Rates, report, notches, profile, levels, track, analysis and low end stay.
  void releaseAudio() noexcept;
  void forgetSnapshots() noexcept {
    for (StageSnapshot& s : snapshots) s.forget();
  }

  // Frames of the source, in memory or set aside.
  std::int64_t sourceFrames() const noexcept;
  // The source's samples into sourceKept, unless it must stay resident or is aside or kept
  // already; the samples stay in memory. It only reads them, so it may run beside work
  // that reads the source too.
  void stashSource();
  // The source's samples into sourceKept (stashSource) and out of memory, unless it must
  // stay resident or is aside already. A source kept before (and unchanged since) is not
  // written again.
  void setSourceAside();
  // The source back in memory; false when it could not be read back (it is then lost).
  bool bringSourceBack();
  // Frames first .. first + count - 1 of one source channel, wherever the source is.
  bool readSource(int channel, std::size_t first, std::size_t count, float* out) const noexcept;
  // A new source moved in: what was kept of the one before is forgotten.
  void forgetKeptSource() noexcept;
};

}  // namespace zd::prep
