#pragma once
// A deterministic synthetic vocal take for analyzer and fit tests: phrases of
// sung notes (a harmonic source with glides, vibrato and moving formants) parted
// by pauses, noise-burst esses between notes, breaths before phrases, all over a
// steady white background noise. Seeded options add mains hum, short mouth
// clicks, a decaying room tail after each phrase and hard clipping; each option
// draws from its own random stream, so a take without them is the same sample
// for sample whatever the options. The generator reports the truth it planted.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "dsp/filters/Biquad.hpp"

namespace zd::test {

struct VoiceOptions {
  double rate = 48000.0;
  double seconds = 24.0;
  double noiseDb = -75.0;   // RMS of the background (dBFS)
  double voiceDb = -18.0;   // RMS of the voice while it sounds
  double lowHz = 150.0;     // note pitches, log-uniform in lowHz..highHz
  double highHz = 260.0;
  bool esses = true;        // band-limited noise bursts essLowHz..essHighHz between notes
  double essLowHz = 5000.0;
  double essHighHz = 9000.0;
  double essDb = -4.0;      // RMS of an ess against voiceDb
  bool breaths = true;
  double bellHz = 0.0;      // a fixed resonance on the voice (0 = none)
  double bellDb = 15.0;
  double bellQ = 12.0;
  int movingHarmonic = 0;   // a peak that follows the pitch: this harmonic boosted (0 = none)
  double movingDb = 12.0;
  // Mains hum: a fundamental of humHz (50 or 60; 0 = none) at humDb RMS and harmonics
  // 2..humHarmonics, harmonic h at humDb - 20 log10(h).
  double humHz = 0.0;
  double humDb = -50.0;
  int humHarmonics = 5;
  // Mouth clicks: `clicks` bursts of 1 ms (a Hann-shaped 4..8 kHz noise burst of peak clickDb
  // dBFS), one in the middle of each of the first pauses, or of the first notes with clicksInNotes.
  int clicks = 0;
  double clickDb = -30.0;
  bool clicksInNotes = false;
  // A room tail after each phrase's last note: white noise starting roomDb under the voice's
  // RMS and decaying by 60 dB in roomT60 seconds (0 = none).
  double roomT60 = 0.0;
  double roomDb = -20.0;
  // Hard clipping of the finished take at +-10^(clipDb/20) (0 or above = none).
  double clipDb = 0.0;
  std::uint32_t seed = 7;
};

struct Span {
  std::size_t start = 0;  // first sample
  std::size_t length = 0;
};

struct VoiceTake {
  std::vector<float> samples;
  double voicedSeconds = 0.0;   // time the harmonic source sounds
  std::vector<float> trueF0;    // the source pitch every 10 ms while it sounds
  int esses = 0;
  int breaths = 0;
  std::vector<Span> notes;        // every sung note
  std::vector<Span> pauses;       // from a phrase's last note to the next breath or the end
  std::vector<std::size_t> clickStarts;  // the first sample of every planted click
  std::vector<std::size_t> phraseEnds;   // where each room tail starts
  double roomT60 = 0.0;           // the tails' decay time (0 = none) and start level (dBFS RMS)
  double roomStartDb = 0.0;
  double humHz = 0.0;             // the hum planted (0 = none) and its harmonics
  int humHarmonics = 0;
  double clipLevel = 0.0;         // linear clip level (0 = none) and the samples it cut
  std::size_t clippedSamples = 0;
};

class Lcg {
 public:
  explicit Lcg(std::uint32_t seed) : state_(seed) {}
  double uniform() {  // 0..1
    state_ = state_ * 1664525u + 1013904223u;
    return (state_ >> 8) / 16777216.0;
  }
  double noise() { return 2.0 * uniform() - 1.0; }  // RMS 1/sqrt(3)

 private:
  std::uint32_t state_;
};

// Magnitude of the analog peaking bell with gain g dB.
inline double bell(double f, double fc, double gainDb, double q) {
  const double a = std::pow(10.0, gainDb / 40.0);
  const double x = f / fc;
  const double re = 1.0 - x * x;
  const double num = re * re + (x * a / q) * (x * a / q);
  const double den = re * re + (x / (a * q)) * (x / (a * q));
  return std::sqrt(num / den);
}

inline void runBiquad(const BiquadCoeffs& c, std::vector<double>& x) {
  double z1 = 0.0, z2 = 0.0;
  for (double& v : x) {
    const double y = c.b0 * v + z1;
    z1 = c.b1 * v - c.a1 * y + z2;
    z2 = c.b2 * v - c.a2 * y;
    v = y;
  }
}

inline void scaleToRms(std::vector<double>& x, double db) {
  double s = 0.0;
  for (double v : x) s += v * v;
  const double rms = std::sqrt(s / std::max<std::size_t>(1, x.size()));
  if (rms <= 0.0) return;
  const double g = std::pow(10.0, db / 20.0) / rms;
  for (double& v : x) v *= g;
}

// The optional sounds, added to the finished take in this order: hum, room tails, clicks,
// then the clipping.
inline void addPlantedSounds(const VoiceOptions& o, VoiceTake& take) {
  const double rate = o.rate;
  std::vector<float>& x = take.samples;
  const std::size_t total = x.size();
  if (o.humHz > 0.0) {
    take.humHz = o.humHz;
    take.humHarmonics = std::max(1, o.humHarmonics);
    const double a1 = std::sqrt(2.0) * std::pow(10.0, o.humDb / 20.0);
    for (std::size_t k = 0; k < total; ++k) {
      const double t = k / rate;
      double v = 0.0;
      for (int h = 1; h <= take.humHarmonics && h * o.humHz < 0.45 * rate; ++h) {
        v += a1 / h * std::sin(2.0 * std::numbers::pi * h * o.humHz * t + 0.7 * h);
      }
      x[k] += static_cast<float>(v);
    }
  }
  if (o.roomT60 > 0.0) {
    take.roomT60 = o.roomT60;
    take.roomStartDb = o.voiceDb + o.roomDb;
    Lcg roomRng(o.seed * 2654435761u + 11u);
    const double start = std::sqrt(3.0) * std::pow(10.0, (o.voiceDb + o.roomDb) / 20.0);
    const double perSample = std::pow(10.0, -3.0 / (o.roomT60 * rate));  // -60 dB over T60
    for (std::size_t end : take.phraseEnds) {
      double a = start;
      for (std::size_t k = end; k < total && a > 1e-7; ++k, a *= perSample) {
        x[k] += static_cast<float>(a * roomRng.noise());
      }
    }
  }
  if (o.clicks > 0) {
    Lcg clickRng(o.seed * 2246822519u + 29u);
    const std::vector<Span>& places = o.clicksInNotes ? take.notes : take.pauses;
    const auto n = static_cast<std::size_t>(0.001 * rate);
    BiquadCoeffs hp, lp;
    designCookbookBiquad(hp, BiquadType::highPass, rate, 4000.0, 0.7071, 0.0);
    designCookbookBiquad(lp, BiquadType::lowPass, rate, std::min(8000.0, 0.45 * rate), 0.7071, 0.0);
    for (std::size_t i = 0; i < places.size() && static_cast<int>(i) < o.clicks; ++i) {
      const std::size_t at = places[i].start + places[i].length / 2;
      if (at + n > total) break;
      std::vector<double> b(n);
      for (double& v : b) v = clickRng.noise();
      runBiquad(hp, b);
      runBiquad(lp, b);
      double peak = 0.0;
      for (std::size_t k = 0; k < n; ++k) {
        b[k] *= std::pow(std::sin(std::numbers::pi * (k + 0.5) / n), 2.0);
        peak = std::max(peak, std::fabs(b[k]));
      }
      const double g = peak > 0.0 ? std::pow(10.0, o.clickDb / 20.0) / peak : 0.0;
      for (std::size_t k = 0; k < n; ++k) x[at + k] += static_cast<float>(b[k] * g);
      take.clickStarts.push_back(at);
    }
  }
  if (o.clipDb < 0.0) {
    const float level = static_cast<float>(std::pow(10.0, o.clipDb / 20.0));
    take.clipLevel = level;
    for (float& v : x) {
      if (std::fabs(v) > level) {
        v = std::copysign(level, v);
        ++take.clippedSamples;
      }
    }
  }
}

inline VoiceTake makeVoice(const VoiceOptions& o) {
  const double rate = o.rate;
  const auto total = static_cast<std::size_t>(o.seconds * rate);
  Lcg rng(o.seed);
  VoiceTake take;
  std::vector<double> voice(total, 0.0);
  std::vector<double> extra(total, 0.0);  // esses and breaths
  std::vector<std::uint8_t> sounding(total, 0);

  const double vowels[4][3] = {{700, 1200, 2600}, {450, 1900, 2700}, {500, 900, 2450}, {320, 2250, 3000}};
  const double topHarmonicHz = std::min(0.45 * rate, 8000.0);
  double phase = 0.0;
  double previousF0 = std::sqrt(o.lowHz * o.highHz);

  auto addBurst = [&](std::size_t start, double seconds, bool ess) {
    const auto n = static_cast<std::size_t>(seconds * rate);
    if (start + n > total) return;
    std::vector<double> b(n);
    for (double& v : b) v = rng.noise();
    BiquadCoeffs c;
    if (ess) {
      designCookbookBiquad(c, BiquadType::highPass, rate, o.essLowHz, 0.7071, 0.0);
      runBiquad(c, b);
      runBiquad(c, b);
      designCookbookBiquad(c, BiquadType::lowPass, rate, o.essHighHz, 0.7071, 0.0);
      runBiquad(c, b);
      runBiquad(c, b);
    } else {
      designCookbookBiquad(c, BiquadType::highPass, rate, 200.0, 0.7071, 0.0);
      runBiquad(c, b);
      designCookbookBiquad(c, BiquadType::lowPass, rate, 3500.0, 0.7071, 0.0);
      runBiquad(c, b);
    }
    scaleToRms(b, ess ? o.voiceDb + o.essDb : o.voiceDb - 28.0);
    for (std::size_t k = 0; k < n; ++k) {
      // Esses have short fades; breaths swell and fade over their whole length.
      const double t = static_cast<double>(k) / static_cast<double>(n);
      const double fade = 0.015 * rate;
      double env = ess ? std::min({1.0, k / fade, (n - k) / fade}) : std::pow(std::sin(std::numbers::pi * t), 2.0);
      extra[start + k] += b[k] * env;
    }
  };

  std::size_t at = static_cast<std::size_t>(0.5 * rate);
  while (at < total) {
    if (o.breaths && at + static_cast<std::size_t>(0.5 * rate) < total) {
      addBurst(at, 0.35, false);
      ++take.breaths;
    }
    at += static_cast<std::size_t>((0.35 + 0.15) * rate);
    const int notes = 4 + static_cast<int>(rng.uniform() * 3.0);
    for (int note = 0; note < notes; ++note) {
      const double length = 0.35 + 0.35 * rng.uniform();
      const auto n = static_cast<std::size_t>(length * rate);
      if (at + n + static_cast<std::size_t>(1.0 * rate) >= total) {
        at = total;
        break;
      }
      const double target = o.lowHz * std::pow(o.highHz / o.lowHz, rng.uniform());
      const double* vowel = vowels[static_cast<int>(rng.uniform() * 4.0) % 4];
      double formants[3];
      for (int k = 0; k < 3; ++k) formants[k] = vowel[k] * (0.9 + 0.2 * rng.uniform());
      const double noteGain = std::pow(10.0, (rng.uniform() * 6.0 - 3.0) / 20.0);
      const double vibratoRate = 5.0 + rng.uniform();
      std::vector<double> amp;
      for (std::size_t k = 0; k < n; ++k) {
        const double t = k / rate;
        const double glide = std::min(1.0, t / 0.06);
        double f0 = previousF0 * std::pow(target / previousF0, glide);
        if (t > 0.15) f0 *= 1.0 + 0.015 * std::sin(2.0 * std::numbers::pi * vibratoRate * (t - 0.15));
        if (k % 32 == 0) {
          const int harmonics = static_cast<int>(topHarmonicHz / f0);
          amp.assign(static_cast<std::size_t>(harmonics) + 1, 0.0);
          for (int h = 1; h <= harmonics; ++h) {
            const double f = h * f0;
            double a = 1.0 / (1.0 + f / 300.0);
            a *= bell(f, formants[0], 12.0, 4.0) * bell(f, formants[1], 10.0, 5.0) * bell(f, formants[2], 8.0, 5.0);
            if (o.bellHz > 0.0) a *= bell(f, o.bellHz, o.bellDb, o.bellQ);
            if (h == o.movingHarmonic) a *= std::pow(10.0, o.movingDb / 20.0);
            amp[static_cast<std::size_t>(h)] = a;
          }
        }
        phase += 2.0 * std::numbers::pi * f0 / rate;
        if (phase > 2.0 * std::numbers::pi) phase -= 2.0 * std::numbers::pi;
        // sin(h phase) by the Chebyshev recursion.
        const double s1 = std::sin(phase);
        const double c2 = 2.0 * std::cos(phase);
        double prev = 0.0, cur = s1, sum = 0.0;
        for (std::size_t h = 1; h < amp.size(); ++h) {
          sum += amp[h] * cur;
          const double next = c2 * cur - prev;
          prev = cur;
          cur = next;
        }
        const double env = std::min({1.0, t / 0.02, (length - t) / 0.03});
        voice[at + k] = sum * env * noteGain;
        sounding[at + k] = 1;
        if (k % static_cast<std::size_t>(0.01 * rate) == 0 && t > 0.03 && t < length - 0.03) {
          take.trueF0.push_back(static_cast<float>(f0));
        }
      }
      previousF0 = target;
      take.voicedSeconds += length;
      take.notes.push_back({at, n});
      at += n;
      if (o.esses && note % 2 == 1 && note + 1 < notes) {
        addBurst(at + static_cast<std::size_t>(0.02 * rate), 0.13, true);
        ++take.esses;
        at += static_cast<std::size_t>(0.17 * rate);
      }
    }
    const std::size_t phraseEnd = at;
    at += static_cast<std::size_t>((0.6 + 0.4 * rng.uniform()) * rate);  // pause
    if (phraseEnd < total && !take.notes.empty() && take.notes.back().start + take.notes.back().length <= phraseEnd) {
      take.phraseEnds.push_back(phraseEnd);
      take.pauses.push_back({phraseEnd, std::min(at, total) - phraseEnd});
    }
  }

  // Voice level over the time it sounds.
  double s = 0.0;
  std::size_t count = 0;
  for (std::size_t k = 0; k < total; ++k) {
    if (sounding[k]) {
      s += voice[k] * voice[k];
      ++count;
    }
  }
  const double g = count ? std::pow(10.0, o.voiceDb / 20.0) / std::sqrt(s / count) : 0.0;
  const double noiseGain = std::pow(10.0, o.noiseDb / 20.0) * std::sqrt(3.0);
  take.samples.resize(total);
  for (std::size_t k = 0; k < total; ++k) {
    take.samples[k] = static_cast<float>(voice[k] * g + extra[k] + noiseGain * rng.noise());
  }
  addPlantedSounds(o, take);
  return take;
}

}  // namespace zd::test
