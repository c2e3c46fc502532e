#pragma once
// The voice a chain made without a take assumes: a voice model built from a voice f0 and a
// sibilance frequency alone, with the first genre's target tone falling off at 12 dB per
// octave below the f0. Pure; callable from any thread.
#include "analysis/VoiceModel.hpp"
#include "fit/presets/GenreProfiles.hpp"

namespace zd::fit {

// Not valid (no take behind it), no sounding seconds; f0 median f, P5 0.78 f, P10 0.82 f,
// P90 1.45 f, upper limit 14 kHz; tone point i at 50 2^(i/6) Hz; mask 1 from 0.8 f to 14 kHz.
analysis::VoiceModel syntheticVoiceModel(float f0Hz, float sibilanceHz);

inline analysis::VoiceModel syntheticVoiceModel(VoiceCategory voice) {
  return syntheticVoiceModel(voice.f0Hz, voice.sibilanceHz);
}

}  // namespace zd::fit
