#pragma once
// zd::chain::FxSends: the chain's plate, echo and double, added to the voice after the
// insert. One mono send is taken from the voice and gated so that room noise between phrases
// is not sent; the plate hears it through its own tone filters; the plate and the echo duck
// while the voice is loud, so the effects bloom in the gaps. An overall amount scales the
// send. An effect whose send is 0 is not run at all, so its tail stands still.
//
// Threads: one owner thread. prepare allocates the effects' lines; the setters, clear and
// process allocate and lock nothing.
#include "chain/fx/Echo.hpp"
#include "chain/fx/Plate.hpp"
#include "dsp/AudioBlock.hpp"
#include "dsp/filters/BiquadSection.hpp"

namespace zd::chain {

class FxSends {
 public:
  // The effects (the echo with 3 s lines), the coefficients, amount 1, sends 0, the default
  // plate (size 1, 1.5 s, 25 ms, 300 Hz, 8 kHz, damping 0.35), the echo filters; all cleared.
  void prepare(double sampleRate);
  // The plate's size, decay, pre-delay and damping, and the plate's input filters: a
  // high-pass, a low-pass and a gentle high shelf. Filter states are kept.
  void setPlate(float size, float decaySeconds, float preDelayMs, float highPassHz, float lowPassHz,
                float damping) noexcept;
  // Linear send gains; force makes the current values jump to them.
  void setSends(float plateSend, float echoSend, float adtLevel, bool force) noexcept;
  // dB of reduction at full duck.
  void setDuckDepths(float plateDb, float echoDb) noexcept;
  // dB added to the gate and duck levels.
  void setLevelOffset(float db) noexcept;
  void setAdtWidth(float width) noexcept;
  // The overall amount 0..1 the send glides to.
  void setAmount(float target) noexcept;
  // The plate, the echo's and the double's lines and filters, the envelope and the plate's
  // input filter states back to 0.
  void clear() noexcept;
  // Adds the returns to channels 0 (and 1 with two or more channels) in place. With
  // amountTargets, chunk j (frames 32 j ..) glides toward amountTargets[j] instead of the
  // target setAmount gave, so the send follows its source at the same frames whatever the
  // call lengths.
  void process(AudioBlock block, int channels, int frames, const float* amountTargets = nullptr) noexcept;

  double sampleRate = 48000.0;
  Plate plate;
  Echo echo;
  Adt adt;
  BiquadSection plateInput[3];  // high-pass, low-pass, high shelf, in cascade
  float envelopeAttack = 0.0f;
  float envelopeRelease = 0.0f;
  float envelope = 0.0f;
  float sendGlide = 0.0f;  // per 32-frame chunk
  float plateSend = 0.0f, plateSendTarget = 0.0f;
  float echoSend = 0.0f, echoSendTarget = 0.0f;
  float adtLevel = 0.0f, adtLevelTarget = 0.0f;
  float plateDuckDepth = 0.0f;  // dB
  float echoDuckDepth = 0.0f;   // dB
  float levelOffset = 0.0f;     // dB
  float amount = 1.0f, amountTarget = 1.0f;
  float amountGlide = 0.0f;  // per chunk
};

// Releases the plate's and the echo's lines, the largest buffers of the chain; the engine's
// destructor calls it.
void destroyStageBuffers(FxSends& sends) noexcept;

}  // namespace zd::chain
