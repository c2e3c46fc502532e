#pragma once
// The corrective tone EQ of the de-mud step: the voice's long-term spectrum (a
// LowEndProfile) is held against a natural-voice target and a ceiling, and up to
// five kinds of band are decided in a fixed order (Low shelf, Mud bell, Box bell,
// Harsh bell or Presence lift, Top shelf cut or Air lift). Every band's own
// response is added to the working spectrum before the next decision, so each
// decision sees the spectrum as already corrected. Cuts scale with the de-mud
// amount; lifts only up to an amount of 1.
//
// Threads: plain functions on the caller's thread (the Vora worker); they
// append to the caller's report and filter list and keep nothing.
#include <vector>

#include "dsp/filters/Biquad.hpp"
#include "zuzo/Report.hpp"
#include "zuzo/measure/LowEnd.hpp"
#include "zuzo/measure/ToneTargets.hpp"

namespace zd::prep {

// What one decision works on: the profile, the working spectrum L (one value per
// band frequency, starting as the profile's relative levels) and the outputs.
struct ToneEqContext {
  const LowEndProfile& profile;
  std::vector<float> levels;
  Report& report;
  std::vector<BiquadCoeffs>& filters;
  double sampleRate;

  ToneEqContext(const LowEndProfile& p, Report& r, std::vector<BiquadCoeffs>& f, double rate)
      : profile(p), levels(p.relLevelsDb), report(r), filters(f), sampleRate(rate) {
    levels.resize(p.bandFreqs.size(), 0.0f);
  }
};

// Designs one band with zd::designBiquad (kind 0 bell, 1 low shelf, 2 high
// shelf), appends it to the filters, adds its magnitude response in dB into the
// working spectrum and lists it in the report. Nothing happens when |gain| is
// under 0.5 dB or the report already lists 8 bands.
void addEqBand(const char* name, int kind, float frequencyHz, float gainDb, float q, ToneEqContext& context);

// Decides the bands for de-mud amount m (> 0, at most 1.5) at the sample rate.
// mudHz comes in as the pipeline's guess; when the profile has a low-mid band it
// is replaced by the mud centre found there, whether or not a Mud band is added.
void decideToneEq(const LowEndProfile& profile, Report& report, std::vector<BiquadCoeffs>& filters, float& mudHz,
                  float m, double sampleRate);

}  // namespace zd::prep
