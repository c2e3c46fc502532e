// Key and tuning from the pitch track of a sung passage.
#include "analysis/KeyEstimate.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "dsp/pitch/PitchDetector.hpp"

namespace zd::analysis {

namespace {

constexpr int64_t kPushGroup = 256;
constexpr size_t kMinimumNotes = 20;
constexpr int kMinimumStableNotes = 10;
constexpr float kStableStep = 0.35f;  // semitones to each neighbour

}  // namespace

// Pitch class j is paired with scale degree (j - tonic) mod 12. The added 12 keeps the index in
// range below the tonic: for tonic 7 and j = 2, -5 becomes 7, so D meets the fifth of G.
double keyCorrelation(const std::array<double, 12>& chroma, const KeyProfile& profile, int32_t tonic) {
  std::array<double, 12> turned{};
  for (int j = 0; j < 12; ++j) turned[j] = profile[((j - tonic) % 12 + 12) % 12];
  double chromaMean = 0.0;
  double turnedMean = 0.0;
  for (int j = 0; j < 12; ++j) {
    chromaMean += chroma[j];
    turnedMean += turned[j];
  }
  chromaMean /= 12.0;
  turnedMean /= 12.0;
  double num = 0.0;
  double sc = 0.0;
  double sT = 0.0;
  for (int j = 0; j < 12; ++j) {
    const double c = chroma[j] - chromaMean;
    const double t = turned[j] - turnedMean;
    num += c * t;
    sc += c * c;
    sT += t * t;
  }
  // A flat input would give 0 / 0 below; the negated tests catch NaN sums as well.
  if (!(sc > 0.0) || !(sT > 0.0)) return 0.0;
  return num / std::sqrt(sc * sT);
}

KeyChoice chooseKey(const std::array<double, 24>& correlations) {
  KeyChoice choice;
  choice.best = std::max(correlations[0], -2.0);
  choice.second = -2.0;
  // C major seeds the best, so the scan starts at C minor: a winning C major is never its
  // own runner-up.
  for (int i = 1; i < 24; ++i) {
    const double r = correlations[i];
    if (r > choice.best) {
      choice.second = choice.best;
      choice.best = r;
      choice.tonic = i / 2;
      choice.mode = i % 2 == 0 ? kMajorMode : kMinorMode;
    } else if (r > choice.second) {
      choice.second = r;
    }
  }
  // The lead over the runner-up outweighs the fit itself: best 0.8 and second 0.7 give 0.16 + 0.25
  // = 0.41.
  choice.confidence = static_cast<float>(std::clamp(0.2 * choice.best + 2.5 * (choice.best - choice.second), 0.0, 1.0));
  return choice;
}

KeyEstimate estimateKey(const float* samples, int64_t count, double sampleRate) {
  KeyEstimate estimate;
  if (samples == nullptr || count <= 0 || !(sampleRate > 0.0)) return estimate;

  PitchDetector detector;
  detector.prepare(sampleRate);
  const int hop = detector.hop;
  std::vector<float> notes;
  notes.reserve(static_cast<size_t>(count / hop) + 8);
  for (int64_t at = 0; at < count; at += kPushGroup) {
    const int64_t end = std::min(count, at + kPushGroup);
    bool detected = false;
    // push stands left of || so that it runs for every sample; the other way round, a detection
    // would keep the rest of its group from the detector.
    for (int64_t i = at; i < end; ++i) detected = detector.push(samples[i]) || detected;
    const float f = detector.f0;
    // Semitones with A = 440 Hz at 69, so 220 Hz gives 57. A group adds at most one note, from the
    // pitch held at its end.
    if (detected && f > 0.0f) notes.push_back(12.0f * std::log2(std::max(f, 1.0f) / 440.0f) + 69.0f);
  }

  const size_t n = notes.size();
  estimate.pitchedSeconds = static_cast<float>(static_cast<double>(n) * hop / sampleRate);
  if (n < kMinimumNotes) return estimate;

  // Fractions wrap at the semitone, so they are averaged as angles: 0.95 and 0.05 give 0, where a
  // plain mean would give 0.5.
  double sinSum = 0.0;
  double cosSum = 0.0;
  for (const float m : notes) {
    const double phi = 2.0 * std::numbers::pi * (m - std::floor(m));
    sinSum += std::sin(phi);
    cosSum += std::cos(phi);
  }
  const double angle = std::atan2(sinSum, cosSum);
  const double offset = angle / (2.0 * std::numbers::pi);  // semitones
  estimate.tuningCents = static_cast<float>(100.0 * offset);

  std::array<int, 12> counts{};
  int total = 0;
  // Neighbours are those in the list: groups without a pitch left no entry, so notes across a
  // pause are compared too.
  for (size_t i = 1; i + 1 < n; ++i) {
    const float m = notes[i];
    if (std::fabs(m - notes[i - 1]) > kStableStep || std::fabs(m - notes[i + 1]) > kStableStep) continue;
    // With an offset of 0.3, a note of 60.6 becomes 60.3 and counts as C; uncorrected it would
    // round to C sharp.
    const long pitch = std::lround(static_cast<double>(m) - offset);
    ++counts[static_cast<size_t>((pitch % 12 + 12) % 12)];
    ++total;
  }
  // Also keeps the division by total below from meeting zero. The tuning and pitched time already
  // stored are still returned.
  if (total < kMinimumStableNotes) return estimate;

  std::array<double, 12> chroma{};
  for (int p = 0; p < 12; ++p) {
    chroma[p] = static_cast<double>(counts[p]) / total;
    estimate.chroma[p] = static_cast<float>(chroma[p]);
  }
  std::array<double, 24> correlations{};
  for (int k = 0; k < 12; ++k) {
    correlations[2 * k] = keyCorrelation(chroma, kMajorKeyProfile, k);
    correlations[2 * k + 1] = keyCorrelation(chroma, kMinorKeyProfile, k);
  }
  const KeyChoice choice = chooseKey(correlations);
  estimate.tonic = choice.tonic;
  estimate.mode = choice.mode;
  estimate.confidence = choice.confidence;
  return estimate;
}

}  // namespace zd::analysis
