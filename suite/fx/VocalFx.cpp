// The vocal FX lane's audio path: the clock's advance, the 16-sample control grid, and every
// sample through stutter, tape stop, pitch bend, the auto filters, auto pan and auto fade.
#include "suite/fx/VocalFx.hpp"

#include <algorithm>
#include <cmath>

#include "dsp/FastMath.hpp"
#include "suite/common/SvfOutputs.hpp"

namespace zd::suite {

namespace {

struct Frame {
  float l, r;
};

// Records the first slice as it plays, then repeats it gated, each repeat quieter by the decay.
void stutter(VocalFx& fx, Frame& y) noexcept {
  // n counts the repeats and i is the place within the slice. sliceLength has to be above zero.
  const int64_t n = fx.stutterCount / fx.sliceLength;
  const int32_t i = static_cast<int32_t>(fx.stutterCount % fx.sliceLength);
  // The gain is worked out once per repeat. With a decay of 3 dB, repeat 2 plays 6 dB down.
  if (n != fx.repeatIndex) {
    fx.repeatIndex = static_cast<int32_t>(n);
    fx.repeatGain = n >= 1 && fx.stutterDecayDb > 0.0f
                        ? fastPow2(-kDbToLog2 * static_cast<float>(n) * fx.stutterDecayDb)
                        : 1.0f;
  }
  Frame s = y;
  // The first slice passes the live signal and is stored only while the stutter is active; later
  // slices read the capture.
  if (n >= 1) {
    s = {fx.captureLeft[static_cast<std::size_t>(i)], fx.captureRight[static_cast<std::size_t>(i)]};
  } else if (fx.stutterActive) {
    fx.captureLeft[static_cast<std::size_t>(i)] = y.l;
    fx.captureRight[static_cast<std::size_t>(i)] = y.r;
  }
  float gate;
  // Linear ramps at both gate edges avoid clicks. With length 100 and fade 10, samples 5 and 95
  // both get 0.5, and from 100 on the slice is silent.
  if (i >= fx.gateLength) {
    gate = 0.0f;
  } else if (i < fx.gateFade) {
    gate = static_cast<float>(i) / static_cast<float>(fx.gateFade);
  } else if (fx.gateLength - i < fx.gateFade) {
    gate = static_cast<float>(fx.gateLength - i) / static_cast<float>(fx.gateFade);
  } else {
    gate = 1.0f;
  }
  fx.stutterWet += ((fx.stutterActive ? 1.0f : 0.0f) - fx.stutterWet) * fx.stutterWetCoeff;
  // A one-pole fade only nears its end, so it is snapped. At exactly 0, process stops calling this
  // function.
  if (!fx.stutterActive && fx.stutterWet < 1e-4f) fx.stutterWet = 0.0f;
  if (fx.stutterActive && fx.stutterWet > 0.9999f) fx.stutterWet = 1.0f;
  ++fx.stutterCount;
  const float g = gate * fx.repeatGain;
  const float w = fx.stutterWet * fx.stutterMix;
  if (w >= 1.0f) {
    y = {s.l * g, s.r * g};
  } else {
    y.l += w * (s.l * g - y.l);
    y.r += w * (s.r * g - y.r);
  }
}

float tapeAt(const VocalFx& fx, const std::vector<float>& tape, int64_t index) noexcept {
  if (index < fx.tapeStart) return 0.0f;  // before the last reset: silence
  // Indices grow without wrapping and the mask folds them into the ring, which requires a
  // power-of-two length.
  return tape[static_cast<std::size_t>(static_cast<uint64_t>(index) & fx.tapeMask)];
}

// The forward 4-point cubic at a fractional tape index.
float readTape(const VocalFx& fx, const std::vector<float>& tape, int64_t o, float f) noexcept {
  // Reads one sample before and two after o, so the head has to trail the newest write by two
  // samples to find current data. The curve passes through p0 at f = 0 and p1 at f = 1.
  const float pm1 = tapeAt(fx, tape, o - 1);
  const float p0 = tapeAt(fx, tape, o);
  const float p1 = tapeAt(fx, tape, o + 1);
  const float p2 = tapeAt(fx, tape, o + 2);
  return p0 + f * (0.5f * (p1 - pm1) +
                   f * (pm1 - 2.5f * p0 + 2.0f * p1 - 0.5f * p2 + f * (1.5f * (p0 - p1) + 0.5f * (p2 - pm1))));
}

// The read head slows to a stop behind the write head, or speeds up again from where the live
// signal is.
void tapeStop(VocalFx& fx, Frame& y) noexcept {
  float speed = fx.tapeSpeed;
  // State 1 slows down, 2 speeds up, 3 fades back to the live signal and 0 is idle. With power 2,
  // halfway through the stop the speed is 0.25.
  if (fx.tapeState == 1) {
    const double n = static_cast<double>(fx.tapeCount) / static_cast<double>(fx.stopLength);
    speed = n < 1.0 ? static_cast<float>(std::pow(1.0 - n, static_cast<double>(fx.tapePower))) : 0.0f;
    ++fx.tapeCount;
  } else if (fx.tapeState == 2) {
    const double n = static_cast<double>(fx.tapeCount) / static_cast<double>(fx.startLength);
    speed = n < 1.0 ? static_cast<float>(std::pow(n, static_cast<double>(fx.tapePower))) : 1.0f;
    ++fx.tapeCount;
    if (fx.tapeCount >= fx.startLength) {
      // At full speed the tape output is faded away linearly, 20 ms for a full fade.
      fx.tapeState = 3;
      fx.tapeWetTarget = 0.0f;
      fx.tapeWetStep = static_cast<float>(50.0 / fx.sampleRate);
    }
  }
  fx.tapeSpeed = speed;
  // At speed 1 the head keeps its distance from the write head; any lower speed lets it fall
  // further behind.
  fx.tapeRead += speed;
  // Below an eighth of full speed the level drops with the speed, 0.0625 giving 0.5, so a stopped
  // head does not hold a constant sample value.
  const float level = speed >= 0.125f ? 1.0f : 8.0f * speed;
  Frame t{0.0f, 0.0f};
  if (level > 0.0f) {
    const int64_t o = static_cast<int64_t>(fx.tapeRead);
    const float f = static_cast<float>(fx.tapeRead - static_cast<double>(o));
    t = {readTape(fx, fx.tapeLeft, o, f) * level, readTape(fx, fx.tapeRight, o, f) * level};
  }
  if (fx.tapeWet < fx.tapeWetTarget) {
    fx.tapeWet = std::min(fx.tapeWet + fx.tapeWetStep, fx.tapeWetTarget);
  } else if (fx.tapeWet > fx.tapeWetTarget) {
    fx.tapeWet = std::max(fx.tapeWet - fx.tapeWetStep, fx.tapeWetTarget);
  }
  y.l += fx.tapeWet * (t.l - y.l);
  y.r += fx.tapeWet * (t.r - y.r);
  // State 0 ends the calls from process, and speed 1 is restored for the next stop.
  if (fx.tapeState == 3 && fx.tapeWet <= 0.0f) {
    fx.tapeState = 0;
    fx.tapeSpeed = 1.0f;
  }
}

void pitchBend(VocalFx& fx, Frame& y) noexcept {
  if (!(fx.bendWet > 0.0f || fx.bendActive)) {
    fx.bendLines[0].write(y.l);  // the lines keep the recent history for the next bend
    fx.bendLines[1].write(y.r);
    return;
  }
  // The glide runs in semitones, so equal steps are equal musical intervals; +12 gives ratio 2 and
  // -12 gives 0.5.
  fx.bendSemitones += (fx.bendTarget - fx.bendSemitones) * fx.bendCoeff;
  const float ratio = std::exp2(fx.bendSemitones * (1.0f / 12.0f));
  const float sl = fx.bendLines[0].process(y.l, ratio, 2.0f);
  const float sr = fx.bendLines[1].process(y.r, ratio, 2.0f);
  fx.bendWet += ((fx.bendActive ? fx.bendMix : 0.0f) - fx.bendWet) * fx.bendWetCoeff;
  // Snapping to zero lets the next sample take the early branch, which only feeds the lines.
  if (!fx.bendActive && fx.bendWet < 1e-4f) fx.bendWet = 0.0f;
  y.l += fx.bendWet * (sl - y.l);
  y.r += fx.bendWet * (sr - y.r);
}

void autoFilters(VocalFx& fx, Frame& y) noexcept {
  if (fx.highPassWet > 0.0f) {
    const SvfOutputs l = svfRun(fx.highPassSvf[0], y.l);
    const SvfOutputs r = svfRun(fx.highPassSvf[1], y.r);
    // Input minus k * band minus low is the filter's high-pass output, so a wet of 1 leaves just
    // the highs and lower values remove part of the rest.
    y.l -= fx.highPassWet * (fx.highPassSvf[0].k * l.band + l.low);
    y.r -= fx.highPassWet * (fx.highPassSvf[1].k * r.band + r.low);
  }
  if (fx.lowPassWet > 0.0f) {
    const float l = svfRun(fx.lowPassSvf[0], y.l).low;
    const float r = svfRun(fx.lowPassSvf[1], y.r).low;
    y.l += fx.lowPassWet * (l - y.l);
    y.r += fx.lowPassWet * (r - y.r);
  }
}

void autoPanAndFade(VocalFx& fx, Frame& y) noexcept {
  fx.autoPan += (fx.autoPanTarget - fx.autoPan) * fx.autoPanCoeff;
  if (fx.autoPan != 0.0f) {  // equal power, unity at the centre
    constexpr float kQuarterPi = 0.785398163397448f;
    constexpr float kSqrt2 = 1.41421356237310f;
    // Pan -1 to 1 maps to 0 to 90 degrees. At -1 the left gain is 1.414 and the right 0; at the
    // centre both are 1.
    const float theta = fx.autoPan * kQuarterPi + kQuarterPi;
    y.l *= kSqrt2 * std::cos(theta);
    y.r *= kSqrt2 * std::sin(theta);
  }
  fx.autoFadeGain += (fx.autoFadeTarget - fx.autoFadeGain) * fx.autoFadeCoeff;
  y.l *= fx.autoFadeGain;
  y.r *= fx.autoFadeGain;
}

}  // namespace

void VocalFx::process(AudioBlock& block, int frames) noexcept {
  // An unprepared tape has no storage to index, so the block passes unchanged and the clock stays
  // put.
  if (!framesInContract(frames) || tapeLeft.empty()) return;
  // At 120 BPM and 48 kHz a quarter note lasts 24000 samples.
  const double rate = tempo / (60.0 * sampleRate);  // quarter notes per sample
  if (fade.fullyOff()) {
    position += frames * rate;  // the clock runs on while the lane is off
    return;
  }
  const OnOffFade::Ramp ramp = fade.advance(frames);
  float* left = block.channels[0];
  float* right = block.channels[1];
  for (int done = 0; done < frames;) {
    // The lane is evaluated only on 16-sample boundaries that carry over between blocks. Starting
    // at counter 10, a 20-frame block runs as pieces of 6 and 14.
    if (updateCounter == 0) runLane(16);
    const int piece = std::min(frames - done, 16 - updateCounter);
    for (int i = done; i < done + piece; ++i) {
      const Frame x{left[i], right[i]};
      const float e = std::fabs((x.l + x.r) * 0.5f);
      // The envelope follows the untouched input's mid level, so the effects below do not feed
      // back into it.
      envelope += (e - envelope) * (e > envelope ? envAttack : envRelease);
      Frame y = x;
      if (stutterWet > 0.0f || stutterActive) stutter(*this, y);
      // The tape records after the stutter and even while the tape stop is idle, so a stop has
      // recent material to read at once.
      const std::size_t at = static_cast<std::size_t>(static_cast<uint64_t>(tapeWrite) & tapeMask);
      tapeLeft[at] = y.l;
      tapeRight[at] = y.r;
      if (tapeState != 0) tapeStop(*this, y);
      pitchBend(*this, y);
      autoFilters(*this, y);
      autoPanAndFade(*this, y);
      const float f = ramp.at(i);
      if (f >= 1.0f) {
        left[i] = y.l;
        right[i] = y.r;
      } else {
        // During the on/off fade the result is blended with the unprocessed input kept in x.
        left[i] = x.l + f * (y.l - x.l);
        right[i] = x.r + f * (y.r - x.r);
      }
      ++tapeWrite;
    }
    // The clock moves after the piece is rendered, so runLane sees the position of the piece's
    // first sample.
    position += piece * rate;
    updateCounter = (updateCounter + piece) % 16;
    done += piece;
  }
}

}  // namespace zd::suite
