/*
 * Corrects a voice toward the notes of a scale. feed stores each block in the shifter and passes
 * its mid to the detector; at every detector hop chooseNote turns the pitch into a ratio, queued
 * with its sample offset. process then renders the block piece by piece between those events,
 * matches the level to the input and fades the result in over the block. feed has to run before
 * process for the same block, since rendering reads the input just written and uses up the queue.
 */
#include "suite/tune/Tune.hpp"

#include <algorithm>
#include <cmath>

namespace zd::suite {

namespace {

// Masks of the scales in C (bit 0 = C); the custom scale (9) takes the user's notes instead.
constexpr int kScaleMasks[10] = {4095, 2741, 1453, 2477, 661, 1193, 1257, 1709, 1717, 4095};

// Parameters are not range-checked on the way in, so a wild value is held to where rounding
// stays defined.
int rounded(float v) noexcept { return static_cast<int>(std::lround(std::clamp(v, -1.0e6f, 1.0e6f))); }

// An empty or out-of-range choice becomes all twelve notes, so the mask is never zero and there is
// always a note to snap to.
int customMask(int notes) noexcept { return notes >= 1 && notes <= 4094 ? notes : 4095; }

int pitchClass(int note) noexcept {
  // The remainder of a negative number is negative in C++: note -1 gives -1, which becomes 11.
  const int r = note % 12;
  return r < 0 ? r + 12 : r;
}

bool allowed(int note, int mask) noexcept { return ((mask >> pitchClass(note)) & 1) != 0; }

}  // namespace

int Tune::scaleMask(int scaleIndex, int keyIndex, int notesMask) noexcept {
  if (scaleIndex == kCustomScale) return customMask(notesMask);
  const int row = std::clamp(scaleIndex, 0, 9);
  const int m = row == kCustomScale ? customMask(notesMask) : kScaleMasks[row];
  const int k = pitchClass(keyIndex);
  // Rotates the scale within twelve bits up to its key. 2741 (C major) with key 2 becomes 2774,
  // where the note pushed past bit 11 returns as bit 1. Custom notes returned above are absolute
  // and do not follow the key.
  return ((m << k) | (m >> (12 - k))) & 4095;
}

int Tune::nearestAllowed(double x, int maskBits) noexcept {
  const auto n = static_cast<int>(std::lround(x));
  int best = kNoNote;
  double bestDistance = 0.0;
  // Six semitones either way reach every pitch class, so any non-zero mask yields a note. With 60
  // and 62 allowed, x = 61 is a tie and gives 62.
  for (int note = n - 6; note <= n + 6; ++note) {
    if (!allowed(note, maskBits)) continue;
    const double d = std::fabs(x - note);
    // Ascending order: a note within 1e-6 of the best distance is the higher one of a tie.
    if (best == kNoNote || d <= bestDistance + 1e-6) {
      best = note;
      bestDistance = d;
    }
  }
  return best;
}

int Tune::trackingLatency(double rate) noexcept {
  // A grain is two periods; the longest period Tracking corrects is 10 ms (100 Hz), and the
  // delay holds two of them and a sample of interpolation, so every grain, voiced or not, reads
  // input that has arrived and the delay never varies with the voice.
  return 2 * static_cast<int>(std::lround(kTrackingPeriodSeconds * rate)) + 2;
}

int Tune::latencyFor(bool tracks, double rate) noexcept {
  return tracks ? trackingLatency(rate) : static_cast<int>(std::lround(0.04 * rate));
}

void Tune::prepare(double rate) {
  sampleRate = rate;
  tracking = false;
  latency = latencyFor(false, rate);
  detector.prepare(rate);
  shifter.prepare(latency, grainForLatency(latency), rate);
  fade.step = fadeStep(kFadeStep20ms, rate);
  hopSeconds = detector.hop / rate;
  energyCoefficient = static_cast<float>(1.0 - std::exp(-10.0 / rate));
  noteCoefficient = static_cast<float>(1.0 - std::exp(-hopSeconds / 0.18));
  // Comes after hopSeconds, from which the speed coefficient is derived, and after the shifter's
  // rings exist, since a change of tracking restarts them.
  setParameters(ParamBlock::defaults(), false);
  reset();
}

void Tune::setParameters(const ParamBlock& block, bool enabled) noexcept {
  fade.target = enabled ? 1.0f : 0.0f;
  key = rounded(block[kKey]);
  scale = rounded(block[kScale]);
  notes = rounded(block[kNotes]);
  mask = scaleMask(scale, key, notes);
  amount = std::clamp(block[kAmount] / 100.0f, 0.0f, 1.0f);
  sustain = std::clamp(block[kSustain] / 100.0f, 0.0f, 1.0f);
  speedMs = block[kSpeed];
  shift = rounded(block[kShift]);
  rangeCents = std::max(block[kRange], 1.0f);
  const float formant = block[kFormant];
  formantRatio = formant < -12.0f ? 0.5f : static_cast<float>(std::exp2(std::min(formant, 12.0f) / 12.0));
  // The share of the remaining distance covered per hop; at 0.5 ms or less the correction lands in
  // a single hop.
  speedCoefficient = speedMs > 0.5f ? static_cast<float>(1.0 - std::exp(-hopSeconds / (speedMs * 0.001))) : 1.0f;

  const bool tracks = block.on(kTracking);
  // Only on a change, because the restart empties the input history and the marks.
  if (tracks != tracking) {
    tracking = tracks;
    latency = latencyFor(tracks, sampleRate);
    shifter.restart(latency, grainForLatency(latency), writePosition);
  }
}

void Tune::feed(const float* left, const float* right, int frames) noexcept {
  if (frames <= 0) return;
  shifter.write(writePosition, left, right, frames);
  writePosition += frames;
  // Events the last block did not render (listen runs feed alone) are simply the state now.
  if (pendingCount > 0) {
    currentRatio = pending[pendingCount - 1].ratio;
    currentPeriod = pending[pendingCount - 1].period;
    pendingCount = 0;
  }
  if (fade.fullyOff()) {
    shifter.follow(writePosition);
    return;
  }
  for (int i = 0; i < frames; ++i) {
    if (!detector.push((left[i] + right[i]) / 2.0f)) continue;
    chooseNote();
    // The hop closes on sample i, so the new ratio holds from i + 1; an offset equal to frames
    // takes effect in the next block.
    if (pendingCount < kMaxPending) pending[pendingCount++] = Event{i + 1, ratio, detector.period};
  }
}

void Tune::chooseNote() noexcept {
  const double shiftOct = shift / 12.0;
  const double previous = correction;
  double c = previous;
  if (detector.f0 > 0.0f) {
    // The pitch as a note number, with 440 Hz at 69 and one unit per semitone.
    const double e = 12.0 * std::log2(std::max(static_cast<double>(detector.f0), 1.0) / 440.0) + 69.0;
    double h = e;
    int g = 0;
    // A fresh voice or a leap of 0.75 semitone or more skips the smoothing, which would otherwise
    // drag the old note into the new one.
    if (currentNote == kNoNote || std::fabs(e - currentNote) >= 0.75) {
      smoothedNote = static_cast<float>(e);
      g = nearestAllowed(e, mask);
    } else {
      smoothedNote += static_cast<float>((e - smoothedNote) * noteCoefficient);
      h = smoothedNote;
      g = nearestAllowed(h, mask);
      if (g != currentNote) {
        // Hysteresis: the held note stays unless another is more than 0.2 semitone nearer.
        if (allowed(currentNote, mask) && std::fabs(h - currentNote) <= std::fabs(h - g) + 0.2) {
          g = currentNote;
        } else {
          smoothedNote = static_cast<float>(e);
          h = e;
        }
      }
    }
    currentNote = g;
    // g - h moves the smoothed pitch onto the note, h - e flattens the movement around it. With e
    // = 60.3, h = 60.1 and g = 60, sustain 0 gives -30 cents and sustain 1 only -10, which keeps
    // the vibrato.
    double cents = ((h - e) * (1.0 - sustain) + (g - h)) * 100.0;
    if (std::fabs(cents) < 2.0) cents = 0.0;
    const double wanted = shiftOct + amount * std::clamp(cents, -static_cast<double>(rangeCents),
                                                         static_cast<double>(rangeCents)) / 1200.0;
    c = previous + (wanted - previous) * speedCoefficient;
  } else {
    // Unvoiced: back toward the pure shift, at least 30 % of the way per hop.
    c = previous + (shiftOct - previous) * std::max(0.3, static_cast<double>(speedCoefficient));
    currentNote = kNoNote;
  }
  // Ends the endless approach, so that with no shift the ratio becomes exactly 1 and the shifter
  // can copy its grains directly.
  if (std::fabs(c - shiftOct) < 1e-6) c = shiftOct;
  correction = static_cast<float>(c);
  ratio = static_cast<float>(std::exp2(c));
}

void Tune::process(AudioBlock& block, int frames) noexcept {
  if (fade.fullyOff() || frames <= 0 || frames > kMaxBlockFrames) return;
  // Measured before rendering, which moves synthesisStart on: this is the input that the coming
  // output stands for.
  const double dry = shifter.inputEnergy(shifter.synthesisStart, frames);
  int from = 0;
  for (int k = 0; k < pendingCount; ++k) {
    const int to = std::clamp(pending[k].offset, from, frames);
    if (to > from) {
      shifter.process(wetLeft + from, wetRight + from, to - from, currentPeriod, currentRatio, formantRatio);
    }
    from = to;
    currentRatio = pending[k].ratio;
    currentPeriod = pending[k].period;
  }
  if (from < frames) {
    shifter.process(wetLeft + from, wetRight + from, frames - from, currentPeriod, currentRatio, formantRatio);
  }
  pendingCount = 0;

  double wet = 0.0;
  for (int i = 0; i < frames; ++i) {
    wet += static_cast<double>(wetLeft[i]) * wetLeft[i] + static_cast<double>(wetRight[i]) * wetRight[i];
  }
  // The per-sample coefficient compounded over the block, so the 0.1 s averaging does not depend
  // on block size.
  const double share = 1.0 - std::pow(1.0 - static_cast<double>(energyCoefficient), frames);
  dryEnergy = static_cast<float>(dryEnergy + share * (dry - dryEnergy));
  wetEnergy = static_cast<float>(wetEnergy + share * (wet - wetEnergy));

  // Shifted and formant-moved grains lose or gain level; the dry level is the reference.
  const double weight =
      std::clamp(8.0 * std::max(std::fabs(std::log2(static_cast<double>(formantRatio))),
                                std::fabs(static_cast<double>(correction))) - 1.0 / 3.0,
                 0.0, 1.0);
  // The weight is 0 up to 1/24 octave (50 cents) of shift and reaches 1 at 1/6 octave (two
  // semitones), so light correction keeps its own level.
  float gain = 1.0f;
  if (weight > 0.0) {
    // The small terms make silence over silence come out as 1 instead of dividing by zero.
    const double level = std::clamp(std::sqrt((dryEnergy + 1e-9) / (wetEnergy + 1e-9)), 0.25, 4.0);
    gain = static_cast<float>(1.0 + (level - 1.0) * weight);
  }
  // The gain runs in a straight line from the last block's value and arrives at the block's final
  // sample, so it never steps.
  const float startGain = outputGain;
  const float increment = (gain - startGain) / static_cast<float>(frames);
  outputGain = gain;

  float* left = block.channels[0];
  float* right = block.channels[1];
  if (fade.current >= 1.0f && fade.target >= 1.0f) {
    for (int i = 0; i < frames; ++i) {
      const float g = startGain + static_cast<float>(i + 1) * increment;
      left[i] = wetLeft[i] * g;
      right[i] = wetRight[i] * g;
    }
    return;
  }
  const OnOffFade::Ramp ramp = fade.advance(frames);
  for (int i = 0; i < frames; ++i) {
    const float g = startGain + static_cast<float>(i + 1) * increment;
    const float f = ramp.at(i);
    left[i] += (wetLeft[i] * g - left[i]) * f;
    right[i] += (wetRight[i] * g - right[i]) * f;
  }
}

void Tune::reset() noexcept {
  detector.clear();
  // Has to agree with the position given to shifter.clear, or the rendering would lose its fixed
  // distance behind the input.
  writePosition = 0;
  shifter.clear(0);
  shifter.outputPosition = 0;
  pendingCount = 0;
  currentRatio = 1.0f;
  currentPeriod = 0.0f;
  currentNote = kNoNote;
  smoothedNote = 0.0f;
  ratio = 1.0f;
  correction = 0.0f;
  outputGain = 1.0f;
}

}  // namespace zd::suite
