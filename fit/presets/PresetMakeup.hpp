#pragma once
// The make-up gain a compressor needs for a new target reduction, read off the make-up curve the
// fit measured on the take: a power law through the fitted point and one measured (or assumed)
// point below or above it.
//
// Threads: pure.

namespace zd::fit {

struct MakeupCurve {
  float makeup;              // make-up the fit set (dB)
  float fittedReduction;     // reduction the fit aimed at (dB)
  float lightMakeup;         // make-up measured at half the fitted reduction (dB)
  float heavyReduction;      // the heavier reduction measured (dB)
  float heavyMakeup;         // make-up measured there (dB)
};

// Make-up (dB) for a wanted reduction; 0 when the reduction is not above 0 or the fitted
// make-up is at most 0.05 dB.
double makeupForReduction(const MakeupCurve& curve, float reduction);

}  // namespace zd::fit
