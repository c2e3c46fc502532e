// What each stage of the preparation is for, one row a stage: a spoken take gets the
// fault the stage exists to fix, is prepared, and the fault is measured on the output by
// FFT or level against the dry take. Levels are compared after taking out the overall
// gain the preparation gave the voice, so a row sees its stage's work and not the
// loudness target.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "VoraPrepareFixtures.hpp"
#include "dsp/fft/RealFft.hpp"
#include "support/TestSupport.hpp"
#include "zuzo/prepare/PrepareTake.hpp"
#include "zuzo/prepare/Session.hpp"
#include "zuzo/prepare/TakeAnalysisStep.hpp"

namespace zd::prep {
namespace {

constexpr double kRate = 48000.0;
constexpr double kPi = std::numbers::pi;

struct Range {
  std::size_t from = 0;
  std::size_t to = 0;  // one past the last sample
};

// The dry spoken take (nearly silent background) and where its sentences are. A row whose
// measure needs the take without its fault prepared too leaves that take in `reference`.
struct SpokenFixture {
  std::vector<float> voice;
  std::vector<Range> sentences;
  std::vector<float> reference;
};

std::size_t seconds(double s) { return static_cast<std::size_t>(std::lround(s * kRate)); }

// Sentences: runs of 10 ms blocks above -50 dBFS, joined over gaps under 0.3 s.
std::vector<Range> findSentences(const std::vector<float>& x) {
  const std::size_t block = seconds(0.01);
  std::vector<Range> found;
  for (std::size_t b = 0; b + block <= x.size(); b += block) {
    double sum = 0.0;
    for (std::size_t i = b; i < b + block; ++i) sum += static_cast<double>(x[i]) * x[i];
    if (10.0 * std::log10(sum / static_cast<double>(block) + 1e-30) < -50.0) continue;
    if (!found.empty() && b - found.back().to < seconds(0.3)) {
      found.back().to = b + block;
    } else {
      found.push_back({b, b + block});
    }
  }
  return found;
}

const SpokenFixture* spokenFixture() {
  static std::unique_ptr<SpokenFixture> fixture = [] {
    std::unique_ptr<SpokenFixture> f;
    const std::string path = test::makeSpokenTake(test::makeTempFolder("purpose"), 5, 1.2, 0.00002);
    AudioBuffer take;
    if (path.empty() || !test::readTake(path, take)) return f;
    f = std::make_unique<SpokenFixture>();
    f->voice = std::move(take.left);
    f->sentences = findSentences(f->voice);
    return f;
  }();
  return fixture.get();
}

// Power in [loHz, hiHz) over the samples [from, to), from Hann-windowed FFT frames of
// `size` samples at half overlap (one frame at `from` when the range is shorter), in dB.
double bandDb(const std::vector<float>& x, Range r, double loHz, double hiHz, int size = 4096) {
  RealFft fft(size);
  std::vector<float> window(static_cast<std::size_t>(size));
  for (int k = 0; k < size; ++k) window[static_cast<std::size_t>(k)] = static_cast<float>(0.5 - 0.5 * std::cos(2 * kPi * k / size));
  std::vector<double> power(static_cast<std::size_t>(size / 2 + 1));
  std::vector<float> frame(static_cast<std::size_t>(size));
  double sum = 0.0;
  int frames = 0;
  for (std::size_t s = r.from; frames == 0 || s + static_cast<std::size_t>(size) <= r.to; s += static_cast<std::size_t>(size / 2)) {
    for (int k = 0; k < size; ++k) {
      const std::size_t i = s + static_cast<std::size_t>(k);
      frame[static_cast<std::size_t>(k)] = i < x.size() ? x[i] : 0.0f;
    }
    fft.powerSpectrum(window.data(), frame.data(), power.data());
    for (std::size_t k = 0; k < power.size(); ++k) {
      const double hz = static_cast<double>(k) * kRate / size;
      if (hz >= loHz && hz < hiHz) sum += power[k];
    }
    ++frames;
  }
  return 10.0 * std::log10(sum / frames + 1e-30);
}

// RMS level of the samples [from, to) in dB.
double levelDb(const std::vector<float>& x, Range r) {
  double sum = 0.0;
  for (std::size_t i = r.from; i < r.to && i < x.size(); ++i) sum += static_cast<double>(x[i]) * x[i];
  return 10.0 * std::log10(sum / static_cast<double>(std::max<std::size_t>(r.to - r.from, 1)) + 1e-30);
}

// Level in [loHz, hiHz) over all sentences.
double speechBandDb(const std::vector<float>& x, const std::vector<Range>& sentences, double loHz, double hiHz) {
  double sum = 0.0;
  for (const Range& r : sentences) sum += std::pow(10.0, bandDb(x, r, loHz, hiHz) / 10.0);
  return 10.0 * std::log10(sum / static_cast<double>(sentences.size()));
}

// The gain the preparation gave the voice: the speech band over all sentences.
double voiceGainDb(const std::vector<float>& dry, const std::vector<float>& out, const std::vector<Range>& s) {
  return speechBandDb(out, s, 300.0, 3000.0) - speechBandDb(dry, s, 300.0, 3000.0);
}

void addSine(std::vector<float>& x, double hz, double amplitude, Range r = {0, 0}) {
  const std::size_t to = r.to == 0 ? x.size() : r.to;
  for (std::size_t i = r.from; i < to; ++i) x[i] += static_cast<float>(amplitude * std::sin(2 * kPi * hz * static_cast<double>(i) / kRate));
}

// A band of noise (a sum of random-phase sines from loHz to hiHz) of `amplitude` peak
// before its envelope, Hann-shaped unless another envelope (of the sample index and the
// burst's length) is given.
using Envelope = std::function<double(std::size_t i, std::size_t n)>;
double hannEnvelope(std::size_t i, std::size_t n) { return 0.5 - 0.5 * std::cos(2 * kPi * static_cast<double>(i) / static_cast<double>(n)); }

void addNoiseBurst(std::vector<float>& x, Range r, double loHz, double hiHz, double amplitude, unsigned seed,
                   const Envelope& envelope = hannEnvelope) {
  std::vector<double> burst(r.to - r.from, 0.0);
  unsigned state = seed;
  for (double hz = loHz; hz < hiHz; hz += 10.0) {
    state = state * 1664525u + 1013904223u;
    const double phase = 2 * kPi * (state >> 8) / 16777216.0;
    for (std::size_t i = 0; i < burst.size(); ++i) burst[i] += std::sin(2 * kPi * hz * static_cast<double>(i) / kRate + phase);
  }
  double peak = 1e-30;
  for (double v : burst) peak = std::max(peak, std::abs(v));
  for (std::size_t i = 0; i < burst.size(); ++i) {
    x[r.from + i] += static_cast<float>(amplitude * envelope(i, burst.size()) * burst[i] / peak);
  }
}

// One biquad section (transposed direct form II, from a zero state) over the whole signal.
void runSection(std::vector<float>& x, double b0, double b1, double b2, double a1, double a2) {
  double s1 = 0.0, s2 = 0.0;
  for (float& v : x) {
    const double in = v;
    const double out = b0 * in + s1;
    s1 = b1 * in - a1 * out + s2;
    s2 = b2 * in - a2 * out;
    v = static_cast<float>(out);
  }
}

// A peaking bell of gainDb at hz on the whole signal.
void boostBell(std::vector<float>& x, double hz, double q, double gainDb) {
  const double a = std::pow(10.0, gainDb / 40.0);
  const double w = 2 * kPi * hz / kRate;
  const double alpha = std::sin(w) / (2 * q);
  const double a0 = 1 + alpha / a;
  const double b0 = (1 + alpha * a) / a0, b1 = -2 * std::cos(w) / a0, b2 = (1 - alpha * a) / a0;
  const double a1 = -2 * std::cos(w) / a0, a2 = (1 - alpha / a) / a0;
  runSection(x, b0, b1, b2, a1, a2);
}

struct Prepared {
  std::vector<float> dry;
  std::vector<float> out;
  std::unique_ptr<Session> session;
};

bool prepare(std::vector<float> take, const Settings& settings, Prepared& p) {
  p.dry = take;
  p.session = std::make_unique<Session>();
  AudioBuffer audio;
  audio.sampleRate = kRate;
  audio.channels = 1;
  audio.left = std::move(take);
  std::string message;
  if (!analyzeTake(*p.session, audio, message, Progress{})) return false;
  Result result;
  if (!prepareTake(*p.session, settings, result, Progress{})) return false;
  p.out = std::move(result.audio.left);
  return p.out.size() == p.dry.size();
}

// One row: the fault put into the dry take, the settings, and the measure of the fault on
// the output, which must reach `atLeast` (in dB; the row says in which sense).
struct PurposeRow {
  const char* stage;
  Settings settings;
  std::function<void(std::vector<float>& take, SpokenFixture& f)> fault;
  std::function<double(const Prepared& p, const SpokenFixture& f)> measure;
  double atLeast;
};

Settings with(float cleanup, float level, float deess, float demud, float debreath) {
  Settings s;
  s.cleanup = cleanup;
  s.level = level;
  s.deess = deess;
  s.demud = demud;
  s.debreath = debreath;
  return s;
}

// The pause after sentence i: from its end plus 0.15 s to the next sentence less 0.15 s.
Range pauseAfter(const SpokenFixture& f, std::size_t i) {
  return {f.sentences[i].to + seconds(0.15), f.sentences[i + 1].from - seconds(0.15)};
}

// White noise of RMS 10^(db/20) over the whole take.
void addNoise(std::vector<float>& x, double db, unsigned seed) {
  const double amplitude = std::pow(10.0, db / 20.0) * std::sqrt(3.0);
  unsigned state = seed;
  for (float& v : x) {
    state = state * 1664525u + 1013904223u;
    v += static_cast<float>(amplitude * ((state >> 8) / 8388608.0 - 1.0));
  }
}

// Hum line power at hz (within 3 Hz), summed over every pause, in dB.
double humLinesDb(const std::vector<float>& x, const SpokenFixture& f, const double* hz, int lines) {
  double sum = 0.0;
  for (std::size_t i = 0; i + 1 < f.sentences.size(); ++i) {
    for (int l = 0; l < lines; ++l) sum += std::pow(10.0, bandDb(x, pauseAfter(f, i), hz[l] - 3.0, hz[l] + 3.0, 16384) / 10.0);
  }
  return 10.0 * std::log10(sum + 1e-30);
}

// Mains hum of 50 Hz and its next four harmonics over a faint background, the kind the
// notches are for.
constexpr double kHumBase = 50.0;
constexpr double kHumAmplitude = 0.002;
constexpr double kHumLines[] = {2 * kHumBase, 3 * kHumBase, 4 * kHumBase, 5 * kHumBase};

// The breath of the breath row: 0.6 s from where the second sentence ends, so that the
// voice region (which takes in the sounding frames just after the voice) ends inside it.
Range breathSpan(const SpokenFixture& f) { return {f.sentences[1].to, f.sentences[1].to + seconds(0.6)}; }

// A pop: a 110 Hz half-cosine thump 25 ms long, 40 ms into the third sentence, on its voice.
Range popSpan(const SpokenFixture& f) { return {f.sentences[2].from + seconds(0.04), f.sentences[2].from + seconds(0.065)}; }

// The last voice-region frame of the track before sample `before`, as a sample (one past its end).
std::size_t voiceRegionEndBefore(const Session& s, std::size_t before) {
  const VoiceTrack& t = s.voiceTrack;
  std::size_t end = 0;
  for (std::int64_t k = 0; k < t.frameCount; ++k) {
    const std::size_t start = static_cast<std::size_t>(k * t.hop);
    if (start >= before) break;
    if (t.voiceRegion[static_cast<std::size_t>(k)] != 0) end = start + static_cast<std::size_t>(t.hop);
  }
  return end;
}

// The hum row's pauses: long enough for only five transform frames of a third of a
// second, so the notches must work from what a short take gives.
constexpr double kHumGapSeconds = 0.48;

// Shortens every pause to `gap` seconds, so the hum is learned from little.
void closeUpPauses(std::vector<float>& x, SpokenFixture& f, double gap) {
  const std::size_t lead = f.sentences[0].from - std::min(f.sentences[0].from, seconds(gap));
  std::vector<float> out(x.begin() + static_cast<std::ptrdiff_t>(lead), x.begin() + static_cast<std::ptrdiff_t>(f.sentences[0].from));
  std::vector<Range> moved;
  for (std::size_t i = 0; i < f.sentences.size(); ++i) {
    const Range r = f.sentences[i];
    const std::size_t end = i + 1 < f.sentences.size() ? f.sentences[i + 1].from : x.size();
    const std::size_t to = std::min(r.to + seconds(gap), end);
    moved.push_back({out.size(), out.size() + (r.to - r.from)});
    out.insert(out.end(), x.begin() + static_cast<std::ptrdiff_t>(r.from), x.begin() + static_cast<std::ptrdiff_t>(to));
  }
  x = std::move(out);
  f.sentences = std::move(moved);
}

// Room noise: a white floor at -62 dB RMS and a rumble of 30..80 Hz at -52 dB RMS.
void addRoomNoise(std::vector<float>& x) {
  addNoise(x, -62.0, 41);
  std::vector<float> rumble(x.size(), 0.0f);
  unsigned state = 43;
  for (double hz = 30.0; hz < 80.0; hz += 5.0) {
    state = state * 1664525u + 1013904223u;
    const double phase = 2 * kPi * (state >> 8) / 16777216.0;
    for (std::size_t i = 0; i < x.size(); ++i) rumble[i] += static_cast<float>(std::sin(2 * kPi * hz * static_cast<double>(i) / kRate + phase));
  }
  const double gain = std::pow(10.0, -52.0 / 20.0) / std::sqrt(10 * 0.5);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] += static_cast<float>(gain * rumble[i]);
}

// A click: a raised-cosine impulse of 0.3 ms with its peak at `db` dBFS.
void addClick(std::vector<float>& x, std::size_t at, double db, double sign) {
  const auto length = seconds(0.0003);
  for (std::size_t k = 0; k < length; ++k) {
    const double hann = 0.5 - 0.5 * std::cos(2 * kPi * (static_cast<double>(k) + 0.5) / static_cast<double>(length));
    x[at + k] += static_cast<float>(sign * std::pow(10.0, db / 20.0) * hann);
  }
}

// Where the click rows put their clicks: in the middle of the first and third pauses and
// 40 % and 70 % into the second and fourth sentences, on the voice.
std::vector<std::size_t> clickPlaces(const SpokenFixture& f) {
  std::vector<std::size_t> at;
  for (std::size_t i : {0u, 2u}) at.push_back((pauseAfter(f, i).from + pauseAfter(f, i).to) / 2);
  at.push_back(f.sentences[1].from + (f.sentences[1].to - f.sentences[1].from) * 4 / 10);
  at.push_back(f.sentences[3].from + (f.sentences[3].to - f.sentences[3].from) * 7 / 10);
  return at;
}

// Fourth-order Butterworth high-pass at 4 kHz (two cookbook sections, Q 0.5412 and 1.3066).
std::vector<float> highPassed4k(const std::vector<float>& x) {
  std::vector<float> y = x;
  for (const double q : {0.54119610014619701, 1.3065629648763764}) {
    const double w = 2 * kPi * 4000.0 / kRate;
    const double alpha = std::sin(w) / (2 * q);
    const double a0 = 1 + alpha;
    const double b0 = (1 + std::cos(w)) / 2 / a0, b1 = -(1 + std::cos(w)) / a0, b2 = b0;
    const double a1 = -2 * std::cos(w) / a0, a2 = (1 - alpha) / a0;
    runSection(y, b0, b1, b2, a1, a2);
  }
  return y;
}

double peakDb(const std::vector<float>& x, Range r) {
  double peak = 1e-15;
  for (std::size_t i = r.from; i < r.to && i < x.size(); ++i) peak = std::max(peak, std::abs(static_cast<double>(x[i])));
  return 20.0 * std::log10(peak);
}

double lufs(const std::vector<float>& x) {
  AudioBuffer audio;
  audio.sampleRate = kRate;
  audio.channels = 1;
  audio.left = x;
  double loudness = 0.0, truePeak = 0.0;
  test::referenceLoudness(audio, loudness, truePeak);
  return loudness;
}

// How well a take's clicks were taken out, against the same take prepared without them
// (f.reference) with the same defaults: the largest excess, over all clicks, of the 4 kHz
// high-passed output's peak in the 20 ms around a click over the same figure without
// clicks, negated. A click still standing 20 dB over its own high-passed 200 ms, a voice
// around a click (the 200 ms but the 6 ms of the click) off by more than 1 dB, or a
// loudness off by more than 1 LU fails the row outright.
double clickExcess(const Prepared& p, const SpokenFixture& f) {
  Prepared clean;
  if (!prepare(f.reference, Settings{}, clean)) return -99.0;
  const std::vector<float> withClicks = highPassed4k(p.out);
  const std::vector<float> without = highPassed4k(clean.out);
  double worst = -99.0;
  for (const std::size_t at : clickPlaces(f)) {
    const Range near{at - seconds(0.01), at + seconds(0.01)};
    const Range around{at - seconds(0.1), at + seconds(0.1)};
    if (peakDb(withClicks, near) - levelDb(withClicks, around) > 20.0) return -99.0;
    const auto voiceAround = [&](const std::vector<float>& x) {
      const double before = std::pow(10.0, levelDb(x, {around.from, at - seconds(0.003)}) / 10.0);
      const double after = std::pow(10.0, levelDb(x, {at + seconds(0.003), around.to}) / 10.0);
      return 10.0 * std::log10(0.5 * (before + after));
    };
    if (std::abs(voiceAround(p.out) - voiceAround(clean.out)) > 1.0) return -99.0;
    worst = std::max(worst, peakDb(withClicks, near) - peakDb(without, near));
  }
  if (std::abs(lufs(p.out) - lufs(clean.out)) > 1.0) return -99.0;
  return -worst;
}

// The click rows: room noise, then the four clicks at `db` (alternating in sign).
PurposeRow clickRow(const char* stage, double db) {
  return {stage, Settings{},
          [db](std::vector<float>& x, SpokenFixture& f) {
            addRoomNoise(x);
            f.reference = x;
            double sign = 1.0;
            for (const std::size_t at : clickPlaces(f)) {
              addClick(x, at, db, sign);
              sign = -sign;
            }
          },
          clickExcess, -6.0};
}

// A cough: a 150 ms burst of 300..3000 Hz rising in 5 ms and decaying with a 50 ms time
// constant, peaking at -8 dBFS, in the middle of the second pause.
Range coughSpan(const SpokenFixture& f) {
  const Range pause = pauseAfter(f, 1);
  const std::size_t mid = (pause.from + pause.to) / 2;
  return {mid - seconds(0.075), mid + seconds(0.075)};
}

std::vector<PurposeRow> purposeRows() {
  return {
      {"noise reduction", with(1.0f, 0.0f, 0.0f, 0.0f, 0.0f),
       [](std::vector<float>& x, SpokenFixture&) { addNoise(x, -50.0, 3); },
       // The 12..20 kHz band holds no speech (the voice is made at 22 kHz): under the
       // sentences it is the noise alone, which the pause cuts do not reach.
       [](const Prepared& p, const SpokenFixture& f) {
         const double noise = speechBandDb(p.out, f.sentences, 12000.0, 20000.0) - speechBandDb(p.dry, f.sentences, 12000.0, 20000.0);
         return voiceGainDb(p.dry, p.out, f.sentences) - noise;
       },
       6.0},
      {"hum notches", with(1.0f, 0.0f, 0.0f, 0.0f, 0.0f),
       [](std::vector<float>& x, SpokenFixture& f) {
         closeUpPauses(x, f, kHumGapSeconds);
         addNoise(x, -70.0, 21);
         addSine(x, kHumBase, kHumAmplitude);
         for (int l = 0; l < 4; ++l) addSine(x, kHumLines[l], kHumAmplitude / (l + 2));
       },
       [](const Prepared& p, const SpokenFixture& f) {
         return humLinesDb(p.dry, f, kHumLines, 4) + voiceGainDb(p.dry, p.out, f.sentences) - humLinesDb(p.out, f, kHumLines, 4);
       },
       30.0},
      {"clicks", with(1.0f, 0.0f, 0.0f, 0.0f, 0.0f),
       [](std::vector<float>& x, SpokenFixture& f) {
         const Range p = pauseAfter(f, 0);
         const std::size_t mid = (p.from + p.to) / 2;
         addNoiseBurst(x, {mid, mid + seconds(0.0015)}, 2000.0, 8000.0, 0.02, 5);
       },
       [](const Prepared& p, const SpokenFixture& f) {
         const Range pause = pauseAfter(f, 0);
         const std::size_t mid = (pause.from + pause.to) / 2;
         const Range click{mid - seconds(0.005), mid + seconds(0.01)};
         return levelDb(p.dry, click) + voiceGainDb(p.dry, p.out, f.sentences) - levelDb(p.out, click);
       },
       10.0},
      clickRow("clicks at -30 dBFS", -30.0),
      clickRow("clicks at -12 dBFS", -12.0),
      clickRow("clicks at -6 dBFS", -6.0),
      {"cough kept", Settings{},
       [](std::vector<float>& x, SpokenFixture& f) {
         addRoomNoise(x);
         const Range r = coughSpan(f);
         std::vector<float> cough(r.to - r.from, 0.0f);
         addNoiseBurst(cough, {0, cough.size()}, 300.0, 3000.0, 1.0, 17, [](std::size_t i, std::size_t) {
           const double t = static_cast<double>(i) / kRate;
           return std::min(1.0, t / 0.005) * std::exp(-t / 0.05);
         });
         double peak = 1e-30;
         for (float v : cough) peak = std::max(peak, std::abs(static_cast<double>(v)));
         for (std::size_t i = 0; i < cough.size(); ++i) x[r.from + i] += static_cast<float>(std::pow(10.0, -8.0 / 20.0) * cough[i] / peak);
       },
       // A loud event, not a click and not a pause: it keeps its level with the voice's
       // gain, within 3 dB (the limiter may take a little off its peak).
       [](const Prepared& p, const SpokenFixture& f) {
         const Range r = coughSpan(f);
         return -std::abs(levelDb(p.out, r) - levelDb(p.dry, r) - voiceGainDb(p.dry, p.out, f.sentences));
       },
       -3.0},
      {"pops", with(1.0f, 1.0f, 0.0f, 0.0f, 0.0f),
       // A voice thin in the lows (a close microphone turned away), so that a pop stands
       // out of its low band without drowning the pitch.
       [](std::vector<float>& x, SpokenFixture& f) {
         boostBell(x, 120.0, 0.8, -15.0);
         const Range r = popSpan(f);
         for (std::size_t i = r.from; i < r.to; ++i) {
           const double t = static_cast<double>(i - r.from) / static_cast<double>(r.to - r.from);
           x[i] += static_cast<float>(0.3 * std::sin(kPi * t) * std::sin(2 * kPi * 110.0 * static_cast<double>(i - r.from) / kRate));
         }
       },
       // The pop's low band over its mid band, against the same 100 ms later in the
       // sentence: a broadband cut of the loud moment does not count.
       [](const Prepared& p, const SpokenFixture& f) {
         const Range r = popSpan(f);
         const Range at{r.from - seconds(0.005), r.to};
         const Range later{r.from + seconds(0.1), r.to + seconds(0.1)};
         const auto tilt = [&](const std::vector<float>& x, Range w) {
           return bandDb(x, w, 60.0, 200.0, 2048) - bandDb(x, w, 500.0, 2000.0, 2048);
         };
         const auto lift = [&](const std::vector<float>& x) { return tilt(x, at) - tilt(x, later); };
         return lift(p.dry) - lift(p.out);
       },
       4.5},
      {"low cut", with(1.0f, 0.0f, 0.0f, 0.0f, 0.0f),
       [](std::vector<float>& x, SpokenFixture&) { addSine(x, 40.0, 0.01); },
       [](const Prepared& p, const SpokenFixture& f) {
         return speechBandDb(p.dry, f.sentences, 35.0, 45.0) + voiceGainDb(p.dry, p.out, f.sentences) -
                speechBandDb(p.out, f.sentences, 35.0, 45.0);
       },
       20.0},
      {"de-mud", with(0.0f, 0.0f, 0.0f, 1.0f, 0.0f),
       [](std::vector<float>& x, SpokenFixture&) { boostBell(x, 350.0, 1.0, 12.0); },
       // The low mids against the upper mids, how much the boost was taken back.
       [](const Prepared& p, const SpokenFixture& f) {
         const auto mud = [&](const std::vector<float>& x) {
           return speechBandDb(x, f.sentences, 250.0, 500.0) - speechBandDb(x, f.sentences, 1000.0, 3000.0);
         };
         return mud(p.dry) - mud(p.out);
       },
       2.0},
      {"ride", with(0.0f, 1.0f, 0.0f, 0.0f, 0.0f),
       [](std::vector<float>& x, SpokenFixture& f) {
         for (std::size_t i = f.sentences[2].from; i < f.sentences[2].to; ++i) x[i] *= 0.3f;
       },
       // The quiet sentence's shortfall against its neighbours, how much of it was made up.
       [](const Prepared& p, const SpokenFixture& f) {
         const auto dip = [&](const std::vector<float>& x) {
           return 0.5 * (levelDb(x, f.sentences[1]) + levelDb(x, f.sentences[3])) - levelDb(x, f.sentences[2]);
         };
         return dip(p.dry) - dip(p.out);
       },
       4.0},
      {"syllables", with(0.0f, 1.0f, 0.0f, 0.0f, 0.0f),
       [](std::vector<float>& x, SpokenFixture& f) {
         const Range r = f.sentences[3];
         const std::size_t mid = (r.from + r.to) / 2;
         for (std::size_t i = mid; i < mid + seconds(0.12); ++i) x[i] *= 2.5f;
       },
       [](const Prepared& p, const SpokenFixture& f) {
         const Range r = f.sentences[3];
         const std::size_t mid = (r.from + r.to) / 2;
         const auto lift = [&](const std::vector<float>& x) {
           return levelDb(x, {mid, mid + seconds(0.12)}) - levelDb(x, r);
         };
         return lift(p.dry) - lift(p.out);
       },
       2.0},
      {"de-ess", with(0.0f, 0.0f, 1.0f, 0.0f, 0.0f),
       [](std::vector<float>& x, SpokenFixture&) { boostBell(x, 7000.0, 1.0, 10.0); },
       [](const Prepared& p, const SpokenFixture& f) {
         const auto ess = [&](const std::vector<float>& x) {
           return speechBandDb(x, f.sentences, 5000.0, 9000.0) - speechBandDb(x, f.sentences, 300.0, 3000.0);
         };
         return ess(p.dry) - ess(p.out);
       },
       3.0},
      {"breaths", with(0.0f, 0.0f, 0.0f, 0.0f, 1.0f),
       [](std::vector<float>& x, SpokenFixture& f) { addNoiseBurst(x, breathSpan(f), 400.0, 6000.0, 0.03, 9); },
       // The breath is lowered; the 60 ms after the voice region ends, where the breath
       // has begun, keep their level within 0.5 dB in every 10 ms block.
       [](const Prepared& p, const SpokenFixture& f) {
         const double gain = voiceGainDb(p.dry, p.out, f.sentences);
         const Range b = breathSpan(f);
         const std::size_t end = voiceRegionEndBefore(*p.session, b.to);
         double worst = 0.0;
         for (std::size_t s = end; s < end + seconds(0.06); s += seconds(0.01)) {
           const Range block{s, s + seconds(0.01)};
           worst = std::max(worst, std::abs(levelDb(p.out, block) - levelDb(p.dry, block) - gain));
         }
         const Range tail{b.to - seconds(0.1), b.to};
         const double lowered = levelDb(p.dry, tail) + gain - levelDb(p.out, tail);
         return worst <= 0.5 ? lowered : -worst;
       },
       4.0},
      {"loudness", with(1.0f, 1.0f, 1.0f, 1.0f, 0.75f),
       [](std::vector<float>& x, SpokenFixture&) {
         for (float& v : x) v *= 0.1f;
       },
       // How close libebur128 finds the output to the -18 LUFS target, as a margin under 0.5 LU.
       [](const Prepared& p, const SpokenFixture&) {
         AudioBuffer out;
         out.sampleRate = kRate;
         out.channels = 1;
         out.left = p.out;
         double lufs = 0.0, truePeak = 0.0;
         test::referenceLoudness(out, lufs, truePeak);
         if (truePeak > -2.0 + 0.1) return -1.0;
         return 0.5 - std::abs(lufs + 18.0);
       },
       0.0},
  };
}

class PreparePurpose : public ::testing::TestWithParam<int> {};

TEST_P(PreparePurpose, TheStageTakesOutItsFault) {
  ZD_REQUIRE_TOOL("espeak-ng");
  ZD_REQUIRE_TOOL("sox");
  const SpokenFixture* f = spokenFixture();
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->sentences.size(), 5u);
  const PurposeRow row = purposeRows()[static_cast<std::size_t>(GetParam())];
  SCOPED_TRACE(row.stage);
  std::vector<float> take = f->voice;
  SpokenFixture fixture{{}, f->sentences, {}};
  row.fault(take, fixture);
  Prepared p;
  ASSERT_TRUE(prepare(std::move(take), row.settings, p));
  const double measured = row.measure(p, fixture);
  EXPECT_GE(measured, row.atLeast);
}

INSTANTIATE_TEST_SUITE_P(Stages, PreparePurpose, ::testing::Range(0, static_cast<int>(purposeRows().size())), [](const ::testing::TestParamInfo<int>& info) {
  std::string name = purposeRows()[static_cast<std::size_t>(info.param)].stage;
  std::string out;
  bool upper = true;
  for (char c : name) {
    if (c == ' ' || c == '-') {
      upper = true;
      continue;
    }
    out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    upper = false;
  }
  return out;
});

}  // namespace
}  // namespace zd::prep
