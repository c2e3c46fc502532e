/*
 * Turns the flat array of parameter values into the two records the chain works from, the main
 * controls and the per-band EQ adjustments. List values are rounded to integers, switches are cut
 * at one half, and the rest pass as floats, scaled where the chain wants a factor. Nothing is kept
 * between calls.
 */
#include "core/ControlParams.hpp"

#include <cmath>
#include <cstdint>

#include "chain/SettingsLayout.hpp"
#include "core/ParamIndex.hpp"

namespace zd {

namespace {

std::int32_t rounded(float v) noexcept { return static_cast<std::int32_t>(std::lroundf(v)); }
// Exactly 0.5 counts as off here, while rounded would make it 1.
std::int32_t switchOf(float v) noexcept { return v > 0.5f ? 1 : 0; }

// A cut band has no gain, Q or dynamics adjustment; its second field is the slope.
void readCutBand(const float* values, uint32_t first, int band, chain::EqAdjust& out) noexcept {
  out.onMode[band] = rounded(values[first]);
  out.typeOrSlope[band] = rounded(values[first + 1]);
  out.frequencyShift[band] = values[first + 2];
  // Written although no parameter feeds them, so a reused record keeps no old values in these
  // fields.
  out.gainOffset[band] = 0.0f;
  out.qShift[band] = 0.0f;
  out.dynamicsOff[band] = 0;
}

}  // namespace

chain::Controls controlsFromParameters(const float* values) noexcept {
  chain::Controls c;
  // Factors are the parameter times 0.01, so 50 becomes 0.5; the two decibel offsets are copied
  // unscaled.
  c.toneAmount = values[param::kTone] * 0.01f;
  c.intentFactor = values[param::kComp] * 0.01f;
  c.deEssFactor = values[param::kDeEss] * 0.01f;
  c.airOffsetDb = values[param::kAir];
  c.saturationFactor = values[param::kWarmth] * 0.01f;
  c.repairAmount = values[param::kCleanup] * 0.01f;
  c.riderRangeScale = values[param::kRider] * 0.01f;
  c.plateSendFactor = values[param::kReverb] * 0.01f;
  c.echoSendFactor = values[param::kDelay] * 0.01f;
  c.outputOffsetDb = values[param::kOutput];
  c.echoDivisionMode = rounded(values[param::kDelayTime]);
  c.shelfSwitch = switchOf(values[param::kNotches]);
  c.cutGate = switchOf(values[param::kEqOn]);
  return c;
}

void eqAdjustFromParameters(const float* values, chain::EqAdjust& out) noexcept {
  using namespace chain::idx;
  readCutBand(values, param::kEqLowCutOn, kLowCutBand, out);
  for (int band = kLowBand; band <= kAirBand; ++band) {
    // p points at the band's first parameter, and the kEqMiddle constants are offsets from there.
    // The loop relies on the band indices from kLowBand to kAirBand being consecutive.
    const float* p = values + param::eqMiddleBand(band);
    out.onMode[band] = rounded(p[param::kEqMiddleOn]);
    out.typeOrSlope[band] = rounded(p[param::kEqMiddleType]);
    out.frequencyShift[band] = p[param::kEqMiddleFreqAdjust];
    out.gainOffset[band] = p[param::kEqMiddleGainAdjust];
    out.qShift[band] = p[param::kEqMiddleQAdjust];
    out.dynamicsOff[band] = rounded(p[param::kEqMiddleDynamics]);
  }
  readCutBand(values, param::kEqHighCutOn, kHighCutBand, out);
}

}  // namespace zd
