#pragma once
// Narrow spectral lines in a summed power spectrum: how far a line stands above
// its neighbourhood, the 50/60 Hz mains family test, the refinement of the
// mains fundamental and the rules that turn a line into a notch. One
// implementation serves the take analyzer's hum finder and the Vora engine's;
// the two differ only in the floor under their logarithms.
//
// Threads: pure functions, safe from any thread. The scratch vector passed in
// is grown when too short (the only allocation).
#include <cstdint>
#include <vector>

namespace zd::analysis {

// One hum or steady-tone notch: three floats in this order.
struct HumNotch {
  float frequency = 0.0f;  // Hz
  float depth = 0.0f;      // dB of cut, positive, at most 30
  float q = 0.0f;          // of the notch section
};
static_assert(sizeof(HumNotch) == 3 * sizeof(float));

// The floor under the logarithms of a line strength.
enum class LineFloor : std::uint8_t {
  Offset,  // log10(x + 1e-300): the take analyzer
  Clamp,   // log10(max(x, 1e-30)): the Vora engine
};

// How a line's frequency is read between bins.
enum class LinePeak : std::uint8_t {
  Parabola,   // the vertex of a parabola through the three log powers at the peak
  HannRatio,  // the Hann window's two-bin amplitude ratio, exact for a steady sine
};

// A summed power spectrum: bins N/2 + 1 powers |X[k]|^2, bin k at k binHz.
struct LineSpectrum {
  const double* power = nullptr;
  int bins = 0;
  double binHz = 1.0;
  LineFloor floor = LineFloor::Offset;
  LinePeak peak = LinePeak::Parabola;
};

struct LineStrength {
  float db = 0.0f;          // peak over the upper median of the bins 6..22 Hz away; 0 without neighbours
  double frequency = 0.0;   // peak bin refined as the spectrum's LinePeak says, times binHz
  bool sharp = false;       // both bins two away from the peak are under a quarter of it
};

inline constexpr float kMainsMemberDb = 12.0f;  // a line counts for its family above this
inline constexpr float kMainsNotchDb = 9.0f;    // a mains harmonic is notched above this
inline constexpr int kMainsHarmonics = 16;

// The strongest bin within 1.2 % of frequency (at least one bin), measured
// against its neighbourhood. scratch holds the neighbourhood copy.
LineStrength measureLine(const LineSpectrum& spectrum, double frequency, std::vector<float>& scratch);

// 50 or 60 when that family (50..300 Hz or 60..360 Hz in steps of the base)
// has at least two members stronger than 12 dB, the 60 Hz family only when it
// has more of them; else 0.
int mainsSeries(const LineSpectrum& spectrum, std::vector<float>& scratch);

// Highest frequency a mains notch may take: min(0.45 fs, 1200 Hz).
double mainsLimitHz(double sampleRate) noexcept;

// The fundamental as the weighted mean of the measured harmonics 1..8 below
// limitHz that are stronger than 12 dB, held within 1 % of the nominal base.
double refineFundamental(const LineSpectrum& spectrum, int base, double limitHz, std::vector<float>& scratch);

// A notch's width: its poles' bandwidth, clamp(share nominal, least, 12) Hz. The cut itself is
// that times 10^(-depth/40) wide at half its depth; a note that stops leaves the poles ringing
// on the line for about 1 / (pi width) seconds.
struct NotchWidth {
  double share;
  double leastHz;
};
inline constexpr NotchWidth kLineNotchWidth{0.02, 3.0};
// Twice that: the ring a phrase leaves on a low line has died 50 ms into the pause, where a 3 Hz
// notch's ring still holds a 150 Hz line at 24 dB down, not 30; it costs a voice about 0.3 dB
// more at 100..200 Hz.
inline constexpr NotchWidth kShortRingNotchWidth{0.04, 6.0};

// The q of a notch of depthDb at frequency for a line at nominalHz: frequency / (width
// 10^(-depth/40)), so a deeper notch is narrower.
float notchQ(double nominalHz, float frequency, float depthDb, NotchWidth width = kLineNotchWidth) noexcept;

// The notch for a line at nominal frequency nominalHz of strength strengthDb,
// measured at measuredHz: the measured frequency when the line is clear
// (15 dB and within 0.5 %), depth strength + 3 dB up to 30, and
// q = frequency / (width 10^(-depth/40)) with width clamp(0.02 nominal, 3, 12) Hz,
// so a deeper notch is narrower.
HumNotch lineNotch(double nominalHz, float strengthDb, double measuredHz) noexcept;

// The family test, the refinement and the notches of harmonics 1..16 up to
// mainsLimitHz stronger than 9 dB, at most room of them, written to out.
// Returns the number written; baseFrequency becomes 50 or 60 when it is at
// least one, else 0.
int mainsNotches(const LineSpectrum& spectrum, double sampleRate, HumNotch* out, int room, float& baseFrequency,
                 std::vector<float>& scratch);

}  // namespace zd::analysis
