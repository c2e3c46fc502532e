#include "analysis/HumFinder.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "analysis/TakeAnalysis.hpp"
#include "dsp/fft/ComplexFft.hpp"

namespace zd::analysis {
namespace {

constexpr int kMaxWindows = 40;
constexpr int kMinWindows = 3;
constexpr float kToneCandidateDb = 12.0f;
constexpr float kToneNotchDb = 10.0f;
constexpr float kSteadyWindowRatio = 10.0f;  // 10 dB over the window's own neighbourhood
constexpr float kNotchMarginDb = 3.0f;       // a notch takes its line this far under the noise

int firstTransformSize(double sampleRate) noexcept {
  int n = 4096;
  while (0.34 * sampleRate > n && n < (1 << 30)) n *= 2;
  return n;
}

// One level per frame-class entry; -200 for entries that start past the take.
std::vector<float> classBlockLevels(const float* samples, std::int64_t count, std::size_t entries, int hop) {
  std::vector<float> levels(entries, -200.0f);
  for (std::size_t i = 0; i < entries; ++i) {
    const std::int64_t begin = static_cast<std::int64_t>(i) * hop;
    if (begin >= count) break;
    const std::int64_t end = std::min<std::int64_t>(begin + hop, count);
    double sum = 0.0;
    for (std::int64_t n = begin; n < end; ++n) sum += static_cast<double>(samples[n]) * samples[n];
    levels[i] = static_cast<float>(10.0 * std::log10(sum / static_cast<double>(end - begin) + 1e-30));
  }
  return levels;
}

bool isVoice(std::uint8_t c) noexcept { return c == classByte(FrameClass::Voiced) || c == classByte(FrameClass::Sibilant); }

struct Attempt {
  int size;
  bool silentOnly;
};

// Sums the windows of one attempt into spectrum; returns how many were summed.
// windows: null, or receives each summed window's powers as floats, one after the other.
int runAttempt(const float* samples, std::int64_t count, const std::vector<std::uint8_t>& classes,
               const std::vector<float>& levels, float threshold, int hop, Attempt attempt,
               std::vector<double>& spectrum, std::vector<float>* windows) {
  const int n = attempt.size;
  spectrum.assign(static_cast<std::size_t>(n / 2 + 1), 0.0);
  if (windows != nullptr) {
    windows->clear();
    windows->reserve(static_cast<std::size_t>(kMaxWindows) * static_cast<std::size_t>(n / 2 + 1));
  }
  ComplexFft fft(n);
  std::vector<double> window(static_cast<std::size_t>(n));
  std::vector<double> frame(static_cast<std::size_t>(n));
  std::vector<double> power(static_cast<std::size_t>(n / 2 + 1));
  const double step = 2.0 * std::numbers::pi / n;
  for (int k = 0; k < n; ++k) window[static_cast<std::size_t>(k)] = 0.5 - 0.5 * std::cos(step * k);

  const auto entries = static_cast<std::int64_t>(classes.size());
  const std::int64_t hopN = n / 4;
  int used = 0;
  for (std::int64_t start = 0; start + n <= count; start += hopN) {
    const std::int64_t first = start >= hop / 2 ? (start - hop / 2) / hop : 0;
    const std::int64_t last = (start + n - 1) / hop;
    bool accept = last < entries;
    for (std::int64_t j = first; accept && j <= last; ++j) {
      const std::uint8_t c = classes[static_cast<std::size_t>(j)];
      accept = attempt.silentOnly ? c == classByte(FrameClass::Silent)
                                  : (!isVoice(c) && levels[static_cast<std::size_t>(j)] <= threshold);
    }
    if (accept) {
      for (int k = 0; k < n; ++k) {
        frame[static_cast<std::size_t>(k)] = window[static_cast<std::size_t>(k)] * samples[start + k];
      }
      fft.execute(frame.data(), power.data());
      for (std::size_t k = 0; k < power.size(); ++k) spectrum[k] += power[k];
      if (windows != nullptr) windows->insert(windows->end(), power.begin(), power.end());
      if (++used == kMaxWindows) break;
    }
    if (start + hopN + n > count) break;
  }
  return used;
}

struct ToneCandidate {
  int bin;
  float prominence;
};

// Local peaks between 150 Hz and min(0.45 fs, 12 kHz) at least 12 dB above the
// median of their +-300 Hz neighbourhood and 6 dB above the bins two away.
std::vector<ToneCandidate> toneCandidates(const std::vector<double>& spectrum, double binHz, double sampleRate) {
  const int b = static_cast<int>(spectrum.size());
  const int w = static_cast<int>(std::clamp(std::round(300.0 / binHz), 6.0, 48.0));
  std::vector<float> level(spectrum.size());
  for (std::size_t i = 0; i < spectrum.size(); ++i) level[i] = static_cast<float>(10.0 * std::log10(spectrum[i] + 1e-300));

  const int from = std::max(2, static_cast<int>(std::ceil(150.0 / binHz)));
  const int to = std::min(b - 3, static_cast<int>(std::floor(std::min(0.45 * sampleRate, 12000.0) / binHz)));
  std::vector<ToneCandidate> out;
  std::vector<float> around;
  around.reserve(static_cast<std::size_t>(2 * w + 1));
  for (int i = from; i <= to; ++i) {
    const float d = level[static_cast<std::size_t>(i)];
    if (!(d > level[static_cast<std::size_t>(i - 1)] && d >= level[static_cast<std::size_t>(i + 1)])) continue;
    const int lo = std::max(1, i - w);
    const int hi = std::min(b - 2, i + w);
    around.assign(level.begin() + lo, level.begin() + hi + 1);
    const auto mid = around.begin() + static_cast<long>(around.size() / 2);
    std::nth_element(around.begin(), mid, around.end());
    const float prominence = d - *mid;
    if (prominence >= kToneCandidateDb && d - 6.0f > level[static_cast<std::size_t>(i - 2)] &&
        d - 6.0f > level[static_cast<std::size_t>(i + 2)]) {
      out.push_back({i, prominence});
    }
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const ToneCandidate& x, const ToneCandidate& y) { return x.prominence > y.prominence; });
  return out;
}

// A whine sounds through the pauses; the quiet tail of a word that ends in a window classed
// Silent can leave sharp partials in the sum too, from one or two windows. A tone counts as
// steady when, in at least half of the windows summed, the strongest of its bin and the two
// beside it stands 10 dB over the median of the bins 6 to 22 Hz away in that window alone.
bool heardInMostWindows(const std::vector<float>& windows, int bins, int bin, double binHz) {
  const std::size_t stride = static_cast<std::size_t>(bins);
  const std::size_t count = stride > 0 ? windows.size() / stride : 0;
  const int inner = static_cast<int>(std::ceil(6.0 / binHz));
  const int outer = static_cast<int>(std::ceil(22.0 / binHz));
  std::vector<float> around;
  std::size_t heard = 0;
  for (std::size_t w = 0; w < count; ++w) {
    const float* p = windows.data() + w * stride;
    float peak = 0.0f;
    for (int j = std::max(0, bin - 1); j <= std::min(bins - 1, bin + 1); ++j) peak = std::max(peak, p[j]);
    around.clear();
    for (int j = inner; j <= outer; ++j) {
      if (bin - j > 0) around.push_back(p[bin - j]);
      if (bin + j < bins - 1) around.push_back(p[bin + j]);
    }
    if (around.empty()) continue;
    const auto mid = around.begin() + static_cast<long>(around.size() / 2);
    std::nth_element(around.begin(), mid, around.end());
    if (peak > kSteadyWindowRatio * *mid) ++heard;
  }
  return 2 * heard >= count && count > 0;
}

// How far a line stands over the noise the ear hears it against: its power (the Hann main
// lobe, two bins either side of the strongest bin within 1.2 % of frequency, less the noise
// under it) over the noise in its critical band (an equivalent rectangular bandwidth of
// 24.7 (4.37 f / 1 kHz + 1) Hz, at least the 6..22 Hz neighbourhood of the line test), both
// read from the bins' median. A notch that takes the line this far down leaves it under the
// pauses' own noise; the strength of the line against single bins is no measure of that, and
// grows with the transform's length.
float lineStandDb(const LineSpectrum& spectrum, double frequency) {
  const double* s = spectrum.power;
  const long b = spectrum.bins;
  const double delta = spectrum.binHz;
  const long c = static_cast<long>(std::clamp(std::round(frequency / delta), 0.0, static_cast<double>(b - 1)));
  const long d = std::max(1L, static_cast<long>(std::ceil(0.012 * frequency / delta)));
  long p = c;
  for (long k = std::max(1L, c - d); k <= std::min(c + d, b - 2); ++k) {
    if (s[k] > s[p]) p = k;
  }
  const double erb = 24.7 * (4.37 * frequency / 1000.0 + 1.0);
  const long reach = std::max(static_cast<long>(std::ceil(0.5 * erb / delta)), static_cast<long>(std::ceil(22.0 / delta)));
  std::vector<float> around;
  around.reserve(static_cast<std::size_t>(2 * reach + 1));
  for (long k = std::max(1L, p - reach); k <= std::min(b - 2, p + reach); ++k) {
    if (std::labs(k - p) > 3) around.push_back(static_cast<float>(s[k]));
  }
  if (around.empty()) return 0.0f;
  const auto mid = around.begin() + static_cast<long>(around.size() / 2);
  std::nth_element(around.begin(), mid, around.end());
  const double perBin = *mid;
  double lobe = 0.0;
  for (long k = std::max(0L, p - 2); k <= std::min(b - 1, p + 2); ++k) lobe += s[k];
  const double line = std::max(lobe - 5.0 * perBin, 1e-300);
  const double band = std::max(perBin * erb / delta, 1e-300);
  return static_cast<float>(10.0 * std::log10(line / band));
}

// A notch as deep as its line: no deeper than the line stands over its critical band's noise,
// with the rules' 3 dB to spare; narrower as it deepens, by the same rule. These notches run in
// the chain under speech, whose pauses are where a hum is heard: they take the short-ring width.
void depthOfItsLine(HumNotch& notch, const LineSpectrum& spectrum) {
  const float stand = std::max(0.0f, lineStandDb(spectrum, notch.frequency));
  notch.depth = std::min(notch.depth, stand + kNotchMarginDb);
  notch.q = notchQ(notch.frequency, notch.frequency, notch.depth, kShortRingNotchWidth);
}

// quietSpectrum, which also keeps each summed window's powers when windows is not null.
int quietSpectrumWindows(const float* samples, std::int64_t count, const std::vector<std::uint8_t>& frameClasses,
                         int hop, int& fftSize, std::vector<double>& spectrum, double sampleRate,
                         std::vector<float>* windows) {
  const int n0 = firstTransformSize(sampleRate);
  fftSize = n0;
  if (hop < 1 || samples == nullptr || count < 1) return 0;

  const std::vector<float> levels = classBlockLevels(samples, count, frameClasses.size(), hop);
  float threshold = -194.0f;
  if (!levels.empty()) {
    std::vector<float> sorted = levels;
    const auto at = sorted.begin() + static_cast<long>(sorted.size() / 10);
    std::nth_element(sorted.begin(), at, sorted.end());
    threshold = *at + 6.0f;
  }

  const Attempt attempts[4] = {{n0, true}, {n0 / 2, true}, {n0, false}, {n0 / 2, false}};
  int used = 0;
  for (const Attempt& attempt : attempts) {
    if (attempt.size > count) continue;
    used = runAttempt(samples, count, frameClasses, levels, threshold, hop, attempt, spectrum, windows);
    if (used >= kMinWindows) {
      fftSize = attempt.size;
      return used;
    }
  }
  return used;
}

}  // namespace

int quietSpectrum(const float* samples, std::int64_t count, const std::vector<std::uint8_t>& frameClasses, int hop,
                  int& fftSize, std::vector<double>& spectrum, double sampleRate) {
  return quietSpectrumWindows(samples, count, frameClasses, hop, fftSize, spectrum, sampleRate, nullptr);
}

float peakProminence(const double* spectrum, int bins, double binHz, double frequency, double& refinedFrequency,
                     bool& sharp) {
  std::vector<float> scratch;
  const LineStrength line = measureLine({spectrum, bins, binHz, LineFloor::Offset}, frequency, scratch);
  refinedFrequency = line.frequency;
  sharp = line.sharp;
  return line.db;
}

int findHum(const float* samples, std::int64_t count, const std::vector<std::uint8_t>& frameClasses, int hop,
            HumNotch* notches, int maxNotches, double sampleRate, float& baseFrequency) {
  baseFrequency = 0.0f;
  if (maxNotches < 1 || notches == nullptr) return 0;

  int fftSize = 0;
  std::vector<double> spectrum;
  std::vector<float> windows;
  if (quietSpectrumWindows(samples, count, frameClasses, hop, fftSize, spectrum, sampleRate, &windows) < kMinWindows) {
    return 0;
  }
  const double binHz = sampleRate / fftSize;
  // A 30 dB notch is a fraction of a hertz wide at full depth, and the parabola reads a Hann
  // window's sine up to a sixtieth of a bin off (0.05 Hz here): enough to leave the line several
  // dB short of its cut. The windows here are Hann, so their own ratio puts the notch on the line.
  const LineSpectrum lines{spectrum.data(), static_cast<int>(spectrum.size()), binHz, LineFloor::Offset,
                           LinePeak::HannRatio};

  std::vector<float> scratch;
  int written = mainsNotches(lines, sampleRate, notches, maxNotches, baseFrequency, scratch);
  for (int i = 0; i < written; ++i) depthOfItsLine(notches[i], lines);
  if (written >= maxNotches) return written;

  for (const ToneCandidate& candidate : toneCandidates(spectrum, binHz, sampleRate)) {
    if (written >= maxNotches) break;
    const double f = candidate.bin * binHz;
    const double spacing = 2.0 * binHz + 0.02 * f;
    const bool taken = std::any_of(notches, notches + written,
                                   [&](const HumNotch& n) { return std::fabs(n.frequency - f) < spacing; });
    if (taken) continue;
    const LineStrength line = measureLine(lines, f, scratch);
    if (line.db >= kToneNotchDb && line.sharp &&
        heardInMostWindows(windows, static_cast<int>(spectrum.size()), candidate.bin, binHz)) {
      notches[written] = lineNotch(f, std::min(candidate.prominence, line.db), line.frequency);
      depthOfItsLine(notches[written++], lines);
    }
  }
  return written;
}

}  // namespace zd::analysis
