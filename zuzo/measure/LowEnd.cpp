/*
 * Cuts a take down to the stretches near the voice, derives a low-mid band from the pitch of an
 * analysed take, and measures that band against the mid band with its own FFT pass. The steps are
 * separate functions linked by their arguments: lowEndProfile must run before longTermSpectrum,
 * which takes the band edges from the profile and returns 0 unless it is valid with a band found.
 * Both compare levels with kToneTarget, one on the analysis's bands and the other on summed FFT
 * bins. Frame indices are turned into sample positions through track.hop, so mono has to be the
 * signal the track describes, not the shortened copy.
 */
#include "zuzo/measure/LowEnd.hpp"

#include <algorithm>
#include <cmath>

#include "dsp/fft/RealFft.hpp"
#include "dsp/filters/ThirdOctaveCurve.hpp"
#include "zuzo/measure/ToneTargets.hpp"
#include "zuzo/measure/VoiceTrack.hpp"

namespace zd::prep {
namespace {

constexpr std::int64_t kKeepFrames = 75;  // 750 ms either side of the voice
constexpr int kMinSpectrumFrames = 8;

}  // namespace

bool collectVoicedAudio(const std::vector<float>& mono, const VoiceTrack& track, std::vector<float>& out) {
  const auto frames = static_cast<std::int64_t>(
      std::min<std::size_t>(static_cast<std::size_t>(std::max(track.frameCount, 0)), track.voiceRegion.size()));
  const auto samples = static_cast<std::int64_t>(mono.size());
  if (frames == 0 || samples == 0) return false;

  // Distance to the last and to the next voice-region frame, in two passes.
  std::vector<std::uint8_t> keep(static_cast<std::size_t>(frames), 0);
  // Starting one past the limit means frames before the first voiced region are not kept by this
  // pass; only the backward pass can add them.
  std::int64_t distance = kKeepFrames + 1;
  for (std::int64_t t = 0; t < frames; ++t) {
    distance = track.voiceRegion[static_cast<std::size_t>(t)] != 0 ? 0 : std::min(distance + 1, kKeepFrames + 1);
    keep[static_cast<std::size_t>(t)] = distance <= kKeepFrames;
  }
  distance = kKeepFrames + 1;
  std::int64_t kept = 0;
  for (std::int64_t t = frames - 1; t >= 0; --t) {
    distance = track.voiceRegion[static_cast<std::size_t>(t)] != 0 ? 0 : std::min(distance + 1, kKeepFrames + 1);
    auto& k = keep[static_cast<std::size_t>(t)];
    k = k != 0 || distance <= kKeepFrames;
    kept += k;
  }
  // Whole-number form of the 90 % test: 900 kept of 1000 frames already returns false, before out
  // is touched.
  if (kept == 0 || 10 * kept >= 9 * frames) return false;

  const std::int64_t hop = std::max(track.hop, 1);
  out.clear();
  out.reserve(static_cast<std::size_t>(hop * kept));
  for (std::int64_t a = 0; a < frames;) {
    if (keep[static_cast<std::size_t>(a)] == 0) {
      ++a;
      continue;
    }
    std::int64_t e = a;
    while (e < frames && keep[static_cast<std::size_t>(e)] != 0) ++e;
    // The track may reach past the signal, so both ends are clamped; a run wholly beyond it
    // becomes empty.
    const std::int64_t from = std::min(a * hop, samples);
    const std::int64_t to = std::min(e * hop, samples);
    const std::size_t start = out.size();
    out.insert(out.end(), mono.begin() + from, mono.begin() + to);
    // Every join starts and ends at 0, rising over one frame's worth of samples.
    const std::int64_t w = to - from;
    if (w > 1) {
      // Half the run at most, so the two ramps never overlap. The slope stays 1 / hop: with hop
      // 480 a run of 480 samples fades over 240 and peaks near 0.5.
      const std::int64_t fade = std::min(hop, w / 2);
      float* piece = out.data() + start;
      for (std::int64_t m = 0; m < fade; ++m) {
        const float g = static_cast<float>(m) / static_cast<float>(hop);
        piece[m] *= g;
        piece[w - 1 - m] *= g;
      }
    }
    a = e;
  }
  return true;
}

LowEndProfile lowEndProfile(const analysis::TakeAnalysis& analysis) {
  LowEndProfile p;
  if (!analysis.valid || analysis.bandCentres.empty()) return p;
  const std::size_t bands = std::min(analysis.bandCentres.size(), analysis.toneSpectrum.size());
  double sum = 0.0;
  int count = 0;
  for (std::size_t i = 0; i < bands; ++i) {
    const float f = analysis.bandCentres[i];
    if (f >= 630.0f && f <= 2500.0f) {
      sum += analysis.toneSpectrum[i];
      ++count;
    }
  }
  if (count == 0) return p;
  const double mid = sum / count;

  p.bandFreqs.assign(analysis.bandCentres.begin(), analysis.bandCentres.begin() + static_cast<std::ptrdiff_t>(bands));
  p.relLevelsDb.resize(bands);
  for (std::size_t i = 0; i < bands; ++i) p.relLevelsDb[i] = static_cast<float>(analysis.toneSpectrum[i] - mid);

  p.f0 = analysis.f0Median > 50.0f ? analysis.f0Median : 150.0f;
  p.lowF0 = std::max(0.92f * (analysis.f0P10 > 50.0f ? analysis.f0P10 : p.f0), 70.0f);
  p.upperLimit = analysis.upperLimit;
  // A pitch of 120 Hz gives 228 to 480 Hz, the upper edge coming from its floor. At 300 Hz the
  // edges are 570 and 760, short of the 826.5 needed, so no band is found.
  p.bandLoHz = std::max(1.9f * p.f0, 170.0f);
  p.bandHiHz = std::max(std::min(3.4f * p.f0, 760.0f), 480.0f);
  p.bandFound = p.bandHiHz >= 1.45f * p.bandLoHz;
  if (p.bandFound) {
    double excess = 0.0;
    int inBand = 0;
    for (std::size_t i = 0; i < bands; ++i) {
      const float f = p.bandFreqs[i];
      if (f >= p.bandLoHz && f <= p.bandHiHz) {
        excess += p.relLevelsDb[i] - thirdOctaveCurveAt(kToneTarget, f);
        ++inBand;
      }
    }
    p.bandExcessDb = inBand > 0 ? static_cast<float>(excess / inBand) : 0.0f;
  }
  p.valid = true;
  return p;
}

namespace {

// Mean level over the target of the centres from `from` upwards in semitone
// steps while at most `to`; 0 over no centre.
double meanOverTarget(const std::vector<double>& sum, double binHz, int half, double from, double to) {
  double total = 0.0;
  int count = 0;
  for (double fc = from; fc <= to; fc *= 1.0594630943592953) {
    // Starting at bin 1 leaves out DC, and k2 is at least k1, so a narrow band still has one bin.
    // With 11.72 Hz bins, 240 Hz takes bins 18 to 23; the nominal width is 4.74 bins, hence the
    // scaled mean below instead of a plain sum.
    const long k1 = std::max(1L, std::lround(fc * std::exp2(-1.0 / 6.0) / binHz));
    const long k2 = std::min(std::max(std::lround(fc * std::exp2(1.0 / 6.0) / binHz), k1), static_cast<long>(half));
    double level = -300.0;  // the band lies beyond the top bin
    if (k1 <= half) {
      double s = 0.0;
      for (long k = k1; k <= k2; ++k) s += sum[static_cast<std::size_t>(k)];
      // Mean power per bin times the band's nominal width (2^(1/6) - 2^(-1/6) of fc) in bins.
      level = 10.0 * std::log10(fc * 0.23156333016903374 * s / (static_cast<double>(k2 - k1 + 1) * binHz) + 1e-30);
    }
    total += level - thirdOctaveCurveAt(kToneTarget, static_cast<float>(fc));
    ++count;
  }
  return count > 0 ? total / count : 0.0;
}

}  // namespace

float longTermSpectrum(const std::vector<float>& mono, const VoiceTrack& track, const LowEndProfile& profile,
                       double sampleRate) {
  if (!profile.valid || !profile.bandFound) return 0.0f;
  // The size grows with the rate to hold the resolution: 24, 48, 96 and 192 kHz all give bins of
  // 11.72 Hz.
  const int n = sampleRate <= 24000.0 ? 2048 : sampleRate <= 50000.0 ? 4096 : sampleRate <= 100000.0 ? 8192 : 16384;
  const int half = n / 2;
  const auto samples = static_cast<std::int64_t>(mono.size());
  const auto frames = static_cast<std::int64_t>(
      std::min<std::size_t>(static_cast<std::size_t>(std::max(track.frameCount, 0)), track.voiced.size()));
  const std::int64_t hop = track.hop;
  if (samples < n) return 0.0f;

  std::vector<float> window(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    window[static_cast<std::size_t>(i)] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * 3.14159265358979323846 * i / n));
  }
  RealFft fft(n);
  std::vector<double> power(static_cast<std::size_t>(half + 1));
  std::vector<double> sum(static_cast<std::size_t>(half + 1), 0.0);
  int used = 0;
  for (std::int64_t t = 0; t < frames; t += 4) {
    if (track.voiced[static_cast<std::size_t>(t)] == 0) continue;
    // Centres the window on the middle of the frame. With hop 480 and n 4096, frame 0 would start
    // at -1808 and is skipped, while frame 4 starts at 112.
    const std::int64_t s = t * hop + hop / 2 - n / 2;
    if (s < 0 || s > samples - n) continue;
    fft.powerSpectrum(window.data(), mono.data() + s, power.data());
    for (int k = 0; k <= half; ++k) sum[static_cast<std::size_t>(k)] += power[static_cast<std::size_t>(k)];
    ++used;
  }
  if (used < kMinSpectrumFrames) return 0.0f;

  const double binHz = sampleRate / n;
  // The sum needs no division by the frame count or window gain: a common factor shifts both means
  // by the same dB and cancels in the difference.
  const double low = meanOverTarget(sum, binHz, half, profile.bandLoHz, 1.0001 * profile.bandHiHz);
  const double mid = meanOverTarget(sum, binHz, half, 630.0, 2500.25);
  return static_cast<float>(low - mid);
}

}  // namespace zd::prep
