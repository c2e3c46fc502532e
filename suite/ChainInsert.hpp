#pragma once
// What the vocal chain engine runs inside its chain: an insert it drives but never owns.
// The plug-in points its engine at its Suite rack. Called on the thread that renders the
// chain, serialised by the chain's owner, one block of at most 256 frames at a time.
//
// Per block the engine asks latency and isActive, calls reset when the insert starts to run,
// analyse on every block, and then either setSend, processPre, processPost and limit (while
// the insert runs) or listen (while it does not).
#include "dsp/AudioBlock.hpp"

namespace zd {

class PeakMeter;

class ChainInsert {
 public:
  virtual ~ChainInsert() = default;
  // True while some module of the insert is on and may sound, so the chain keeps rendering.
  virtual bool isActive() const = 0;
  // Analysis that runs on every block, whether the insert processes or not.
  virtual void analyse(const float* left, const float* right, int frames) = 0;
  // The analysis pass of a block the insert does not process.
  virtual void listen(const float* left, const float* right, int frames) = 0;
  // The engine's send level for the insert's space modules, 0..1.
  virtual void setSend(float gain) = 0;
  // The insert's own delay in samples.
  virtual int latency() const = 0;
  // The part of the insert before the engine's FX sends, in place.
  virtual void processPre(AudioBlock& block, int frames) = 0;
  // The part after the engine's FX sends, in place.
  virtual void processPost(AudioBlock& block, int frames) = 0;
  // The insert's output limiter. True when it handled the block, in which case it also ran
  // the engine's output stage `meter`; false leaves both to the engine.
  virtual bool limit(AudioBlock& block, int frames, PeakMeter& meter) = 0;
  // Clears the insert's running state (delay lines, envelopes), keeping its parameters.
  virtual void reset() = 0;
};

}  // namespace zd
