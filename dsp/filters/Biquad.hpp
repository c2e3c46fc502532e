#pragma once
// Second-order section designs shared by every engine.
//
// Threads: every function here may be called from any thread, the audio thread
// included. None allocates or locks. The matched design and its error probe
// keep a small frequency-grid cache in per-thread storage, so concurrent
// callers never share state.
namespace zd {

// One second-order section: b0, b1, b2, a1, a2 with a0 normalised to 1. The
// record holds no filter state; zd::BiquadSection (dsp/filters/BiquadSection.hpp) runs it
// in transposed direct form II: y = b0 x + z1; z1 = b1 x - a1 y + z2; z2 = b2 x - a2 y.
struct BiquadCoeffs {
  double b0 = 1.0;
  double b1 = 0.0;
  double b2 = 0.0;
  double a1 = 0.0;
  double a2 = 0.0;
};

// Section types, passed as an unsigned integer; any value above highPass is a
// band-pass with 0 dB peak gain.
namespace BiquadType {
inline constexpr unsigned bell = 0;
inline constexpr unsigned lowShelf = 1;
inline constexpr unsigned highShelf = 2;
inline constexpr unsigned lowPass = 3;
inline constexpr unsigned highPass = 4;
inline constexpr unsigned bandPass = 5;
}  // namespace BiquadType

// The designer every engine uses. Bells and shelves above a low design
// frequency get a magnitude-matched section when it follows the analog
// response at least as well as the bilinear one (within 0.01 of the probe);
// everything else is the bilinear cookbook section. Never fails.
BiquadCoeffs designBiquad(unsigned type, double sampleRate, double freqHz, double q, double gainDb) noexcept;

// The bilinear-transform section of the cookbook for any type; the frequency
// is held to 5 Hz .. 0.4995 fs and Q to at least 0.05.
void designCookbookBiquad(BiquadCoeffs& out, unsigned type, double sampleRate, double freqHz, double q,
                          double gainDb) noexcept;

// The bilinear high-pass section at digital frequency w (radians per sample) with damping
// ratio zeta = 1 / (2 Q): alpha = zeta sin w. Given the damping rather than Q, a Butterworth
// cascade passes its pole angles' cosines as they are. No limits are applied to w.
BiquadCoeffs designHighPass(double w, double dampingRatio) noexcept;

// Magnitude-matched section for the analog prototype
// (N2 s^2 + N1 s + N0) / (D2 s^2 + D1 s + D0), s normalised so that s = j is
// the design frequency w (digital radians). Poles are matched exactly and the
// numerator fitted to the analog power response. Returns false and leaves out
// untouched when no section can be built.
bool designMatchedBiquad(BiquadCoeffs& out, double sampleRate, double w, double n2, double n1, double n0,
                         double d2, double d1, double d0) noexcept;

// Largest |log2| of the digital-to-analog power ratio over the match grid and
// Nyquist, through the fast log2 (so in log2 units of power: 0.01 is about
// 0.03 dB). 1e9 when either power is not positive somewhere.
double biquadMatchError(const BiquadCoeffs& coeffs, double sampleRate, double w, double n2, double n1, double n0,
                        double d2, double d1, double d0) noexcept;

// Empties the calling thread's grid cache. Runs by itself on the first matched
// design or probe of a thread.
void initMatchGridCache() noexcept;

// The sample rate held by slot 0..3 of the calling thread's grid cache (0 when
// empty) and the slot the next new rate replaces; for inspection only.
double matchGridSlotRate(int slot) noexcept;
int matchGridReplaceIndex() noexcept;

}  // namespace zd
