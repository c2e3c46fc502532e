#pragma once
// Chain settings blocks stored by older versions are shorter than today's 683 floats. The
// restore copies what the text holds over the default block; this fills the fields the
// stored length did not reach from the fields it did.
//
// Pure but for the one-time tables of the predictions; any thread.
#include "analysis/VoiceModel.hpp"
#include "chain/Settings.hpp"

namespace zd {

// Fills what a block of `storedLength` floats did not carry:
//   storedLength <= 221: the two dynamic bands, the second de-esser, the fitted thresholds,
//     their level histograms and the compensation fields (221..311);
//   storedLength <= 312: the heavy and light compressor make-ups and the output calibration
//     from the loudness predictions (312..323);
//   longer blocks are left unchanged.
// A field the rules would make infinite or NaN (absurd stored values) keeps its default.
void rederiveChainSettings(chain::Settings& block, int storedLength, double sampleRate);

// The voice the calibration predicts over: the synthetic voice of the Industry category
// (f0 160 Hz, sibilance 6300 Hz), the one a chain made from a style assumes.
analysis::VoiceModel genericVoiceModel();

}  // namespace zd
