// What each module of the rack is for, heard on a voice: a row per module, the module alone in
// the rack at its defaults, its purpose measured on the output by frame levels, FFT bands,
// loudness (libebur128), true peak or a pitch estimate of its own, each figure with its
// tolerance. Most rows share one spoken scene; a row whose module needs a fault to work on
// takes a copy of it with the fault put in (a noisy room, a resonance), and tune takes sung
// notes off the scale. Voiced frames, pauses and esses are found on the clean voice, not on
// anything the rack computes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "SpokenRackTesting.hpp"
#include "dsp/fft/RealFft.hpp"
#include "suite/balance/Balance.hpp"
#include "suite/balance/StyleCurve.hpp"
#include "support/ReferenceLoudness.hpp"
#include "tools/rack/RackSettings.hpp"

namespace {

using namespace racktest;

constexpr int kFrame = 960;                  // 20 ms
constexpr std::size_t kSettle = 3 * 48000;   // the first 3 s are the modules' own learning

double powerDb(const float* x, std::size_t n) {
  double p = 0.0;
  for (std::size_t i = 0; i < n; ++i) p += static_cast<double>(x[i]) * x[i];
  return 10.0 * std::log10(p / static_cast<double>(n) + 1e-30);
}

// The scene through the rack and what the rows read of it, output aligned with the input.
struct Heard {
  std::vector<float> in, voice, left, right;
  std::vector<double> voiceDb, inDb, outDb;  // per 20 ms frame; out is the mid
  double voicePeakDb = -300.0;
  std::size_t frames() const { return voiceDb.size(); }
  bool voiced(std::size_t f, double under = 25.0) const {
    return f * kFrame >= kSettle && voiceDb[f] > voicePeakDb - under;
  }
  // A pause the gate has had time to close on: 400 ms after the voice and 60 ms before it.
  bool pause(std::size_t f) const {
    if (f * kFrame < kSettle || f + 3 >= frames() || f < 20) return false;
    for (std::size_t g = f - 20; g <= f + 3; ++g) {
      if (voiceDb[g] > -120.0) return false;
    }
    return true;
  }
  std::vector<float> mid() const {
    std::vector<float> m(left.size());
    for (std::size_t i = 0; i < m.size(); ++i) m[i] = 0.5f * (left[i] + right[i]);
    return m;
  }
};

Heard hear(const SpokenScene& scene, const std::vector<std::string>& settings, double inputGainDb) {
  Heard h;
  const float g = static_cast<float>(std::pow(10.0, inputGainDb / 20.0));
  h.voice = scene.voice;
  h.in = scene.take;
  for (float& x : h.in) x *= g;
  for (float& x : h.voice) x *= g;
  zd::suite::ParamBlock b = allOff();
  b[idx::suiteOn] = 1.0f;
  std::string why;
  for (const std::string& s : settings) EXPECT_TRUE(zd::racktool::applySetting(s, b, why)) << why;
  DrivenRack d(b, kSpokenRate);
  const std::size_t delay = static_cast<std::size_t>(d.driver.totalDelay());
  std::vector<float> l = h.in, r = h.in;
  l.resize(h.in.size() + delay, 0.0f);
  r.resize(l.size(), 0.0f);
  {
    zd::DenormalGuard guard;
    for (std::size_t at = 0; at < l.size(); at += 256) {
      d.driver.process(l.data() + at, r.data() + at, static_cast<int64_t>(std::min<std::size_t>(256, l.size() - at)));
    }
  }
  h.left.assign(l.begin() + static_cast<std::ptrdiff_t>(delay), l.end());
  h.right.assign(r.begin() + static_cast<std::ptrdiff_t>(delay), r.end());
  const std::vector<float> m = h.mid();
  for (std::size_t at = 0; at + kFrame <= h.in.size(); at += kFrame) {
    h.voiceDb.push_back(powerDb(h.voice.data() + at, kFrame));
    h.inDb.push_back(powerDb(h.in.data() + at, kFrame));
    h.outDb.push_back(powerDb(m.data() + at, kFrame));
    h.voicePeakDb = std::max(h.voicePeakDb, h.voiceDb.back());
  }
  return h;
}

// Mean of out - in (dB) over the frames that pass, and the largest |out - in| among them.
struct Change {
  double mean = 0.0, worst = 0.0;
  int count = 0;
};
Change change(const Heard& h, const std::function<bool(std::size_t)>& pick) {
  Change c;
  for (std::size_t f = 0; f < h.frames(); ++f) {
    if (!pick(f)) continue;
    const double d = h.outDb[f] - h.inDb[f];
    c.mean += d;
    c.worst = std::max(c.worst, std::fabs(d));
    ++c.count;
  }
  if (c.count > 0) c.mean /= c.count;
  return c;
}

// The phrases: runs of frames where the voice sounds, split by pauses of 0.4 s or more.
std::vector<std::pair<std::size_t, std::size_t>> phrases(const Heard& h) {
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  std::size_t start = 0, quiet = 1000;
  for (std::size_t f = 0; f < h.frames(); ++f) {
    if (h.voiceDb[f] > h.voicePeakDb - 40.0) {
      if (quiet >= 20) start = f;
      quiet = 0;
      if (runs.empty() || runs.back().first != start) runs.push_back({start, f + 1});
      runs.back().second = f + 1;
    } else {
      ++quiet;
    }
  }
  return runs;
}

// Energy (dB) of 5..10 kHz in a 1024-point Hann frame; total: of the whole frame.
double essBandDb(zd::RealFft& fft, const float* x, double* power, double* total = nullptr) {
  static std::vector<float> window;
  if (window.empty()) {
    for (int i = 0; i < 1024; ++i) window.push_back(static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * i / 1024)));
  }
  fft.powerSpectrum(window.data(), x, power);
  double band = 0.0;
  for (int k = static_cast<int>(5000.0 * 1024 / kSpokenRate); k <= static_cast<int>(10000.0 * 1024 / kSpokenRate); ++k) {
    band += power[k];
  }
  if (total != nullptr) {
    double all = 0.0;
    for (int k = 0; k <= 512; ++k) all += power[k];
    *total = 10.0 * std::log10(all + 1e-30);
  }
  return 10.0 * std::log10(band + 1e-30);
}

// True peak at 4x oversampling, as libebur128 measures it.
double truePeakDb(const std::vector<float>& x) { return zd::test::ebur128TruePeakDb(x, 48000.0); }

// Side against mid over the voiced frames, dB.
double sideOverMidDb(const Heard& h) {
  double side = 0.0, mid = 0.0;
  for (std::size_t f = 0; f < h.frames(); ++f) {
    if (!h.voiced(f)) continue;
    for (std::size_t i = f * kFrame; i < (f + 1) * kFrame; ++i) {
      const double m = 0.5 * (h.left[i] + h.right[i]), s = 0.5 * (h.left[i] - h.right[i]);
      mid += m * m;
      side += s * s;
    }
  }
  return 10.0 * std::log10((side + 1e-30) / (mid + 1e-30));
}

// Long-term band levels (dB) of the voiced frames: the energy of each [lo, hi) Hz band, in
// 4096-point Hann frames (12 Hz bins, fine enough for half-octave bands from 80 Hz).
std::vector<double> bandLevels(const Heard& h, const std::vector<float>& x, const std::vector<std::pair<double, double>>& bands) {
  constexpr int kN = 4096;
  zd::RealFft fft(kN);
  std::vector<double> power(kN / 2 + 1), sum(bands.size(), 0.0);
  std::vector<float> window(kN);
  for (int i = 0; i < kN; ++i) window[static_cast<std::size_t>(i)] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * i / kN));
  for (std::size_t at = kSettle; at + kN <= x.size(); at += kN / 2) {
    if (powerDb(h.voice.data() + at, kN) < h.voicePeakDb - 25.0) continue;
    fft.powerSpectrum(window.data(), x.data() + at, power.data());
    for (std::size_t b = 0; b < bands.size(); ++b) {
      for (int k = 1; k <= kN / 2; ++k) {
        const double f = k * kSpokenRate / kN;
        if (f >= bands[b].first && f < bands[b].second) sum[b] += power[static_cast<std::size_t>(k)];
      }
    }
  }
  for (double& v : sum) v = 10.0 * std::log10(v + 1e-30);
  return sum;
}

// The pitch (Hz) of a steady harmonic note in x[from, from + n), searched within 70 cents of
// nearHz: the frequency whose first six harmonics carry the most energy in a Hann-windowed
// DTFT, on a 2-cent grid refined to a quarter cent.
double notePitchHz(const std::vector<float>& x, std::size_t from, std::size_t n, double nearHz) {
  auto energy = [&](double f0) {
    double sum = 0.0;
    for (int harmonic = 1; harmonic <= 6; ++harmonic) {
      const double w = 2.0 * M_PI * f0 * harmonic / kSpokenRate;
      double re = 0.0, im = 0.0;
      for (std::size_t i = 0; i < n; ++i) {
        const double v = x[from + i] * (0.5 - 0.5 * std::cos(2.0 * M_PI * (i + 0.5) / n));
        re += v * std::cos(w * i);
        im -= v * std::sin(w * i);
      }
      sum += re * re + im * im;
    }
    return sum;
  };
  auto best = [&](double lo, double hi, double step) {
    double at = lo, most = -1.0;
    for (double c = lo; c <= hi + 1e-9; c += step) {
      const double e = energy(nearHz * std::pow(2.0, c / 1200.0));
      if (e > most) most = e, at = c;
    }
    return at;
  };
  const double coarse = best(-70.0, 70.0, 2.0);
  return nearHz * std::pow(2.0, best(coarse - 2.0, coarse + 2.0, 0.25) / 1200.0);
}

double centsBetween(double hz, double referenceHz) { return 1200.0 * std::log2(hz / referenceHz); }

// A mic section at +6 dB lifts the band its place names by 4.5 to 6.5 dB and leaves the bands
// away from it within 0.5 dB.
void micSection(const Heard& h, std::pair<double, double> place, const std::vector<std::pair<double, double>>& away) {
  std::vector<std::pair<double, double>> bands = {place};
  bands.insert(bands.end(), away.begin(), away.end());
  const std::vector<double> in = bandLevels(h, h.in, bands), out = bandLevels(h, h.mid(), bands);
  std::printf("%.0f-%.0f Hz %+.2f dB;", place.first, place.second, out[0] - in[0]);
  EXPECT_GE(out[0] - in[0], 4.5);
  EXPECT_LE(out[0] - in[0], 6.5);
  for (std::size_t b = 1; b < bands.size(); ++b) {
    std::printf(" %.0f-%.0f Hz %+.2f dB;", bands[b].first, bands[b].second, out[b] - in[b]);
    EXPECT_LE(std::fabs(out[b] - in[b]), 0.5) << bands[b].first << " Hz";
  }
  std::printf("\n");
}

struct PurposeRow {
  const char* name;
  std::vector<std::string> settings;
  double inputGainDb;
  std::function<void(const Heard&)> check;
  const SpokenScene& (*scene)() = spokenScene;
};

const PurposeRow kRows[] = {
    {"Gate", {"gate_on=1"}, 0.0,
     [](const Heard& h) {
       // Pauses fall by the range (18 dB); voiced frames pass within 0.5 dB.
       const Change pauses = change(h, [&](std::size_t f) { return h.pause(f); });
       const Change voiced = change(h, [&](std::size_t f) { return h.voiced(f, 20.0); });
       std::printf("pauses %+.2f dB over %d frames, voiced %+.2f dB (worst %.2f)\n", pauses.mean, pauses.count,
                   voiced.mean, voiced.worst);
       EXPECT_NEAR(pauses.mean, -18.0, 1.5);
       EXPECT_LE(std::fabs(voiced.mean), 0.5);
     }},
    {"GateQuietVoiceInNoise", {"gate_on=1"}, 0.0,
     [](const Heard& h) {
       // With the voice only about 19 dB over the floor, the threshold follows the voice's
       // level (10 dB under it) rather than the floor's. Only blocks clearly over the floor
       // may teach that level: let the floor's own swells in and the threshold sinks into
       // the noise, which then holds the gate open in the pauses; ask for too much and the
       // quietest syllables are taken for noise.
       const Change pauses = change(h, [&](std::size_t f) { return h.pause(f); });
       const Change voiced = change(h, [&](std::size_t f) { return h.voiced(f, 20.0); });
       std::printf("pauses %+.2f dB over %d frames, voiced %+.2f dB (worst %.2f)\n", pauses.mean, pauses.count,
                   voiced.mean, voiced.worst);
       EXPECT_LE(pauses.mean, -15.0);
       EXPECT_LE(voiced.worst, 2.0);
     },
     noisySpokenScene},
    {"Tune", {"tune_on=1"}, 0.0,
     [](const Heard& h) {
       // Sung notes 25..40 cents off the chromatic scale come out on their notes: the defaults
       // correct fully (amount 100 %, within the 100-cent range) once the 40 ms glide is over.
       for (const SungNote& n : sungScene().notes) {
         const std::size_t from = n.from + 24000, count = 28800;  // 0.5 .. 1.1 s into the note
         const double inCents = centsBetween(notePitchHz(h.in, from, count, n.noteHz), n.noteHz);
         const double outCents = centsBetween(notePitchHz(h.mid(), from, count, n.noteHz), n.noteHz);
         std::printf("%.1f Hz note: %+.1f -> %+.1f cents; ", n.noteHz, inCents, outCents);
         EXPECT_NEAR(inCents, n.offCents, 1.0) << n.noteHz;  // the estimate itself
         EXPECT_LE(std::fabs(outCents), 5.0) << n.noteHz;
       }
       std::printf("\n");
     },
     []() -> const SpokenScene& { return sungScene(); }},
    {"Smoother", {"smooth_on=1"}, 0.0,
     [](const Heard& h) {
       // A resonance put in at 2.5 kHz is lowered against the voice around it, and the voice
       // away from it keeps its shape. (The smoother takes about 1 dB off the whole voice at
       // its defaults, the resonance or not: the row reads the resonance against that.)
       const double q = std::pow(2.0, 0.125);
       const std::vector<std::pair<double, double>> bands = {
           {2500.0 / q, 2500.0 * q}, {300.0, 1200.0}, {1200.0, 2000.0}, {3200.0, 5000.0}, {5000.0, 10000.0}};
       const std::vector<double> in = bandLevels(h, h.in, bands), out = bandLevels(h, h.mid(), bands);
       double rest = 0.0;
       for (std::size_t b = 1; b < bands.size(); ++b) rest += (out[b] - in[b]) / static_cast<double>(bands.size() - 1);
       std::printf("2.5 kHz %+.2f dB; 300-1200 %+.2f, 1200-2000 %+.2f, 3200-5000 %+.2f, 5-10k %+.2f dB\n",
                   out[0] - in[0], out[1] - in[1], out[2] - in[2], out[3] - in[3], out[4] - in[4]);
       EXPECT_LE(out[0] - in[0] - rest, -1.5);
       EXPECT_LE(std::fabs(rest), 2.0);
       for (std::size_t b = 1; b < bands.size(); ++b) {
         EXPECT_LE(std::fabs(out[b] - in[b] - rest), 1.0) << bands[b].first << " Hz";
       }
     },
     resonantSpokenScene},
    {"Hiss", {"hiss_on=1"}, 0.0,
     [](const Heard& h) {
       // The floor in the pauses is lowered; the voice keeps its level.
       const Change pauses = change(h, [&](std::size_t f) { return h.pause(f); });
       const Change voiced = change(h, [&](std::size_t f) { return h.voiced(f, 20.0); });
       std::printf("pauses %+.2f dB, voiced %+.2f dB\n", pauses.mean, voiced.mean);
       EXPECT_LE(pauses.mean, -3.0);
       EXPECT_LE(std::fabs(voiced.mean), 1.0);
     }},
    {"Compressor", {"comp_on=1"}, 0.0,
     [](const Heard& h) {
       // Loud and soft voiced frames move closer; the automatic make-up keeps the loudness.
       auto spread = [&](const std::vector<double>& db) {
         double s = 0.0, s2 = 0.0;
         int n = 0;
         for (std::size_t f = 0; f < h.frames(); ++f) {
           if (!h.voiced(f)) continue;
           s += db[f];
           s2 += db[f] * db[f];
           ++n;
         }
         return std::sqrt(s2 / n - (s / n) * (s / n));
       };
       const double before = spread(h.inDb), after = spread(h.outDb);
       const double lu = zd::test::ebur128Integrated(h.mid(), kSpokenRate) - zd::test::ebur128Integrated(h.in, kSpokenRate);
       std::printf("voiced-frame spread %.2f -> %.2f dB, loudness %+.2f LU\n", before, after, lu);
       EXPECT_LE(after, before - 0.5);
       EXPECT_NEAR(lu, 0.0, 1.5);
     }},
    {"Leveler", {"lev_on=1"}, 0.0,
     [](const Heard& h) {
       // Phrases 7 dB apart come out closer, and the gain follows the phrases, not the
       // syllables: on voiced speech it moves under 4 dB a second (0.08 dB a frame).
       double inLo = 1e9, inHi = -1e9, outLo = 1e9, outHi = -1e9;
       for (const auto& [a, b] : phrases(h)) {
         if (a * kFrame < kSettle) continue;
         const std::size_t from = a * kFrame, n = (b - a) * kFrame;
         const std::vector<float> m = h.mid();
         const double i = powerDb(h.in.data() + from, n), o = powerDb(m.data() + from, n);
         inLo = std::min(inLo, i), inHi = std::max(inHi, i), outLo = std::min(outLo, o), outHi = std::max(outHi, o);
       }
       double moves = 0.0;
       int count = 0;
       for (std::size_t f = 1; f < h.frames(); ++f) {
         if (!h.voiced(f) || !h.voiced(f - 1)) continue;
         moves += std::fabs((h.outDb[f] - h.inDb[f]) - (h.outDb[f - 1] - h.inDb[f - 1]));
         ++count;
       }
       std::printf("phrase spread %.2f -> %.2f dB, gain moves %.3f dB per frame\n", inHi - inLo, outHi - outLo,
                   moves / count);
       EXPECT_LE(outHi - outLo, inHi - inLo - 2.0);
       EXPECT_LE(moves / count, 0.08);
     }},
    {"Limiter", {"lim_on=1"}, 12.0,
     [](const Heard& h) {
       // Driven 12 dB into it, the output's true peak stays at the ceiling.
       const double ceiling = zd::suite::ParamBlock::defaults()[idx::limCeil];
       const double peak = truePeakDb(h.left);
       std::printf("true peak %.2f dBFS, ceiling %.1f, input peak %.2f\n", peak, ceiling, truePeakDb(h.in));
       EXPECT_LE(peak, ceiling + 0.1);
       EXPECT_GE(peak, ceiling - 1.5);  // it limits, it does not merely turn down
     }},
    {"DeEsser", {"de_on=1"}, 0.0,
     [](const Heard& h) {
       // 5..10 kHz falls on the esses and stays on the vowels.
       zd::RealFft fft(1024);
       std::vector<double> power(513);
       const std::vector<float> m = h.mid();
       double essChange = 0.0, vowelChange = 0.0;
       int esses = 0, vowels = 0;
       for (std::size_t at = kSettle; at + 1024 <= h.in.size(); at += 512) {
         const double v = powerDb(h.voice.data() + at, 1024);
         if (v < h.voicePeakDb - 35.0) continue;
         double total = 0.0;
         const double share = essBandDb(fft, h.voice.data() + at, power.data(), &total) - total;
         const double d = essBandDb(fft, m.data() + at, power.data()) - essBandDb(fft, h.in.data() + at, power.data());
         if (share > -6.0) {
           essChange += d;
           ++esses;
         } else if (share < -25.0 && v > h.voicePeakDb - 15.0) {
           vowelChange += d;
           ++vowels;
         }
       }
       std::printf("5-10 kHz: esses %+.2f dB over %d frames, vowels %+.2f dB over %d\n", essChange / esses, esses,
                   vowelChange / vowels, vowels);
       ASSERT_GT(esses, 10);
       ASSERT_GT(vowels, 10);
       EXPECT_LE(essChange / esses, -1.0);
       EXPECT_LE(essChange / esses - vowelChange / vowels, -1.0);
       EXPECT_LE(std::fabs(vowelChange / vowels), 0.5);
     }},
    {"Saturate", {"sat_on=1"}, 0.0,
     [](const Heard& h) {
       // Colour: on voiced frames a share of the output is no longer a scaled copy of the input
       // (new harmonics), while the loudness stays within 2 LU.
       double residue = 0.0, whole = 0.0;
       const std::vector<float> m = h.mid();
       for (std::size_t f = 0; f < h.frames(); ++f) {
         if (!h.voiced(f, 15.0)) continue;
         double xy = 0.0, xx = 0.0;
         for (std::size_t i = f * kFrame; i < (f + 1) * kFrame; ++i) {
           xy += static_cast<double>(m[i]) * h.in[i];
           xx += static_cast<double>(h.in[i]) * h.in[i];
         }
         const double g = xy / (xx + 1e-30);
         for (std::size_t i = f * kFrame; i < (f + 1) * kFrame; ++i) {
           const double e = m[i] - g * h.in[i];
           residue += e * e;
           whole += static_cast<double>(m[i]) * m[i];
         }
       }
       const double colourDb = 10.0 * std::log10(residue / whole);
       const double lu = zd::test::ebur128Integrated(m, kSpokenRate) - zd::test::ebur128Integrated(h.in, kSpokenRate);
       std::printf("colour %.1f dB under the voice, loudness %+.2f LU\n", -colourDb, lu);
       EXPECT_GE(colourDb, -35.0);
       EXPECT_NEAR(lu, 0.0, 2.0);
     }},
    {"Softener", {"soft_on=1"}, 0.0,
     [](const Heard& h) {
       // Above its focus (3.5 kHz) the voice is softened; below 1 kHz it is left alone.
       const std::vector<std::pair<double, double>> bands = {{100.0, 1000.0}, {3500.0, 12000.0}};
       const std::vector<double> in = bandLevels(h, h.in, bands), out = bandLevels(h, h.mid(), bands);
       std::printf("below 1 kHz %+.2f dB, above 3.5 kHz %+.2f dB\n", out[0] - in[0], out[1] - in[1]);
       EXPECT_LE(out[1] - in[1], -1.0);
       EXPECT_LE(std::fabs(out[0] - in[0]), 0.5);
     }},
    {"Balance", {"bal_on=1"}, 0.0,
     [](const Heard& h) {
       // The voice's half-octave balance moves toward the style curve, never by more than
       // bal_max in a band.
       std::vector<std::pair<double, double>> bands;
       for (int k = 0; k < 16; ++k) {
         const double c = 80.0 * std::pow(2.0, k / 2.0);
         bands.push_back({c * std::pow(2.0, -0.25), c * std::pow(2.0, 0.25)});
       }
       const std::vector<double> in = bandLevels(h, h.in, bands), out = bandLevels(h, h.mid(), bands);
       auto distance = [&](const std::vector<double>& db) {
         double mean = 0.0;
         for (double v : db) mean += v / 16.0;
         double d = 0.0;
         for (int k = 0; k < 16; ++k) {
           const double e = db[static_cast<std::size_t>(k)] - mean - zd::suite::kNaturalVoiceCurve[k];
           d += e * e / 16.0;
         }
         return std::sqrt(d);
       };
       double widest = 0.0;
       for (std::size_t k = 0; k < 16; ++k) widest = std::max(widest, std::fabs(out[k] - in[k]));
       std::printf("off the style curve %.2f -> %.2f dB, widest band change %.2f dB\n", distance(in), distance(out),
                   widest);
       EXPECT_LE(distance(out), distance(in) - 0.5);
       EXPECT_LE(widest, zd::suite::ParamBlock::defaults()[zd::suite::balIdx::max] + 0.25);
     }},
    {"Mic", {"mic_on=1"}, 0.0,
     [](const Heard& h) {
       // At its defaults (no gain, cut at 20 Hz, every section at 0 dB) the input EQ is
       // transparent: the corrective work is the user's.
       const std::vector<std::pair<double, double>> bands = {{50.0, 200.0}, {200.0, 2000.0}, {2000.0, 16000.0}};
       const std::vector<double> in = bandLevels(h, h.in, bands), out = bandLevels(h, h.mid(), bands);
       for (std::size_t b = 0; b < bands.size(); ++b) EXPECT_NEAR(out[b], in[b], 0.1) << bands[b].first << " Hz";
       std::printf("%+.3f, %+.3f and %+.3f dB in three bands\n", out[0] - in[0], out[1] - in[1], out[2] - in[2]);
     }},
    {"MicProximity", {"mic_on=1", "mic_prox=6"}, 0.0,
     [](const Heard& h) { micSection(h, {70.0, 110.0}, {{1000.0, 4000.0}}); }},
    {"MicLowMid", {"mic_on=1", "mic_mud=6"}, 0.0,
     [](const Heard& h) { micSection(h, {290.0, 350.0}, {{40.0, 70.0}, {2500.0, 8000.0}}); }},
    {"MicPresence", {"mic_on=1", "mic_pres=6"}, 0.0,
     [](const Heard& h) { micSection(h, {3800.0, 4600.0}, {{150.0, 700.0}}); }},
    {"MicAir", {"mic_on=1", "mic_air=6"}, 0.0,
     [](const Heard& h) { micSection(h, {14000.0, 18000.0}, {{150.0, 2000.0}}); }},
    {"Multiband", {"mb_on=1"}, 0.0,
     [](const Heard& h) {
       // Loud and soft voiced frames move closer.
       auto spread = [&](const std::vector<double>& db) {
         double s1 = 0.0, s2 = 0.0;
         int n = 0;
         for (std::size_t f = 0; f < h.frames(); ++f) {
           if (!h.voiced(f)) continue;
           s1 += db[f];
           s2 += db[f] * db[f];
           ++n;
         }
         return std::sqrt(s2 / n - (s1 / n) * (s1 / n));
       };
       const double before = spread(h.inDb), after = spread(h.outDb);
       const double lu = zd::test::ebur128Integrated(h.mid(), kSpokenRate) - zd::test::ebur128Integrated(h.in, kSpokenRate);
       std::printf("voiced-frame spread %.2f -> %.2f dB, loudness %+.2f LU\n", before, after, lu);
       EXPECT_LE(after, before - 0.3);
     }},
    {"LowEnd", {"bot_on=1"}, 0.0,
     [](const Heard& h) {
       // The low cut follows the voice (at 0.6 f0, 40 Hz or more): rumble under 45 Hz goes;
       // the voice's own low band (100..250 Hz) is kept or lifted, never thinned.
       const std::vector<std::pair<double, double>> bands = {{20.0, 45.0}, {100.0, 250.0}};
       const std::vector<double> in = bandLevels(h, h.in, bands), out = bandLevels(h, h.mid(), bands);
       std::printf("20-45 Hz %+.2f dB, 100-250 Hz %+.2f dB\n", out[0] - in[0], out[1] - in[1]);
       EXPECT_LE(out[0] - in[0], -6.0);
       EXPECT_GE(out[1] - in[1], -0.5);
     }},
    {"FxLane", {"vfx_on=1"}, 0.0,
     [](const Heard& h) {
       // With no step set in any lane, the effects wait: the voice passes bit for bit.
       for (std::size_t i = 0; i < h.in.size(); ++i) ASSERT_EQ(h.left[i], h.in[i]) << i;
       std::printf("bit for bit\n");
     }},
    {"MixContext", {"ctx_on=1"}, 0.0,
     [](const Heard& h) {
       // With no mix to hear, there is nothing to fit the voice into: it passes bit for bit.
       for (std::size_t i = 0; i < h.in.size(); ++i) ASSERT_EQ(h.left[i], h.in[i]) << i;
       std::printf("bit for bit\n");
     }},
    {"Doubler", {"dbl_on=1"}, 0.0,
     [](const Heard& h) {
       const double width = sideOverMidDb(h);
       std::printf("side %.1f dB under the mid\n", -width);
       EXPECT_GE(width, -20.0);  // a mono voice comes out with voices to the sides
     }},
    {"Chorus", {"cho_on=1"}, 0.0,
     [](const Heard& h) {
       const double width = sideOverMidDb(h);
       std::printf("side %.1f dB under the mid\n", -width);
       EXPECT_GE(width, -20.0);
     }},
    {"Widener", {"wid_on=1"}, 0.0,
     [](const Heard& h) {
       const double width = sideOverMidDb(h);
       std::printf("side %.1f dB under the mid\n", -width);
       EXPECT_GE(width, -20.0);
     }},
    {"Room", {"room_on=1"}, 0.0,
     [](const Heard& h) {
       // The 300 ms after each phrase carry a tail well over the floor.
       double tail = 0.0;
       int n = 0;
       for (const auto& [a, b] : phrases(h)) {
         for (std::size_t f = b; f < b + 15 && f < h.frames(); ++f) {
           tail += h.outDb[f] - h.inDb[f];
           ++n;
         }
       }
       std::printf("tail %+.1f dB over the floor\n", tail / n);
       EXPECT_GE(tail / n, 10.0);
     }},
};

class RackPurpose : public testing::TestWithParam<int> {};

TEST_P(RackPurpose, TheModuleDoesWhatItIsFor) {
  ZD_REQUIRE_TOOL("espeak-ng");
  ZD_REQUIRE_TOOL("sox");
  const PurposeRow& row = kRows[GetParam()];
  ASSERT_FALSE(row.scene().take.empty());
  SCOPED_TRACE(row.name);
  std::printf("%s: ", row.name);
  row.check(hear(row.scene(), row.settings, row.inputGainDb));
}

INSTANTIATE_TEST_SUITE_P(Modules, RackPurpose, testing::Range(0, static_cast<int>(std::size(kRows))),
                         [](const testing::TestParamInfo<int>& info) { return std::string(kRows[info.param].name); });

}  // namespace
