#pragma once
// zd::suite::Tune: the tune module. It finds the pitch of the mid signal once per detector hop,
// chooses a note of the key and scale with hysteresis, glides a correction toward it and
// resynthesises the audio with the grain shifter, which can also move the formants. The wet
// signal is 40 ms late (the rack reports it as latency), or about 20 ms late while it tracks:
// then it corrects voices down to 100 Hz, and lower ones pass through its unvoiced grains.
//
// Threads: the rack's rendering thread. prepare allocates; feed, process, setParameters and
// reset allocate, lock and log nothing.
#include <cstddef>
#include <cstdint>

#include "dsp/AudioBlock.hpp"
#include "dsp/dynamics/OnOffFade.hpp"
#include "dsp/pitch/PitchDetector.hpp"
#include "suite/common/ModuleFade.hpp"
#include "suite/ParamBlock.hpp"
#include "suite/tune/PitchShifter.hpp"

namespace zd::suite {

struct Tune {
  // The suite indices of the module's parameters.
  static constexpr std::size_t kOn = 172, kKey = 173, kScale = 174, kAmount = 175, kSpeed = 176, kShift = 177,
                               kRange = 178, kTracking = 364, kSustain = 365, kNotes = 366, kFormant = 367;
  static constexpr int kMaxPending = 4;
  static constexpr int kNoNote = -1000;
  static constexpr int kCustomScale = 9;
  static constexpr double kTrackingPeriodSeconds = 0.01;  // the longest period Tracking corrects

  // The constant delay of Tracking mode at a rate: 962 samples at 48 kHz.
  static int trackingLatency(double rate) noexcept;
  // The delay the module adds in either mode (the fixed mode holds 40 ms): what the rack and
  // the plug-in report for it.
  static int latencyFor(bool tracking, double rate) noexcept;

  // A ratio change found by feed, applied by the next process after offset samples.
  struct Event {
    int offset = 0;
    float ratio = 1.0f;
    float period = 0.0f;
  };

  // The allowed pitch classes (bit n: n semitones above C) of a scale in a key.
  static int scaleMask(int scale, int key, int notes) noexcept;
  // The allowed note nearest to x among round(x) - 6 .. round(x) + 6, the higher one on a tie;
  // kNoNote when the mask allows none.
  static int nearestAllowed(double x, int mask) noexcept;

  std::int64_t writePosition = 0;
  double sampleRate = 48000.0;
  double hopSeconds = 0.0;
  int latency = 1920;
  Event pending[kMaxPending];
  int pendingCount = 0;
  float currentRatio = 1.0f;
  float currentPeriod = 0.0f;
  PitchDetector detector;
  PitchShifter shifter;
  OnOffFade fade;
  int key = 0, scale = 0, notes = 0;
  int currentNote = kNoNote;
  int mask = 4095;
  bool tracking = false;  // tracking > 0.5
  float amount = 1.0f, sustain = 0.6f;
  float speedMs = 40.0f;
  int shift = 0;
  float rangeCents = 100.0f;
  float formantRatio = 1.0f;
  float speedCoefficient = 1.0f;
  float energyCoefficient = 0.0f;
  float noteCoefficient = 0.0f;
  float smoothedNote = 0.0f;
  float ratio = 1.0f;
  float correction = 0.0f;  // octaves, the shift included
  float outputGain = 1.0f;
  float dryEnergy = 0.0f, wetEnergy = 0.0f;
  float wetLeft[kMaxBlockFrames] = {};
  float wetRight[kMaxBlockFrames] = {};

  void prepare(double rate);
  void setParameters(const ParamBlock& block, bool enabled) noexcept;
  void feed(const float* left, const float* right, int frames) noexcept;
  void chooseNote() noexcept;
  int latencySamples() const noexcept { return latency; }
  void process(AudioBlock& block, int frames) noexcept;
  void reset() noexcept;
};

}  // namespace zd::suite
