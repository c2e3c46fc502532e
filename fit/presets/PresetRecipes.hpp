#pragma once
// The style and FX presets laid on a learned chain without fitting it again. A style preset
// moves the tone (band gains and frequencies, the cuts, the band dynamics) and carries a default
// FX recipe; an FX preset is a whole recipe of dynamics, de-essing, saturation and space. The
// recipe acts relative to what the fit measured: thresholds move so the recipe's reductions are
// reached on this take, make-up follows the measured curves, band thresholds are solved on the
// fitted level histograms, sends are calibrated against the fit's send measures, and the output
// gain makes up the predicted loudness change.
//
// Threads: pure. A recipe with a plate or an echo renders one impulse measure of each.
#include <cstdint>

#include "analysis/VoiceModel.hpp"
#include "chain/Settings.hpp"
#include "fit/presets/PresetTables.hpp"

namespace zd::fit {

// out = learned with the presets applied; style and fx may be null (no preset). The preset
// numbers are stored as given for a row, 0 without one.
void applyPresetRecipes(chain::Settings& out, const chain::Settings& learned, const StylePreset* style,
                        std::int32_t styleNumber, const FxPreset* fx, std::int32_t fxNumber, double sampleRate,
                        const analysis::VoiceModel& voice);

// The style preset's tone moves, on out (a copy of learned).
void applyStylePresetTone(chain::Settings& out, const chain::Settings& learned, const StylePreset& style);

// The FX recipe a style preset carries for use without an FX preset.
FxRecipe recipeFromStylePreset(const StylePreset& style);

// The recipe's dynamics, de-essing, saturation, space and output gain, on out (learned with
// any tone moves already made).
void fitPresetLevels(chain::Settings& out, const chain::Settings& learned, const FxRecipe& recipe,
                     const analysis::VoiceModel& voice, double sampleRate);

}  // namespace zd::fit
