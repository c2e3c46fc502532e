// What the fitted chain is for, one row a fault: a short spoken take gets one known fault, the
// chain is fitted to it with the tone loop (as the learn jobs do), the take is rendered through
// the real engine, and the fault is measured on the render by FFT against the dry take. Levels
// are compared after taking out the gain the chain gave the voice (its speech band over the
// phrases), so a row sees the chain's work on the fault and not the loudness goal.
//
// A fit takes a few seconds on a take this short (10 to 25 s under the sanitizers); each
// row is a test of its own so that the rows may run side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "chain/Settings.hpp"
#include "chain/SettingsLayout.hpp"
#include "fit/ToneLoop.hpp"
#include "fit/dynamics/PlosiveFit.hpp"
#include "fit/measure/ReferenceProfileBuilder.hpp"
#include "support/SpeechBands.hpp"
#include "support/TestSupport.hpp"
#include "tools/learn/EngineRender.hpp"

namespace zd {
namespace {

namespace idx = chain::idx;
using test::Band;
using test::Stretch;
constexpr double kRate = 48000.0;
constexpr double kPi = std::numbers::pi;
constexpr int kGenre = 4;  // Spoken Word: the fixture is speech

std::size_t seconds(double s) { return static_cast<std::size_t>(std::lround(s * kRate)); }

// The clean take: short spoken phrases (espeak-ng, sox) with pauses between them, over a
// faint pink background, and where the phrases are.
struct Voice {
  std::vector<float> samples;
  std::vector<Stretch> phrases;
};

constexpr double kLeadSeconds = 0.5;
constexpr double kPauseSeconds = 0.7;
constexpr double kBackground = 0.00002;  // pink noise amplitude, about -94 dBFS

// Phrases: runs of 10 ms blocks above -50 dBFS, joined over gaps under 0.3 s.
std::vector<Stretch> findPhrases(const std::vector<float>& x) {
  const std::size_t block = seconds(0.01);
  std::vector<Stretch> found;
  for (std::size_t b = 0; b + block <= x.size(); b += block) {
    double sum = 0.0;
    for (std::size_t i = b; i < b + block; ++i) sum += static_cast<double>(x[i]) * x[i];
    if (10.0 * std::log10(sum / static_cast<double>(block) + 1e-30) < -50.0) continue;
    if (!found.empty() && b - (found.back().from + found.back().count) < seconds(0.3)) {
      found.back().count = b + block - found.back().from;
    } else {
      found.push_back({b, block});
    }
  }
  return found;
}

const Voice& cleanVoice() {
  static const Voice voice = [] {
    Voice v;
    if (!test::haveTool("espeak-ng") || !test::haveTool("sox")) return v;
    const std::string dir = test::makeTempFolder("fit_purpose");
    const char* lines[] = {"Put the big paper bag by the back door.", "She sells sea shells on the sandy shore.",
                           "Take the boat past the tall stone tower."};
    std::string list;
    for (int i = 0; i < 3; ++i) {
      const std::string raw = dir + "/raw" + std::to_string(i) + ".wav";
      const std::string padded = dir + "/p" + std::to_string(i) + ".wav";
      char pad[64];
      std::snprintf(pad, sizeof pad, "%.3f %.3f", i == 0 ? kLeadSeconds : 0.0, kPauseSeconds);
      if (test::runCommand("espeak-ng -v en-us -s 165 -p " + std::to_string(40 + 8 * i) + " -w " +
                           test::quoted(raw) + " '" + lines[i] + "'") != 0 ||
          test::runCommand("sox -R " + test::quoted(raw) + " -r 48000 -b 32 -e floating-point " + test::quoted(padded) +
                           " vol 0.5 pad " + pad) != 0) {
        return v;
      }
      list += ' ';
      list += test::quoted(padded);
    }
    const std::string speech = dir + "/speech.wav", noise = dir + "/noise.wav", take = dir + "/take.wav";
    char vol[32];
    std::snprintf(vol, sizeof vol, "%.6f", kBackground);
    if (test::runCommand("sox -R" + list + " " + test::quoted(speech)) != 0 ||
        test::runCommand("sox -R " + test::quoted(speech) + " " + test::quoted(noise) + " synth pinknoise vol " + vol) !=
            0 ||
        test::runCommand("sox -R -m -v 1 " + test::quoted(speech) + " -v 1 " + test::quoted(noise) +
                         " -b 32 -e floating-point " + test::quoted(take)) != 0) {
      return v;
    }
    v.samples = test::readMono48k(take);
    v.phrases = findPhrases(v.samples);
    return v;
  }();
  return voice;
}

// Energy in [loHz, hiHz) over the stretches, from Hann-windowed frames of 4096 samples at half
// overlap (a shorter stretch is one frame), in dB.
double bandDb(const std::vector<float>& x, const std::vector<Stretch>& stretches, double loHz, double hiHz,
              std::size_t frame = 4096) {
  double sum = 1e-30;
  for (const Stretch& s : stretches) {
    for (std::size_t at = s.from; at == s.from || at + frame <= s.from + s.count; at += frame / 2) {
      sum += test::spectrumOf(x, at, std::min(frame, s.count), kRate).band(loHz, hiHz);
    }
  }
  return 10.0 * std::log10(sum);
}

// The pauses: from 0.15 s after a phrase (or the take's start) to 0.15 s before the next.
std::vector<Stretch> pauses(const Voice& v) {
  std::vector<Stretch> out;
  std::size_t from = seconds(0.05);
  for (const Stretch& p : v.phrases) {
    if (p.from > from + seconds(0.15)) out.push_back({from, p.from - seconds(0.15) - from});
    from = p.from + p.count + seconds(0.15);
  }
  if (v.samples.size() > from + seconds(0.15)) out.push_back({from, v.samples.size() - from});
  return out;
}

// The hiss of the noisy row, alone: the same seeded pink noise the row adds to the take.
constexpr double kHissDb = -45.0;
constexpr unsigned kHissSeed = 7;
// The noisy row's last phrase is spoken this much softer, as a voice that turns away or drops
// at the end of a thought: its syllables sit where a clean-up set by the louder phrases bites.
constexpr double kSoftPhraseDb = -10.0;

// The clean voice with its last phrase softer, as the noisy row speaks it.
std::vector<float> withSoftLastPhrase(const Voice& v) {
  std::vector<float> x = v.samples;
  const Stretch& last = v.phrases.back();
  const auto gain = static_cast<float>(std::pow(10.0, kSoftPhraseDb / 20.0));
  for (std::size_t i = last.from; i < std::min(x.size(), last.from + last.count + seconds(0.1)); ++i) x[i] *= gain;
  return x;
}

// The voice's soft parts: 20 ms blocks of the phrases whose speech band (300..3000 Hz) in the
// spoken voice without its noise lies 10 to 25 dB under the phrases' loud blocks (their 90th percentile), the
// soft syllables and word tails, and at least 10 dB over the hiss there, so that a chain that
// takes the hiss out entirely still reads their own level.
std::vector<Stretch> softBlocks(const Voice& v, const std::vector<float>& spoken, const std::vector<float>& hiss) {
  const std::size_t block = seconds(0.02);
  std::vector<Stretch> all;
  std::vector<double> levels;
  for (const Stretch& p : v.phrases) {
    for (std::size_t at = p.from; at + block <= p.from + p.count; at += block) {
      all.push_back({at, block});
      levels.push_back(bandDb(spoken, {all.back()}, 300.0, 3000.0, block));
    }
  }
  std::vector<double> sorted = levels;
  std::sort(sorted.begin(), sorted.end());
  const double loud = sorted.empty() ? 0.0 : sorted[static_cast<std::size_t>(0.9 * static_cast<double>(sorted.size() - 1))];
  std::vector<Stretch> soft;
  for (std::size_t k = 0; k < all.size(); ++k) {
    const double under = loud - levels[k];
    if (under >= 10.0 && under <= 25.0 && levels[k] >= bandDb(hiss, {all[k]}, 300.0, 3000.0, block) + 10.0) {
      soft.push_back(all[k]);
    }
  }
  return soft;
}

// The gain the chain gave the voice: its speech band over the phrases.
double voiceGainDb(const std::vector<float>& dry, const std::vector<float>& out, const Voice& v) {
  return bandDb(out, v.phrases, 300.0, 3000.0) - bandDb(dry, v.phrases, 300.0, 3000.0);
}

// RMS of the phrases, linear.
double phraseRms(const Voice& v) {
  double sum = 0.0;
  std::size_t n = 0;
  for (const Stretch& p : v.phrases) {
    for (std::size_t i = p.from; i < p.from + p.count; ++i) sum += static_cast<double>(v.samples[i]) * v.samples[i];
    n += p.count;
  }
  return std::sqrt(sum / static_cast<double>(std::max<std::size_t>(n, 1)));
}

// A peaking bell of gainDb at hz (cookbook, Q q) over the whole signal.
void bell(std::vector<float>& x, double hz, double q, double gainDb) {
  const double a = std::pow(10.0, gainDb / 40.0);
  const double w = 2 * kPi * hz / kRate;
  const double alpha = std::sin(w) / (2 * q);
  const double a0 = 1 + alpha / a;
  const double b0 = (1 + alpha * a) / a0, b1 = -2 * std::cos(w) / a0, b2 = (1 - alpha * a) / a0;
  const double a1 = b1, a2 = (1 - alpha / a) / a0;
  double s1 = 0.0, s2 = 0.0;
  for (float& v : x) {
    const double in = v;
    const double out = b0 * in + s1;
    s1 = b1 * in - a1 * out + s2;
    s2 = b2 * in - a2 * out;
    v = static_cast<float>(out);
  }
}

// Uniform random numbers in -1..1 from a fixed seed.
struct Noise {
  unsigned state;
  double next() {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / 8388608.0 - 1.0;
  }
};

// Pink noise (Paul Kellet's economy filter on white noise) at an RMS of rmsDb dBFS.
void addPink(std::vector<float>& x, double rmsDb, unsigned seed) {
  Noise n{seed};
  std::vector<double> pink(x.size());
  double b0 = 0.0, b1 = 0.0, b2 = 0.0, sum = 0.0;
  for (double& p : pink) {
    const double w = n.next();
    b0 = 0.99765 * b0 + w * 0.0990460;
    b1 = 0.96300 * b1 + w * 0.2965164;
    b2 = 0.57000 * b2 + w * 1.0526913;
    p = b0 + b1 + b2 + w * 0.1848;
    sum += p * p;
  }
  const double scale = std::pow(10.0, rmsDb / 20.0) / std::sqrt(sum / static_cast<double>(pink.size()));
  for (std::size_t i = 0; i < x.size(); ++i) x[i] += static_cast<float>(scale * pink[i]);
}

// A breath: pink noise from loHz to hiHz (random-phase sines 10 Hz apart, falling 3 dB an
// octave) under a Hann envelope, at `peak` amplitude.
void addBreath(std::vector<float>& x, Stretch s, double loHz, double hiHz, double peak, unsigned seed) {
  std::vector<double> burst(s.count, 0.0);
  Noise n{seed};
  for (double hz = loHz; hz < hiHz; hz += 10.0) {
    const double phase = kPi * n.next();
    const double amplitude = std::sqrt(loHz / hz);
    for (std::size_t i = 0; i < burst.size(); ++i) {
      burst[i] += amplitude * std::sin(2 * kPi * hz * static_cast<double>(i) / kRate + phase);
    }
  }
  double largest = 1e-30;
  for (double v : burst) largest = std::max(largest, std::abs(v));
  for (std::size_t i = 0; i < burst.size(); ++i) {
    const double hann = 0.5 - 0.5 * std::cos(2 * kPi * static_cast<double>(i) / static_cast<double>(burst.size()));
    x[s.from + i] += static_cast<float>(peak * hann * burst[i] / largest);
  }
}

// A plosive pop: a few low partials under a 1.5 ms rise and a 10 ms decay, 40 ms long.
constexpr std::size_t kBurst = 1920;
void addPop(std::vector<float>& x, std::size_t at, double amplitude) {
  for (std::size_t i = 0; i < kBurst && at + i < x.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double envelope = (1.0 - std::exp(-t / 0.0015)) * std::exp(-t / 0.010);
    const double w = 2.0 * kPi * t;
    const double v = std::sin(w * 55.0) + 0.7 * std::sin(w * 80.0 + 1.0) + 0.4 * std::sin(w * 105.0 + 2.0);
    x[at + i] += static_cast<float>(amplitude * envelope * v / 2.1);
  }
}

// Where the pops go: 15 ms before the voice comes back after a closure, as a "p" or "b" does:
// wherever 5 ms frames 25 dB under the phrases' level for at least 40 ms give way to sound,
// the phrase starts included.
std::vector<std::size_t> popStarts(const Voice& v) {
  const std::size_t frame = seconds(0.005);
  const double quiet = phraseRms(v) * std::pow(10.0, -25.0 / 20.0);
  std::vector<std::size_t> at;
  std::size_t quietFrames = 0;
  for (std::size_t i = 0; i + frame <= v.samples.size(); i += frame) {
    double sum = 0.0;
    for (std::size_t k = i; k < i + frame; ++k) sum += static_cast<double>(v.samples[k]) * v.samples[k];
    const bool sounding = std::sqrt(sum / static_cast<double>(frame)) >= quiet;
    if (sounding && quietFrames >= 8 && i >= seconds(0.015) && (at.empty() || i > at.back() + seconds(0.3))) {
      at.push_back(i - seconds(0.015));
    }
    quietFrames = sounding ? 0 : quietFrames + 1;
  }
  return at;
}

// The breaths: an intake of 0.35 s that ends 50 ms before each phrase after the first.
std::vector<Stretch> breathSpans(const Voice& v) {
  std::vector<Stretch> out;
  for (std::size_t i = 1; i < v.phrases.size(); ++i) out.push_back({v.phrases[i].from - seconds(0.4), seconds(0.35)});
  return out;
}

// The esses: 10 ms blocks of the phrases whose 4..10 kHz energy is over that of 300..3000 Hz.
std::vector<Stretch> essBlocks(const std::vector<float>& x, const Voice& v) {
  std::vector<Stretch> out;
  const std::size_t block = seconds(0.01);
  for (const Stretch& p : v.phrases) {
    for (std::size_t at = p.from; at + block <= p.from + p.count; at += block) {
      const test::Spectrum s = test::spectrumOf(x, at, block, kRate);
      if (s.band(4000.0, 10000.0) > s.band(300.0, 3000.0)) out.push_back({at, block});
    }
  }
  return out;
}

// The ess level against the voice: the esses' 4..10 kHz band over the phrases' speech band.
double essOverVoiceDb(const std::vector<float>& x, const Voice& v, const std::vector<Stretch>& esses) {
  double e = 1e-30, s = 1e-30;
  for (const Stretch& b : esses) e += test::spectrumOf(x, b.from, b.count, kRate).band(4000.0, 10000.0);
  for (const Stretch& p : v.phrases) s += test::spectrumOf(x, p.from, p.count, kRate).band(300.0, 3000.0);
  return 10.0 * std::log10(e / static_cast<double>(esses.size())) -
         10.0 * std::log10(s / static_cast<double>(v.phrases.size()));
}

// Third-octave levels 200 Hz .. 5 kHz over the phrases, each against the 500..2000 Hz mean.
std::vector<double> toneShape(const std::vector<float>& x, const Voice& v) {
  std::vector<double> out;
  const double mid = bandDb(x, v.phrases, 500.0, 2000.0);
  for (const Band& b : test::thirdOctaveBands()) {
    if (b.lowHz * std::pow(2.0, 1.0 / 6.0) >= 199.0 && b.highHz / std::pow(2.0, 1.0 / 6.0) <= 5100.0) {
      out.push_back(bandDb(x, v.phrases, b.lowHz, b.highHz) - mid);
    }
  }
  return out;
}

struct Fitted {
  chain::Settings block;
  std::vector<float> out;
};

// The clean voice as a reference profile: how this voice usually sounds.
fit::ReferenceProfile cleanProfile() {
  const std::vector<float>& x = cleanVoice().samples;
  const analysis::TakeAnalysis a = analysis::analyzeTake(x.data(), static_cast<std::int64_t>(x.size()), nullptr, kRate);
  fit::ReferenceProfile p;
  fit::buildReferenceProfile(p, a, x.data(), x.size(), kRate);
  return p;
}

Fitted fitAndRender(const std::vector<float>& take, bool toCleanTone) {
  Fitted f;
  const auto n = static_cast<std::int64_t>(take.size());
  const analysis::TakeAnalysis a = analysis::analyzeTake(take.data(), n, nullptr, kRate);
  const fit::ReferenceProfile reference = toCleanTone ? cleanProfile() : fit::ReferenceProfile{};
  fit::fitWithToneLoop(f.block, a, take.data(), take.size(), kGenre, toCleanTone ? &reference : nullptr, kRate, 100.0,
                       0, nullptr);
  f.out = learntool::renderThroughEngine(f.block, take, kRate);
  return f;
}

// One row: the fault put into the clean take, and its measure on the render (dB), which must
// be at most or at least `limit`.
enum class Bound { atMost, atLeast };
struct Row {
  const char* fault;
  std::function<void(std::vector<float>& take, const Voice& v)> add;
  std::function<double(const std::vector<float>& dry, const Fitted& f, const Voice& v)> measure;
  Bound bound;
  double limit;
  bool toCleanTone = false;  // fitted with the clean voice as the reference
  // A second half of the job, where the row has one: what the chain must leave alone, measured
  // as a dB change that must stay within `keptWithin` either way.
  std::function<double(const std::vector<float>& dry, const Fitted& f, const Voice& v)> kept = nullptr;
  double keptWithin = 0.0;
};

// Where the clipped row cuts the peaks: at half the clean voice's largest sample.
float clipLevel(const std::vector<float>& clean) {
  float largest = 0.0f;
  for (float s : clean) largest = std::max(largest, std::abs(s));
  return 0.5f * largest;
}

// Mains hum 30 dB under the voice, with its 2nd, 3rd and 5th harmonics at 36, 40 and 44 dB.
struct HumLine {
  int harmonic;
  double underVoiceDb;
};
constexpr HumLine kHumLines[] = {{1, 30.0}, {2, 36.0}, {3, 40.0}, {5, 44.0}};

// The least that any hum line (within 3 Hz) came down in the pauses, against the voice's gain.
// Line by line: in a sum the fundamental hides its harmonics.
Row humRow(const char* fault, double mains) {
  return {fault,
          [mains](std::vector<float>& x, const Voice& v) {
            for (const HumLine& h : kHumLines) {
              const double a = phraseRms(v) * std::pow(10.0, -h.underVoiceDb / 20.0) * std::numbers::sqrt2;
              for (std::size_t i = 0; i < x.size(); ++i) {
                x[i] += static_cast<float>(
                    a * std::sin(2 * kPi * h.harmonic * mains * static_cast<double>(i) / kRate + h.harmonic));
              }
            }
          },
          [mains](const std::vector<float>& dry, const Fitted& f, const Voice& v) {
            const double gain = voiceGainDb(dry, f.out, v);
            double least = 1e9;
            for (const HumLine& h : kHumLines) {
              const double hz = h.harmonic * mains;
              const auto line = [&](const std::vector<float>& x) {
                return bandDb(x, pauses(v), hz - 3.0, hz + 3.0, 16384);
              };
              const double down = line(dry) + gain - line(f.out);
              std::printf("  %.0f Hz line: %.1f dB down\n", hz, down);
              least = std::min(least, down);
            }
            return least;
          },
          Bound::atLeast, 30.0};
}

std::vector<Row> rows() {
  return {
      {"clean", [](std::vector<float>&, const Voice&) {},
       // The largest third-octave change of the voice's tone, told to the fit by the take itself
       // as the reference. From 200 Hz: under about 1.2 times the voice's pitch (here 160 Hz)
       // the fit keeps the genre's low end whatever the reference, whose lows belong to its
       // room and microphone; this take's 160 Hz third octave comes out 3.6 dB up there. The
       // 200 Hz one, at the edge of that low end, comes out 1.7 dB down: the measure sums whole
       // phrases, and the rider, holding the cut the voice needs through the pauses, no longer
       // lifts their first syllables, which carry more of the lows.
       [](const std::vector<float>& dry, const Fitted& f, const Voice& v) {
         const std::vector<double> a = toneShape(dry, v), b = toneShape(f.out, v);
         double worst = 0.0;
         for (std::size_t k = 0; k < a.size(); ++k) worst = std::max(worst, std::abs(b[k] - a[k]));
         return worst;
       },
       Bound::atMost, 1.75, true},
      {"bump at 300 Hz", [](std::vector<float>& x, const Voice&) { bell(x, 300.0, 1.0, 6.0); },
       // The 300 Hz third octave against 1..3 kHz, over what the clean voice has there.
       [](const std::vector<float>&, const Fitted& f, const Voice& v) {
         const auto box = [&](const std::vector<float>& x) {
           return bandDb(x, v.phrases, 267.0, 337.0) - bandDb(x, v.phrases, 1000.0, 3000.0);
         };
         return box(f.out) - box(cleanVoice().samples);
       },
       Bound::atMost, 2.0},
      humRow("50 Hz mains hum", 50.0),
      humRow("60 Hz mains hum", 60.0),
      {"pink hiss",
       [](std::vector<float>& x, const Voice& v) {
         x = withSoftLastPhrase(v);
         addPink(x, kHissDb, kHissSeed);
       },
       // How far the pauses came down, against the voice's gain.
       [](const std::vector<float>& dry, const Fitted& f, const Voice& v) {
         const std::vector<Stretch> p = pauses(v);
         return bandDb(dry, p, 20.0, 20000.0) + voiceGainDb(dry, f.out, v) - bandDb(f.out, p, 20.0, 20000.0);
       },
       Bound::atLeast, 6.0, false,
       // And the soft syllables and word tails keep their level: their speech band on the
       // render against the same chain with its clean-up (expander and noise reduction) off,
       // which sets the voice's own gain there, the compressors' lift of soft parts included.
       [](const std::vector<float>& dry, const Fitted& f, const Voice& v) {
         std::vector<float> hiss(v.samples.size(), 0.0f);
         addPink(hiss, kHissDb, kHissSeed);
         const std::vector<Stretch> soft = softBlocks(v, withSoftLastPhrase(v), hiss);
         EXPECT_GE(soft.size(), 20u) << "too few soft blocks to read the soft syllables by";
         chain::Settings without = f.block;
         without[idx::kCleanupRange] = 0.0f;
         without[idx::kNoiseDepth] = 0.0f;
         const std::vector<float> plain = learntool::renderThroughEngine(without, dry, kRate);
         const std::size_t block = seconds(0.02);
         return bandDb(f.out, soft, 300.0, 3000.0, block) - bandDb(plain, soft, 300.0, 3000.0, block);
       },
       1.0},
      {"plosive pops",
       [](std::vector<float>& x, const Voice& v) {
         for (std::size_t at : popStarts(v)) addPop(x, at, 0.5);
       },
       // How far each pop's lows (40..200 Hz, its own 40 ms) came down, against the voice's
       // gain; the least of them. The same chain without its guard lets them through 0.3..3.7
       // dB louder: the low cut alone does not pass this row.
       [](const std::vector<float>& dry, const Fitted& f, const Voice& v) {
         const double gain = voiceGainDb(dry, f.out, v);
         double least = 1e9;
         for (std::size_t at : popStarts(v)) {
           const std::vector<Stretch> pop{{at, kBurst}};
           const double down = bandDb(dry, pop, 40.0, 200.0) + gain - bandDb(f.out, pop, 40.0, 200.0);
           least = std::min(least, down);
         }
         return least;
       },
       Bound::atLeast, 6.0},
      {"loud breaths",
       [](std::vector<float>& x, const Voice& v) {
         unsigned seed = 11;
         for (const Stretch& b : breathSpans(v)) addBreath(x, b, 200.0, 10000.0, 0.3 * phraseRms(v), seed++);
       },
       // How far the breaths came down, against the voice's gain. The same chain without its
       // breath depth lifts them 7.6 dB.
       [](const std::vector<float>& dry, const Fitted& f, const Voice& v) {
         const std::vector<Stretch> b = breathSpans(v);
         return bandDb(dry, b, 20.0, 20000.0) + voiceGainDb(dry, f.out, v) - bandDb(f.out, b, 20.0, 20000.0);
       },
       Bound::atLeast, 3.0},
      {"harsh esses", [](std::vector<float>& x, const Voice&) { bell(x, 7000.0, 1.0, 10.0); },
       // The esses' level against the voice, off the clean voice's own (the fit is told it by
       // the clean voice as its reference: how this voice's esses usually sit).
       [](const std::vector<float>&, const Fitted& f, const Voice& v) {
         const std::vector<Stretch> esses = essBlocks(cleanVoice().samples, v);
         return std::abs(essOverVoiceDb(f.out, v, esses) - essOverVoiceDb(cleanVoice().samples, v, esses));
       },
       Bound::atMost, 2.0, true},
      {"clipped peaks",
       [](std::vector<float>& x, const Voice&) {
         const float level = clipLevel(x);
         for (float& s : x) s = std::clamp(s, -level, level);
       },
       // How far the clipping's error (the take less the clean voice, over the clipped runs and
       // 1 ms around them) came down: on the render against what the same chain makes of the
       // clean voice, after the voice's gain. Without the redraw it stays where it was (0.3 dB).
       [](const std::vector<float>& dry, const Fitted& f, const Voice& v) {
         const std::vector<float>& clean = v.samples;
         const std::vector<float> cleanOut = learntool::renderThroughEngine(f.block, clean, kRate);
         const float level = clipLevel(clean);
         const std::size_t around = seconds(0.001);
         double before = 1e-30, after = 1e-30;
         for (std::size_t i = 0; i < clean.size(); ++i) {
           if (std::abs(clean[i]) < level) continue;
           for (std::size_t k = i > around ? i - around : 0; k < std::min(clean.size(), i + around); ++k) {
             before += static_cast<double>(dry[k] - clean[k]) * (dry[k] - clean[k]);
             after += static_cast<double>(f.out[k] - cleanOut[k]) * (f.out[k] - cleanOut[k]);
           }
         }
         return 10.0 * std::log10(before) + voiceGainDb(dry, f.out, v) - 10.0 * std::log10(after);
       },
       Bound::atLeast, 6.0},
  };
}

class FitPurpose : public ::testing::TestWithParam<int> {};

TEST_P(FitPurpose, TheFittedChainTakesOutTheFault) {
  ZD_REQUIRE_TOOL("espeak-ng");
  ZD_REQUIRE_TOOL("sox");
  const Voice& v = cleanVoice();
  ASSERT_EQ(v.phrases.size(), 3u);
  const Row row = rows()[static_cast<std::size_t>(GetParam())];
  SCOPED_TRACE(row.fault);
  std::vector<float> take = v.samples;
  row.add(take, v);
  const Fitted f = fitAndRender(take, row.toCleanTone);
  ASSERT_EQ(f.out.size(), take.size());
  const double measured = row.measure(take, f, v);
  std::printf("%s: %.2f dB (%s %.2f); plosive guard range %.1f dB\n", row.fault, measured,
              row.bound == Bound::atMost ? "at most" : "at least", row.limit, f.block[idx::kPlosiveRange]);
  if (row.bound == Bound::atMost) {
    EXPECT_LE(measured, row.limit);
  } else {
    EXPECT_GE(measured, row.limit);
  }
  if (row.kept) {
    const double moved = row.kept(take, f, v);
    std::printf("%s: what it keeps moved %.2f dB (within %.2f)\n", row.fault, moved, row.keptWithin);
    EXPECT_LE(std::abs(moved), row.keptWithin);
  }
}

// The guard's depth on real speech follows the pops: none on the spoken take as it is (its
// word starts and ends are no pops), some for faint pops, more for strong ones.
TEST(FitPurposePlosives, TheGuardsDepthFollowsThePopsOfASpokenTake) {
  ZD_REQUIRE_TOOL("espeak-ng");
  ZD_REQUIRE_TOOL("sox");
  const Voice& v = cleanVoice();
  ASSERT_EQ(v.phrases.size(), 3u);
  float previous = -1.0f;
  for (const double amplitude : {0.0, 0.1, 0.5}) {
    SCOPED_TRACE(amplitude);
    std::vector<float> take = v.samples;
    for (std::size_t at : popStarts(v)) addPop(take, at, amplitude);
    const analysis::TakeAnalysis a =
        analysis::analyzeTake(take.data(), static_cast<std::int64_t>(take.size()), nullptr, kRate);
    chain::Settings s;
    fit::fitPlosiveGuard(a, take, take, s, kRate, 110.0f);
    std::printf("pops at %.2f: plosive guard range %.1f dB, %.0f bursts\n", amplitude, s[idx::kPlosiveRange],
                s[idx::kPlosiveBurstCount]);
    if (amplitude == 0.0) {
      EXPECT_LE(s[idx::kPlosiveRange], 3.0f);
    } else {
      EXPECT_GT(s[idx::kPlosiveRange], previous + 3.0f);
    }
    previous = s[idx::kPlosiveRange];
  }
}

std::string rowName(const ::testing::TestParamInfo<int>& info) {
  std::string out;
  bool upper = true;
  for (char c : std::string(rows()[static_cast<std::size_t>(info.param)].fault)) {
    if (!std::isalnum(static_cast<unsigned char>(c))) {
      upper = true;
      continue;
    }
    out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    upper = false;
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Faults, FitPurpose, ::testing::Range(0, static_cast<int>(rows().size())), rowName);

}  // namespace
}  // namespace zd
