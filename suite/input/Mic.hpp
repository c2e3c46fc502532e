#pragma once
// zd::suite::Mic: the corrective input EQ at the head of the chain: gain, a low cut that can
// follow the singer's pitch, a proximity low shelf, a low-mid bell, a presence bell and an air
// high shelf, gliding to new settings once per 32-sample sub-block. keyResponse evaluates the
// same sections as a response for the compressor's automatic make-up.
//
// A plain value inside the rack, on the rack's thread. process recomputes coefficients only in
// sub-blocks where a setting moved and never allocates.
#include <cstdint>

#include "dsp/AudioBlock.hpp"
#include "dsp/filters/Biquad.hpp"
#include "dsp/dynamics/OnOffFade.hpp"
#include "suite/common/ModuleFade.hpp"
#include "suite/common/PendingValue.hpp"
#include "suite/ParamBlock.hpp"

namespace zd::suite {

struct Mic {
  static constexpr int kSubBlock = 32;
  static constexpr float kLowCutFloorHz = 20.5f;  // the low cut runs only above this
  static constexpr int kEqStages = 4;             // proximity, low-mid, presence, air

  // A smoothed setting and the target it glides to.
  struct Glide {
    float now = 0.0f;
    float target = 0.0f;
  };
  // One section in transposed direct form II with a state pair per channel.
  struct Section {
    BiquadCoeffs c;
    double s[2][2] = {};
    float run(float x, int channel) noexcept {
      double* z = s[channel];
      const double y = c.b0 * x + z[0];
      z[0] = c.b1 * x + z[1] - c.a1 * y;
      z[1] = c.b2 * x - c.a2 * y;
      return static_cast<float>(y);
    }
  };

  double sampleRate = 48000.0;
  OnOffFade fade;
  float smoothing = 0.0f;   // 1 - e^(-1280/fs), one step per sub-block
  bool lowCutActive = false;
  bool autoCut = false;     // mic_autocut
  float lowCut = 20.0f;     // mic_hpf, the manual cut, Hz
  float f0 = 0.0f;          // Hz, the rack's pitch median (0: none)
  PendingValue pitch;       // a median the rack hands over at a sample of the stream
  Glide gain{1.0f, 1.0f};   // linear
  float gainFrom = 1.0f;    // the gain at the start of the current sub-block
  int32_t subBlockPhase = 0;  // samples into the current sub-block
  Glide eq[kEqStages];      // dB: proximity, low-mid, presence, air
  float cut = 0.0f;         // smoothed log2 of the low cut in Hz
  float targetCut = 0.0f;   // the log2 it glides to
  Section highPass;
  Section stages[kEqStages];

  // The rack's inline prepare.
  void prepareFor(double rate) noexcept;
  // The rack's inline settings: targets, and on a switch-on from fully off a jump to them.
  void applySettings(const ParamBlock& block, bool enabled) noexcept;
  // A new pitch median from the rack: the automatic cut follows it when on.
  void followPitch(float median) noexcept;
  // Recomputes every section from the smoothed settings (force makes no difference).
  void design(bool force) noexcept;
  // Clears the filter states (prepare, switch-on and the rack's reset); the settings, their
  // glides and the followed pitch stay.
  void reset() noexcept;
  void process(AudioBlock& block, int frames) noexcept;

  // The EQ's response at f in dB for a parameter block (the cut: lowCut when positive with
  // the automatic cut on, else mic_hpf), built from the same sections the audio runs.
  static float keyResponse(const ParamBlock& block, double sampleRate, double frequency, float lowCut) noexcept;
  // The automatic cut for a pitch median: three quarters of it within 60..180 Hz, 80 Hz without.
  static float automaticCut(float f0) noexcept;
  // The four EQ sections for these gains.
  static void designStages(BiquadCoeffs out[kEqStages], double rate, const float gainsDb[kEqStages]) noexcept;
  static BiquadCoeffs designLowCut(double rate, double cutHz) noexcept;
};

}  // namespace zd::suite
