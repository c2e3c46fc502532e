#pragma once
// Spectral noise reduction of the clean-up stage: a Wiener-type gain on a
// decision-directed signal-to-noise estimate, run forwards and backwards in
// time, smoothed across frequency and held above a floor set by the depth,
// with a lower floor in the bins of steady tones. All channels get one gain, so
// the stereo image is kept.
//
// Threads: runs on the Vora worker. The only shared memory it touches is the
// progress value and the cancel and stop flags behind the Progress view. It
// allocates its working data per call (the padded channel copies, and the
// spectra of at most 560 frames at a time); an allocation failure reaches the
// caller with the audio unchanged.
#include "zuzo/AudioBuffer.hpp"
#include "zuzo/VoraSettings.hpp"
#include "zuzo/measure/NoiseProfile.hpp"

namespace zd::prep {

// Lowers the noise described by profile in audio, in place, by at most
// depthDb; toneAmount (0..1) adds that share of each steady tone's excess to
// the depth in the tone's bins. Returns false only when the progress view
// reported a cancel during the call; the audio is then reduced up to where the
// cancel was seen (a cancel seen at the first report leaves it as it was), so a
// caller that gives up rebuilds it from its source.
// Nothing is done (and true returned) for a depth under 0.5 dB, a profile that
// does not hold fftSize/2 + 1 powers, or a take shorter than fftSize.
bool reduceNoise(AudioBuffer& audio, const NoiseProfile& profile, const Progress& progress, float depthDb,
                 float toneAmount);

}  // namespace zd::prep
