// The spectral stage fit: survey and room estimate feed one pure set of rules.
#include "fit/repair/RepairStageFit.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "fit/FitSwitches.hpp"
#include "fit/repair/RepairGenreLimits.hpp"

namespace zd::analysis {

namespace {

namespace idx = chain::idx;

constexpr int kClicksForRepair = 3;

// The room repair from the estimate, or false (the settings untouched) when the estimate does
// not show a measurable, moderate tail.
bool setRoomRepair(const RoomEstimate& room, float roomMaxDb, chain::Settings& s) {
  // Every bound must hold: a tail above -6 dB is refused just as one at -24 dB or below is, and
  // fewer than four offsets are too few to go by.
  const bool measured = room.tailDb <= -6.0f && room.spread <= 0.8f && room.t60 >= 0.45f && room.offsets >= 4.0f &&
                        room.tailDb > -24.0f;
  if (!measured) return false;
  const double t = std::clamp(static_cast<double>(room.t60), 0.25, 3.0);
  // A shorter decay raises the ratio. A tail of -15 dB with a T60 of 1 s gives 0.0316 * 1.5 *
  // 1.995, about 0.095; the next line caps it at 0.3.
  const double ratio = std::pow(10.0, room.tailDb / 10.0) * 1.5 * std::exp(0.69078 / t);
  s[idx::kRoomTailRatio] = static_cast<float>(std::min(0.3, ratio));
  // A tail of -12 dB asks for 12 dB. The floor of 6 is applied last, so it wins over a smaller
  // roomMaxDb.
  s[idx::kRoomDepth] = std::max(6.0f, std::min(roomMaxDb, 0.5f * room.tailDb + 18.0f));
  s[idx::kRoomDecay] = static_cast<float>(t);
  return true;
}

void printDiagnostics(const SpectralFacts& f, const RoomEstimate& room, const TakeAnalysis& take,
                      const chain::Settings& s) {
  // The dump needs this variable as well as the debug switch that guards the call in
  // assessSpectrum.
  if (std::getenv("ZD_MAP_DUMP") != nullptr) {
    std::fprintf(stderr, "    resonance map:");
    for (int i = 0; i < idx::kSpectrumPoints; ++i) {
      // Same point spacing as the survey's map: six points to the octave from 50 Hz, so point 9
      // (141 Hz) is the first one printed.
      const float hz = 50.0f * std::exp2(static_cast<float>(i) * 0.16666667f);
      if (hz >= 140.0f && hz <= 12000.0f) {
        std::fprintf(stderr, " %.0f:%.2f", static_cast<double>(hz), static_cast<double>(s[idx::kResonanceMap + i]));
      }
    }
    std::fprintf(stderr, "\n");
  }
  auto d = [](float v) { return static_cast<double>(v); };
  std::fprintf(stderr,
               "    spectral: map max %.2f dB at %.0f Hz (median %.2f, thr %.2f) -> res %.1f dB; quiet %.1f voice %.1f "
               "(%d pause frames, std %.1f dB, %.0f dB under the vowels) snr %.1f -> noise %.1f dB; room T60 %.2f s "
               "tail %.1f dB (%d offsets) -> %.1f dB rho %.3f; %d breath frames at %.1f (voice %.1f) -> %.1f dB; "
               "flatness vowels p50/90/98 %.3f/%.3f/%.3f breaths p10/50 %.3f/%.3f -> thr %.2f\n",
               d(f.mapMax), d(f.mapMaxHz), d(f.mapMedian), d(s[idx::kResonanceThreshold]), d(s[idx::kResonanceDepth]),
               d(f.quietLevel), d(f.voiceLevel), f.pauseFrames, d(f.noiseSpreadDb), d(f.vowelsOverPausesDb),
               d(s[idx::kSignalToNoise]), d(s[idx::kNoiseDepth]), d(room.t60), d(room.tailDb),
               static_cast<int>(room.offsets), d(s[idx::kRoomDepth]), d(s[idx::kRoomTailRatio]), f.breathFrames,
               d(take.breathLevel), d(take.voiceLevel), d(s[idx::kBreathDepth]), d(f.vowelFlatnessP50),
               d(f.vowelFlatnessP90), d(f.vowelFlatnessP98), d(f.breathFlatnessP10), d(f.breathFlatnessP50),
               d(s[idx::kBreathFlatness]));
  std::fprintf(stderr, "    spectral: %d mouth clicks -> de-click %.0f dB\n", f.mouthClicks, d(s[idx::kDeClickDepth]));
}

}  // namespace

float spectralVoiceF0(float f0Median) noexcept { return f0Median > 50.0f ? f0Median : 150.0f; }

void applySpectralRules(const SpectralFacts& f, const RoomEstimate& room, const TakeAnalysis& take, int genre,
                        chain::Settings& s) noexcept {
  const fit::SpectralGenreLimits& row = fit::kSpectralGenreLimits[fit::spectralGenreRow(genre)];
  s[idx::kResonanceF0] = spectralVoiceF0(take.f0Median);
  // The estimate is recorded as it came, even when setRoomRepair refuses it below.
  s[idx::kRoomT60] = room.t60;
  s[idx::kRoomTail] = room.tailDb;

  const float snr = f.voiceLevel > -100.0f && f.quietLevel > -100.0f ? f.voiceLevel - f.quietLevel : 99.0f;
  s[idx::kSignalToNoise] = snr;
  s[idx::kBreathEvents] = static_cast<float>(take.breathEvents);
  s[idx::kResonanceMargin] = row.resonanceMarginDb;
  s[idx::kResonanceLow] = 150.0f;
  s[idx::kResonanceHigh] = 8000.0f;

  // Resonance: the map's peak over the survey's threshold, as a share of the threshold.
  const float threshold = s[idx::kResonanceThreshold];
  float resonance = 0.0f;
  if (s.isOn(idx::kResonanceMapValid) && f.mapMax > threshold) {
    // The share is full once the peak reaches twice the threshold. With a threshold of 4, a peak
    // of 6 and a scale of 6, the depth is 0.5 * 6 = 3 dB. The survey keeps the threshold at 1 or
    // more, so the division holds.
    const float e = std::clamp((f.mapMax - threshold) / threshold, 0.0f, 1.0f) * row.resonanceScale;
    // A depth under 1 dB is dropped to 0, which also spares runSpectralStage the make-up render.
    resonance = e >= 1.0f ? e : 0.0f;
  }
  s[idx::kResonanceDepth] = resonance;

  // The lower of the two wins: voice at -20 and quiet at -60 give min(-45, -54) = -54.
  s[idx::kNoiseFloor] = std::min(f.voiceLevel - 25.0f, f.quietLevel + 6.0f);

  // Noise: 0.6 dB of reduction for every dB the signal-to-noise ratio falls short of 58.
  float noise = 0.0f;
  if (snr < 58.0f && f.quietLevel > -95.0f && s.isOn(idx::kNoiseAllowed)) {
    // The constant is 0.6 * 58. A ratio of 50 gives 4.8 dB, while 55 gives 1.8 dB, which the next
    // line drops to 0 for being under 2.
    const float n = std::clamp(-0.6f * snr + 34.8000031f, 0.0f, row.noiseMaxDb);
    noise = n >= 2.0f ? n : 0.0f;
  }
  s[idx::kNoiseDepth] = noise;

  // These defaults must come before setRoomRepair, which writes nothing when it refuses; otherwise
  // values from an earlier fit would stay in the block.
  s[idx::kRoomDepth] = 0.0f;
  s[idx::kRoomTailRatio] = 0.0f;
  s[idx::kRoomDecay] = 0.5f;
  const bool roomOn = setRoomRepair(room, row.roomMaxDb, s);

  s[idx::kBreathDepth] = 0.0f;
  s[idx::kBreathCeiling] = take.voiceLevel - 9.0f;
  const bool clicks = f.mouthClicks >= kClicksForRepair;
  s[idx::kDeClickDepth] = clicks ? 18.0f : 0.0f;
  // Any one repair turns the stage on. With none, runSpectralStage returns before rendering and
  // leaves the working copy as it is.
  s[idx::kSpectralOn] = clicks || roomOn || noise > 0.0f || resonance > 0.0f ? 1.0f : 0.0f;
}

void assessSpectrum(const TakeAnalysis& take, const float* samples, int64_t count, int genre,
                    chain::Settings& settings, double sampleRate) {
  // Must be set before mapSpectrum, which copies it from the block into its own analyser. The
  // survey in turn must run before the rules, which read the map validity, threshold and noise
  // permission it writes.
  settings[idx::kResonanceF0] = spectralVoiceF0(take.f0Median);  // the survey's resonance window
  const SpectralFacts facts = mapSpectrum(samples, count, take, settings, sampleRate);
  const RoomEstimate room = estimateRoom(samples, count, take, sampleRate);
  applySpectralRules(facts, room, take, genre, settings);
  if (fit::kDebugSwitch) printDiagnostics(facts, room, take, settings);
}

}  // namespace zd::analysis
