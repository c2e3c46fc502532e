/*
 * Runs equaliser bands in series and lowers a band's gain while its region stands too far above
 * the whole signal. setBand stores targets; startChunk moves the live values towards them once per
 * chunk and redesigns the sections; detect measures the unfiltered audio and updates the cuts;
 * filter runs the active sections in place. process does this in one pass, while detectAhead and
 * filterDetected split it and hand the cuts over in the caller's array. prepare has to come before
 * setBand, because it resets the targets and sets the rate used by the designs.
 */
#include "dsp/dynamics/DynamicBandCore.hpp"

#include <algorithm>
#include <cmath>

#include "dsp/dynamics/EnvelopeFollower.hpp"
#include "dsp/FastMath.hpp"

namespace zd {
namespace {

// A notch would fall through to bell here, but designSection handles it before calling.
unsigned sectionType(int32_t type) noexcept {
  if (type == DynamicBandType::lowShelf) return BiquadType::lowShelf;
  if (type == DynamicBandType::highShelf) return BiquadType::highShelf;
  return BiquadType::bell;
}

// The dynamic cut asked for by a band standing x dB over its threshold: a 4:1 ratio with a
// 6 dB soft knee. Picked by masks: a band hovering about its threshold crosses the knee's
// edges from sample to sample, where branches would be mispredicted.
float kneeCut(float x) noexcept {
  // The three pieces meet at the knee's edges: at x = -3 the square is 0, at x = 3 it is 36/16 =
  // 2.25, the same as 0.75 * 3. At the threshold itself the cut is 9/16, about 0.56 dB.
  const float soft = (x + 3.0f) * (x + 3.0f) / 16.0f;
  return selectFloat(x <= -3.0f, 0.0f, selectFloat(x < 3.0f, soft, 0.75f * x));
}

}  // namespace

DynamicBandCore::DynamicBandCore(int32_t bandCount, DynamicBandOptions opts) noexcept
    : bands(std::clamp(bandCount, 1, kMaxBands)), options(opts) {}

void DynamicBandCore::prepare(int32_t channelCount, double rate) noexcept {
  sampleRate = rate;
  channels = channelCount;
  // Applied once per chunk, not per sample: at 48 kHz each chunk start covers about 1.65% of the
  // distance left to the target.
  glide = static_cast<float>(1.0 - std::exp(-800.0 / rate));
  envelopeAttack = std::exp(static_cast<float>(-500.0 / rate));
  envelopeRelease = std::exp(static_cast<float>(-20.0 / rate));
  reductionAttack = static_cast<float>(1.0 - std::exp(-166.66667 / rate));
  reductionRelease = static_cast<float>(1.0 - std::exp(-9.0909091 / rate));
  for (int k = 0; k < kMaxBands; ++k) {
    current[k] = DynamicBandParams{};
    target[k] = DynamicBandParams{};
    if (options.clearActiveOnPrepare) {
      active[k] = false;
      notchWasOn[k] = false;
    }
    if (options.clearGainInUseOnPrepare) gainInUse[k] = 0.0f;
  }
  clearRunning(options.clearDetectorsOnPrepare);
  clearMeters();
}

void DynamicBandCore::clear() noexcept {
  clearRunning(true);
  if (!options.clearKeepsReductionMeter) clearMeters();
}

void DynamicBandCore::clearRunning(bool detectors) noexcept {
  for (int k = 0; k < kMaxBands; ++k) {
    section[k].z1[0] = section[k].z1[1] = 0.0;
    section[k].z2[0] = section[k].z2[1] = 0.0;
    if (detectors) detector[k].z1 = detector[k].z2 = 0.0;
    bandEnvelope[k] = 0.0f;
    reduction[k] = 0.0f;
    reductionNow[k] = 0.0f;
  }
  widebandEnvelope = 0.0f;
  chunkPhase = 0;
  aheadPhase = 0;
}

void DynamicBandCore::clearMeters() noexcept {
  for (float& m : reductionMeter) m = 0.0f;
}

BiquadCoeffs DynamicBandCore::designSection(int32_t type, double rate, float frequency, float q,
                                            float gainDb) noexcept {
  // A notch is a bell at a fixed -30 dB with Q of at least 2, so gainDb has no effect on it.
  if (type == DynamicBandType::notch) return designBiquad(BiquadType::bell, rate, frequency, std::max(2.0f, q), -30.0);
  return designBiquad(sectionType(type), rate, frequency, q, gainDb);
}

BiquadCoeffs DynamicBandCore::designDetector(const DynamicBandParams& band, double rate) noexcept {
  // The cookbook designer holds the frequency to 5 Hz .. 0.4995 fs itself.
  BiquadCoeffs c;
  const double f = band.frequency;
  if (band.type == DynamicBandType::highShelf) {
    // The detector's corner sits a little outside the shelf's: a high shelf at 6000 Hz listens
    // from 5000 Hz up, and a low shelf at 100 Hz listens below 120 Hz.
    designCookbookBiquad(c, BiquadType::highPass, rate, 0.8333333 * f, 0.7071, 0.0);
  } else if (band.type == DynamicBandType::lowShelf) {
    designCookbookBiquad(c, BiquadType::lowPass, rate, std::min(0.45 * rate, 1.2 * f), 0.7071, 0.0);
  } else {
    designCookbookBiquad(c, BiquadType::bandPass, rate, f, std::clamp(static_cast<double>(band.q), 0.7, 4.0), 0.0);
  }
  return c;
}

void DynamicBandCore::setBand(int32_t index, const DynamicBandRequest& request, bool force) noexcept {
  if (index < 0 || index >= bands) return;
  DynamicBandParams b;
  b.type = static_cast<int32_t>(request.type);
  b.frequency = request.frequency < 20.0f
                    ? 20.0f
                    : static_cast<float>(std::min(0.45 * sampleRate, static_cast<double>(request.frequency)));
  b.on = request.on > 0.5f;
  // Switching a band off becomes a target gain and range of 0, so a bell or shelf glides to flat
  // and lets its cut release instead of stopping at once.
  b.gain = b.on ? request.gain : 0.0f;
  b.q = std::clamp(request.q, 0.1f, 18.0f);
  b.range = (b.type == DynamicBandType::notch || !b.on) ? 0.0f : std::max(0.0f, request.range);
  b.threshold = request.threshold;

  DynamicBandParams& t = target[index];
  // Compared with the old target, so it must be worked out before the assignment below. Gain,
  // range and threshold are left out because the detector's design does not depend on them.
  const bool changed =
      b.type != t.type || std::fabs(b.frequency - t.frequency) > 0.5f || std::fabs(b.q - t.q) > 0.01f;
  t = b;
  // startChunk glides gain, frequency and Q but not the type, so a new type jumps straight to its
  // new values. Otherwise the live section is left for startChunk to move.
  if (force || current[index].type != b.type) {
    current[index] = b;
    section[index].c = designSection(b.type, sampleRate, b.frequency, b.q, b.gain);
    gainInUse[index] = b.gain;
    setDetector(index);
  } else if (changed) {
    setDetector(index);
  }
}

void DynamicBandCore::setDetector(int32_t index) noexcept {
  if (index < 0 || index >= bands) return;
  detector[index].c = designDetector(target[index], sampleRate);
}

void DynamicBandCore::startChunk(const float* cutAtStart) noexcept {
  for (int k = 0; k < bands; ++k) {
    DynamicBandParams& c = current[k];
    const DynamicBandParams& t = target[k];
    bool moved = false;
    if (c.gain != t.gain) {
      moved = true;
      // Snapping to the target when close ends the glide; without it the section could be
      // redesigned for many more chunks over inaudibly small moves.
      c.gain = std::fabs(t.gain - c.gain) < 0.01f ? t.gain : c.gain + (t.gain - c.gain) * glide;
    }
    if (c.frequency != t.frequency) {
      moved = true;
      const float ratio = t.frequency / c.frequency;
      // Glides by ratio, so steps are even in pitch: from 1000 Hz towards 4000 Hz, a glide of 0.5
      // would land on 2000 Hz.
      c.frequency = std::fabs(ratio - 1.0f) < 0.002f ? t.frequency : c.frequency * std::pow(ratio, glide);
    }
    if (c.q != t.q) {
      moved = true;
      c.q = std::fabs(t.q - c.q) < 0.005f ? t.q : c.q + (t.q - c.q) * glide;
    }
    // A static gain of 3 dB with a running cut of 5 dB gives a section of -2 dB. Changes of 0.03
    // dB or less since the last design are skipped to save redesigns.
    const float effective = c.gain - cutAtStart[k];
    if (moved || std::fabs(effective - gainInUse[k]) > 0.03f) {
      section[k].c = designSection(c.type, sampleRate, c.frequency, c.q, effective);
      gainInUse[k] = effective;
    }
    reductionNow[k] = cutAtStart[k];
    reductionMeter[k] = std::max(reductionMeter[k], cutAtStart[k]);

    bool nowActive;
    if (c.type == DynamicBandType::notch) {
      // A notch runs for one more chunk after it is switched off.
      nowActive = t.on || notchWasOn[k];
      notchWasOn[k] = t.on;
    } else {
      // The target gain is checked too, so a band whose cut happens to cancel its gain stays in
      // the chain.
      nowActive = std::fabs(effective) > 0.005f || std::fabs(t.gain) > 0.005f;
      notchWasOn[k] = false;
    }
    // An inactive section is not run, so its memory belongs to older audio and must be emptied
    // before it starts again.
    if (nowActive && !active[k]) {
      section[k].z1[0] = section[k].z1[1] = 0.0;
      section[k].z2[0] = section[k].z2[1] = 0.0;
    }
    active[k] = nowActive;
  }
}

namespace {

// One band's side chain through a part: its detector filter, its envelope and its cut.
struct BandFollower {
  BiquadCoeffs c;
  double z1, z2;
  float envelope, r, range, threshold;
  bool cutting;

  void step(float x, float wideLog, float attack, float release, float cutAttack, float cutRelease) noexcept {
    const double in = x;
    const double y = c.b0 * in + z1;
    z1 = c.b1 * in - c.a1 * y + z2;
    z2 = c.b2 * in - c.a2 * y;
    envelope = followEnvelope(envelope, std::fabs(static_cast<float>(y)), attack, release);
    float wanted = 0.0f;
    if (cutting) {
      // The threshold is relative to the whole signal. A band envelope of 0.1 against a wideband
      // 0.2 stands at -6 dB; with a threshold of -10 dB it is 4 dB over and asks for a cut of
      // about 3 dB, limited by range.
      const float over = kLog2ToDb * (fastLog2(envelope + 1e-7f) - wideLog) - threshold;
      wanted = std::min(range, kneeCut(over));
    }
    r += (wanted - r) * selectFloat(wanted > r, cutAttack, cutRelease);
    // Ends the release at exactly 0, which lets detect and detecting drop a band that has no range
    // left.
    r = selectFloat(r < 0.0001f && wanted <= 0.0f, 0.0f, r);
  }
};

}  // namespace

void DynamicBandCore::detect(AudioBlock block, int32_t offset, int32_t count) noexcept {
  // The wideband follower over the part first, then the bands over the part: the bands'
  // states are their own, so this keeps the bits of a sample-by-sample loop.
  const float* x0 = block.channels[0] + offset;
  const float* x1 = channels >= 2 ? block.channels[1] + offset : nullptr;
  // Both buffers hold one chunk, so count must not exceed kChunk; the callers split their frames
  // at chunk boundaries.
  float mono[kChunk];
  float wideLog[kChunk];
  float wide = widebandEnvelope;
  for (int32_t i = 0; i < count; ++i) {
    const float m = x1 ? (x0[i] + x1[i]) * 0.5f : x0[i];
    mono[i] = m;
    wide = followEnvelope(wide, std::fabs(m), envelopeAttack, envelopeRelease);
    wideLog[i] = fastLog2(wide + 1e-7f);
  }
  widebandEnvelope = wide;

  BandFollower follower[kMaxBands];
  int32_t owner[kMaxBands];
  int32_t n = 0;
  // The cutting bands first, then those still releasing a cut with no range: each band's
  // state is its own, so the order is free.
  for (const bool cuttingFirst : {true, false}) {
    for (int k = 0; k < bands; ++k) {
      const float range = target[k].range;
      const bool cutting = range > 0.0f;
      // Bands with neither a range nor a remaining cut are skipped, and their detector state and
      // envelope stay as they were.
      if (cutting != cuttingFirst || (!cutting && !(reduction[k] > 0.0f))) continue;
      follower[n] = BandFollower{detector[k].c,   detector[k].z1, detector[k].z2,      bandEnvelope[k],
                                 reduction[k],    range,          target[k].threshold, cutting};
      owner[n++] = k;
    }
  }
  const auto step = [&](BandFollower& f, int32_t i) {
    f.step(mono[i], wideLog[i], envelopeAttack, envelopeRelease, reductionAttack, reductionRelease);
  };
  // Since cutting bands come first, checking only the second of a pair is enough. An odd one out
  // falls to the single loop with the releasing bands.
  int32_t j = 0;
  // Cutting bands two at a time: each one's chain of dependent steps runs beside the other's.
  for (; j + 1 < n && follower[j + 1].cutting; j += 2) {
    for (int32_t i = 0; i < count; ++i) {
      step(follower[j], i);
      step(follower[j + 1], i);
    }
  }
  for (; j < n; ++j) {
    BandFollower& f = follower[j];
    for (int32_t i = 0; i < count; ++i) {
      if (!f.cutting && !(f.r > 0.0f)) break;  // released with no range: nothing more this part
      step(f, i);
    }
  }
  for (int32_t k = 0; k < n; ++k) {
    const BandFollower& f = follower[k];
    detector[owner[k]].z1 = f.z1;
    detector[owner[k]].z2 = f.z2;
    bandEnvelope[owner[k]] = f.envelope;
    reduction[owner[k]] = f.r;
  }
}

void DynamicBandCore::filter(AudioBlock block, int32_t offset, int32_t count) noexcept {
  int32_t inUse[kMaxBands];
  int32_t n = 0;
  for (int k = 0; k < bands; ++k)
    if (active[k]) inUse[n++] = k;
  if (n == 0) return;
  for (int32_t ch = 0; ch < (channels >= 2 ? 2 : 1); ++ch) {
    float* x = block.channels[ch] + offset;
    // The sections as a wavefront: at step t section j takes sample t - j, which section j - 1
    // wrote (as a float) at the step before. Each section sees the samples in order with the
    // sums of a section-by-section pass, so the bits are the same; but the sections' recursions
    // no longer wait on one another, so they overlap instead of each running at its latency.
    BiquadCoeffs c[kMaxBands];
    double z1[kMaxBands], z2[kMaxBands];
    for (int32_t j = 0; j < n; ++j) {
      const Section& s = section[inUse[j]];
      c[j] = s.c;
      z1[j] = s.z1[ch];
      z2[j] = s.z2[ch];
    }
    const int32_t steps = count + n - 1;
    for (int32_t t = 0; t < steps; ++t) {
      // These bounds keep t - j within the part. With 4 samples and 3 sections there are 6 steps,
      // and at t = 4 section 1 takes sample 3 while section 2 takes sample 2.
      const int32_t first = std::max(0, t - count + 1);
      const int32_t last = std::min(n - 1, t);
      for (int32_t j = first; j <= last; ++j) {
        const int32_t i = t - j;
        const double in = x[i];
        const double y = c[j].b0 * in + z1[j];
        z1[j] = c[j].b1 * in - c[j].a1 * y + z2[j];
        z2[j] = c[j].b2 * in - c[j].a2 * y;
        x[i] = static_cast<float>(y);
      }
    }
    for (int32_t j = 0; j < n; ++j) {
      Section& s = section[inUse[j]];
      s.z1[ch] = z1[j];
      s.z2[ch] = z2[j];
    }
  }
}

// A cut still releasing counts as well, so detection goes on after a range is set to 0 until the
// cut is gone.
bool DynamicBandCore::detecting() const noexcept {
  for (int k = 0; k < bands; ++k)
    if (target[k].range > 0.0f || reduction[k] > 0.0f) return true;
  return false;
}

void DynamicBandCore::process(AudioBlock block, int32_t frames) noexcept {
  int32_t done = 0;
  while (done < frames) {
    const int32_t part = std::min(frames - done, kChunk - chunkPhase);
    // The cut is taken before this chunk is detected, so what a chunk measures reaches the gain at
    // the next chunk start. Detection also has to precede the filter, which overwrites the samples
    // it reads.
    if (chunkPhase == 0) startChunk(reduction);
    if (detecting()) detect(block, done, part);
    filter(block, done, part);
    // The phase carries over between calls, so chunk boundaries do not depend on how the caller
    // sizes its blocks.
    chunkPhase = (chunkPhase + part) % kChunk;
    done += part;
  }
}

int32_t DynamicBandCore::detectAhead(AudioBlock block, int32_t frames, float* cuts) noexcept {
  int32_t starts = 0;
  int32_t done = 0;
  while (done < frames) {
    const int32_t part = std::min(frames - done, kChunk - aheadPhase);
    // Each chunk start stores kMaxBands cuts, used or not, so the caller's array needs that many
    // floats per start. From phase 0, two and a half chunks of frames give 3 starts.
    if (aheadPhase == 0) std::copy(reduction, reduction + kMaxBands, cuts + kMaxBands * starts++);
    if (detecting()) detect(block, done, part);
    aheadPhase = (aheadPhase + part) % kChunk;
    done += part;
  }
  return starts;
}

int32_t DynamicBandCore::filterDetected(AudioBlock block, int32_t frames, const float* cuts) noexcept {
  int32_t starts = 0;
  int32_t done = 0;
  while (done < frames) {
    const int32_t part = std::min(frames - done, kChunk - chunkPhase);
    // Reads the cuts in the order detectAhead stored them, so both passes must cover the same
    // frames from the same phase for each chunk to get its own cuts.
    if (chunkPhase == 0) startChunk(cuts + kMaxBands * starts++);
    filter(block, done, part);
    chunkPhase = (chunkPhase + part) % kChunk;
    done += part;
  }
  return starts;
}

}  // namespace zd
