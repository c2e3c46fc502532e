/*
 * Turns the result of the tone fit into values in the settings block, which the functions here
 * edit in place. The reset gives the tonal bands their slope, dynamics and start places;
 * writeToneBands then overwrites type, frequency, Q, gain and switch of the fitted bands and
 * applies rules that read the gains just written. Ring notches come last: they look up the summed
 * response of those bands at each peak, and they touch only the further bands they use, so the
 * rest must have been reset before.
 */
#include "fit/tone/TonePlanWriter.hpp"

#include <algorithm>
#include <cmath>

#include "chain/SettingsLayout.hpp"
#include "fit/presets/GenreToneTables.hpp"
#include "fit/tone/ToneSearch.hpp"

namespace zd::fit {
namespace {

using namespace chain::idx;

constexpr float kSlope = 24.0f;
constexpr int kMaxNotches = kFurtherBandCount;

void setBand(chain::Settings& s, int band, float on, int type, float hz, float gain, float q) noexcept {
  s[eqField(band, kEqOn)] = on;
  s[eqField(band, kEqType)] = static_cast<float>(type);
  s[eqField(band, kEqFrequency)] = hz;
  s[eqField(band, kEqGain)] = gain;
  s[eqField(band, kEqQ)] = q;
  s[eqField(band, kEqSlope)] = kSlope;
  s[eqField(band, kEqDynamics)] = 0.0f;
}

float clampf(double x, double lo, double hi) noexcept { return static_cast<float>(std::clamp(x, lo, hi)); }

// The section type a plan band's type value stands for: 1 low shelf, 2 high shelf, else a bell.
std::int32_t toneType(float value) noexcept {
  if (value >= 1.0f && value < 2.0f) return kToneLowShelf;
  if (value >= 2.0f && value < 3.0f) return kToneHighShelf;
  return kToneBell;
}

// The summed dB at f of the plan's tonal bands that are on and do something.
double tonalPlanDb(const chain::Settings& s, double f, double sampleRate) noexcept {
  double db = 0.0;
  for (int band = kLowBand; band <= kAirBand; ++band) {
    const float gain = s[eqField(band, kEqGain)];
    if (!(s[eqField(band, kEqOn)] >= 0.5f) || !(std::fabs(gain) >= 0.001f)) continue;
    db += toneBandDb(toneType(s[eqField(band, kEqType)]), s[eqField(band, kEqFrequency)], s[eqField(band, kEqQ)], gain,
                     f, sampleRate);
  }
  return db;
}

// A body lift without a cut below the mud lets the low mids pile up: unless the
// take is already lean there, the mud band cuts at least a little.
void cutMudUnderBodyLift(chain::Settings& s, const ToneFitPlan& plan) noexcept {
  const float mudHz = s[eqField(kMudBand, kEqFrequency)];
  // A positive correction means the take lacks level, so a mean of 1.5 dB or more counts as lean.
  // A mud centre of 300 Hz is judged over about 231 to 390 Hz.
  const double lean = rangeStats(plan.correction, plan.correction.correction, mudHz / 1.3, 1.3 * mudHz).mean;
  const float body = s[eqField(kBodyBand, kEqGain)];
  float& mud = s[eqField(kMudBand, kEqGain)];
  if (body > 0.5f && lean < 1.5 && mud > -0.5f * body) {
    // With body at +3 dB and mud at 0, mud becomes -1.5 dB; a body lift of 1 dB gives -0.8 dB, the
    // smallest cut set here.
    mud = -std::max(0.8f, 0.5f * body);
    s[eqField(kMudBand, kEqOn)] = 1.0f;
  }
  mud = std::min(mud, std::min(1.0f, kGenreToneLimits[plan.row][limits::kMudLift]));
}

void writeAirShelf(chain::Settings& s, const ToneFitPlan& plan) noexcept {
  // The fitted set then holds no air band to overwrite old values, so the band is switched off
  // here; at 22050 Hz it parks at 8820 Hz.
  if (!plan.airInSet) {
    s[eqField(kAirBand, kEqFrequency)] = static_cast<float>(std::min(0.4 * plan.sampleRate, 10000.0));
    s[eqField(kAirBand, kEqGain)] = 0.0f;
    s[eqField(kAirBand, kEqOn)] = 0.0f;
    return;
  }
  const float lift = kGenreToneFloors[plan.row][floors::kAirShelfLift];
  const double air = rangeStats(plan.correction, plan.correction.correction, 11000.0, 14000.0).mean;
  float& gain = s[eqField(kAirBand, kEqGain)];
  // The genre's minimum lift replaces only a missing or smaller lift. A fitted cut stays, and
  // nothing is raised when the correction asks for 3 dB less air or more.
  if (lift > 0.0f && air > -3.0 && gain >= 0.0f && gain < lift) {
    // scaledToneGain returns exactly 0 for a dropped gain, so the comparison is exact. A small
    // lift that survived keeps its fitted centre and Q.
    if (gain == 0.0f) {
      s[eqField(kAirBand, kEqType)] = static_cast<float>(kTypeHighShelf);
      s[eqField(kAirBand, kEqFrequency)] = 12000.0f;
      s[eqField(kAirBand, kEqQ)] = 0.7f;
    }
    gain = lift;
    s[eqField(kAirBand, kEqOn)] = 1.0f;
  }
}

}  // namespace

void resetTonePlan(chain::Settings& s, const ToneAnchors& a) noexcept {
  // A voice at 120 Hz starts body at 180, mud at 324 and box at 780 Hz; the clamps bound these for
  // very low or high voices.
  const double f0 = a.f0;
  setBand(s, kLowBand, 0.0f, kTypeLowShelf, clampf(1.1 * a.lowAnchor, 70.0, 260.0), 0.0f, 0.7f);
  setBand(s, kBodyBand, 0.0f, kTypeBell, clampf(1.5 * f0, 110.0, 420.0), 0.0f, 1.0f);
  setBand(s, kMudBand, 0.0f, kTypeBell, clampf(2.7 * f0, 220.0, 700.0), 0.0f, 1.4f);
  setBand(s, kBoxBand, 0.0f, kTypeBell, clampf(6.5 * f0, 650.0, 1500.0), 0.0f, 1.5f);
  setBand(s, kPresenceBand, 0.0f, kTypeBell, 3500.0f, 0.0f, 0.9f);
  setBand(s, kAirBand, 0.0f, kTypeHighShelf, 11000.0f, 0.0f, 0.7f);
}

float scaledToneGain(float gain, float toneAmount) noexcept {
  const float size = std::fabs(gain);
  // Both branches meet at 3 dB, so there is no jump: with an amount of 0.8, 2 dB becomes 1.6, 3
  // becomes 2.4 and 5 becomes 4.4.
  const float scaled = size <= 3.0f ? toneAmount * size : size + 3.0f * toneAmount - 3.0f;
  if (!(scaled >= 0.4f)) return 0.0f;
  return gain < 0.0f ? -scaled : scaled;
}

void writeToneBands(chain::Settings& s, const ToneFitPlan& plan) noexcept {
  for (const ToneBand& b : plan.bands) {
    const float gain = scaledToneGain(b.gain, plan.toneAmount);
    s[eqField(b.id, kEqType)] = static_cast<float>(b.type);
    s[eqField(b.id, kEqFrequency)] = b.freq;
    s[eqField(b.id, kEqQ)] = b.q;
    s[eqField(b.id, kEqGain)] = gain;
    s[eqField(b.id, kEqOn)] = gain != 0.0f ? 1.0f : 0.0f;
  }

  // Works on the scaled gains, and has to run before the copies below so that they carry the final
  // mud gain.
  cutMudUnderBodyLift(s, plan);

  // Above a low cut set near the voice's lowest notes, a low lift would only
  // fight the cut: it is kept to 1 dB.
  float& low = s[eqField(kLowBand, kEqGain)];
  if (low > 0.0f && s[eqField(kLowCutBand, kEqFrequency)] > 0.8 * plan.anchors.lowAnchor) low = std::min(1.0f, low);

  s[kBodyGainCopy] = s[eqField(kBodyBand, kEqGain)];
  s[kMudGainCopy] = s[eqField(kMudBand, kEqGain)];
  s[kBoxGainCopy] = s[eqField(kBoxBand, kEqGain)];

  writeAirShelf(s, plan);
}

void resetFurtherBands(chain::Settings& s) noexcept {
  for (int n = 0; n < kFurtherBandCount; ++n) {
    const int band = kFirstFurtherBand + n;
    setBand(s, band, 0.0f, kTypeBell, 1000.0f, 0.0f, 0.7f);
    s[eqField(band, kEqExtra)] = 0.0f;
  }
}

void writeRingNotches(chain::Settings& s, const std::vector<analysis::ResonancePeak>& peaks, float toneAmount, int row,
                      double sampleRate) noexcept {
  // The amount sets the depth between 60 and 100 percent: 0.68 gives k = 0.8, so a peak of depth 5
  // starts at -4 dB, and 0.85 or more keeps the full depth.
  const float k = toneAmount / 0.85f;
  const float factor = k < 0.6f ? -0.6f : (k > 1.0f ? -1.0f : -k);
  int written = 0;
  for (const analysis::ResonancePeak& peak : peaks) {
    if (written == kMaxNotches) break;
    // The hip-hop curve keeps its upper presence: only strong rings between
    // 1.5 and 6 kHz are notched there.
    if (row == 0 && peak.frequency > 1500.0f && (peak.frequency > 6000.0f || peak.prominence < 6.0f)) continue;
    float gain = peak.depth * factor;
    const double already = tonalPlanDb(s, peak.frequency, sampleRate);
    if (already > 0.0) gain -= static_cast<float>(std::min(4.0, already));
    // A notch of less than 1 dB is dropped without using up a band, which leaves the place to a
    // later peak.
    if (!(gain <= -1.0f)) continue;
    const int band = kFirstFurtherBand + written;
    setBand(s, band, 1.0f, kTypeBell, peak.frequency, gain, peak.q);
    s[eqField(band, kEqExtra)] = 0.0f;
    ++written;
  }
  s[kRingNotchCount] = static_cast<float>(written);
}

}  // namespace zd::fit
