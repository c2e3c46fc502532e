// The vocal FX lane's set-up and its control update: the clock's place, the step states and the
// targets each effect follows until the next update.
#include <algorithm>
#include <cmath>

#include "dsp/FastMath.hpp"
#include "suite/fx/LaneClock.hpp"
#include "suite/ModuleParams.hpp"
#include "suite/common/SvfOutputs.hpp"
#include "suite/fx/VocalFx.hpp"
#include "suite/fx/VocalFxParams.hpp"

namespace zd::suite {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Both resting values are log2 of hertz because followFilter glides in octaves. An inactive
// high-pass drifts to 20 Hz and an inactive low-pass to 20 kHz.
constexpr float kRestingHighPassLog2 = 4.321928f;   // log2 20
constexpr float kRestingLowPassLog2 = 14.287712f;   // log2 20000

// Rounds before clamping, so a stored 2.6 selects entry 3 and an out-of-range value still gives a
// valid table index.
int listIndex(float v, int last) noexcept { return std::clamp(static_cast<int>(std::lroundf(v)), 0, last); }

// Damping is the reciprocal of resonance: 0.5 gives 2. The 0.05 floor caps the damping at 20 and
// keeps a zero setting from dividing by zero.
float dampingOf(float resonance) noexcept { return 1.0f / std::max(0.05f, resonance); }

// Both filters of a pair get the same design, so the two stay matched.
void designPair(SvfBandPass (&svf)[2], double hz, float k, double sampleRate) noexcept {
  for (SvfBandPass& f : svf) svfDesign(f, hz, k, sampleRate);
}

// The filter shapes: "Sweep", "Sweep Back", "Sine", "Triangle", "Square", "Random", "Envelope".
double filterShape(int shape, double r, int64_t periodId, uint32_t stream, double envShape) noexcept {
  // The result is a place between the "from" cut-off (0) and the "to" cut-off (1). At r = 0.25 the
  // sine and the triangle both give 0.5, while the square still gives 0.
  switch (shape) {
    case 0: return r;
    case 1: return 1.0 - r;
    case 2: return 0.5 - 0.5 * std::cos(2.0 * kPi * r);
    case 3: return 1.0 - std::fabs(2.0 * r - 1.0);
    case 4: return r < 0.5 ? 0.0 : 1.0;
    case 5: return laneHash(periodId, stream);
    default: return envShape;
  }
}

// What tells one auto filter from the other: its parameter indices, its random stream and its
// resting cut-off. followFilter holds no other knowledge of which filter it drives.
struct FilterRows {
  std::size_t shape, rate, from, to;
  uint32_t stream;
  float restingLog2;
};

// One auto filter's log cut-off and wet toward this update's targets.
void followFilter(const VocalFx& fx, const FilterRows& rows, const StepState& s, const LanePlace& place,
                  double envShape, SvfBandPass (&svf)[2], float& logCutoff, float& wet) noexcept {
  // These stand when the effect is inactive: the cut-off heads for rest while the wet share fades
  // out, so switching off is gradual.
  float targetLog = rows.restingLog2;
  float targetWet = 0.0f;
  if (s.active) {
    const RatePhase period = ratePhase(listIndex(fx.param(rows.rate), 7), place);
    const int shape = listIndex(fx.param(rows.shape), 6);
    // With a step pattern, the two sweeps stretch over the whole run of steps. The other shapes,
    // and any shape without a pattern, keep the phase of the chosen rate.
    const double r = s.hasPattern && shape <= 1 ? s.runFraction : std::clamp(period.phase, 0.0, 1.0);
    const double shaped = filterShape(shape, r, period.id, rows.stream, envShape);
    const double from = std::log2(static_cast<double>(fx.param(rows.from)));
    const double to = std::log2(static_cast<double>(fx.param(rows.to)));
    // Interpolating in log2 makes the sweep even in octaves: halfway from 200 Hz to 3200 Hz is 800
    // Hz, not 1700 Hz.
    targetLog = static_cast<float>(from + (to - from) * shaped);
    targetWet = 1.0f;
    if (wet <= 0.0f) {  // coming in from silence: no glide from wherever it rested
      for (SvfBandPass& f : svf) f.clear();
      logCutoff = targetLog;
    }
  }
  logCutoff += (targetLog - logCutoff) * fx.cutoffCoeff;
  wet += (targetWet - wet) * fx.filterWetCoeff;
  // An exponential fade only creeps toward zero, so it is cut off here. The exact zero is what
  // lets the next activation clear the filters and start without a glide. An activation before
  // that glides from the present cut-off.
  if (!s.active && wet < 0.001f) wet = 0.0f;
}

}  // namespace

// Sizes the buffers and derives the rate-dependent coefficients, then loads the default parameters
// and resets. The defaults must precede reset, which designs the filters from the resonance
// values. Any parameter values written before this call are replaced.
void VocalFx::prepare(double rate) {
  sampleRate = rate;
  fade.step = fadeStep(kFadeStep20ms, rate);
  fade.target = 0.0f;

  // The size is rounded up to a power of two so that tapeMask can wrap positions with a bitwise
  // and. At 48 kHz, 6.6 seconds need about 316800 samples and get 524288. The length exceeds the 6
  // second limit laneTape puts on a stop.
  std::size_t tapeSize = 1024;
  const std::size_t tapeWanted = static_cast<std::size_t>(6.6 * rate);
  while (tapeSize < tapeWanted) tapeSize <<= 1;
  tapeLeft.assign(tapeSize, 0.0f);
  tapeRight.assign(tapeSize, 0.0f);
  tapeMask = static_cast<uint32_t>(tapeSize - 1);
  // Starting above zero keeps the read position, which laneTape sets 4 samples behind the write
  // position, from going negative.
  tapeWrite = 16;
  tapeStart = 0;

  // Room for two seconds of capture. laneStutter limits its slice to 4 samples less than this.
  const std::size_t capture = static_cast<std::size_t>(2.0 * rate) + 8;
  captureLeft.assign(capture, 0.0f);
  captureRight.assign(capture, 0.0f);
  captureCapacity = static_cast<int32_t>(capture);

  // The filter coefficients are applied once per control update and have the 16-sample interval
  // built in: 16 samples over 6 ms gives the 8000/3. Changing the interval means changing both
  // numerators. The coefficients further down are in per-sample form, where the numerator is one
  // over the time constant, so 400 stands for 2.5 ms.
  cutoffCoeff = static_cast<float>(1.0 - std::exp(-8000.0 / (3.0 * rate)));
  filterWetCoeff = static_cast<float>(1.0 - std::exp(-4000.0 / (3.0 * rate)));
  autoFadeCoeff = static_cast<float>(1.0 - std::exp(-400.0 / rate));
  envAttack = static_cast<float>(1.0 - std::exp(-200.0 / rate));
  envRelease = static_cast<float>(1.0 - std::exp(-25.0 / (3.0 * rate)));
  bendWetCoeff = static_cast<float>(1.0 - std::exp(-125.0 / rate));
  bendCoeff = static_cast<float>(1.0 - std::exp(-500.0 / rate));
  stutterWetCoeff = static_cast<float>(1.0 - std::exp(-2000.0 / (3.0 * rate)));

  const float window = static_cast<float>(0.024 * rate);
  // The line holds at least 26 ms and 16 samples, whatever the window's own needs.
  const int lineFloats = static_cast<int>(0.026 * rate) + 16;
  // What remains of the line after the window and 4 spare samples: about 108 samples at 48 kHz,
  // where the window is 1152.
  const int baseRoom = std::max(2, lineFloats - static_cast<int>(std::ceil(window)) - 4);
  for (PitchShiftLine& line : bendLines) line.prepare(window, baseRoom);

  for (std::size_t i = 0; i < kRows; ++i) params[i] = kModuleParams[idx::vfxFirst + i].def;
  reset();
}

// Returns the effects to rest but keeps the clock, the parameters and the write position.
void VocalFx::reset() noexcept {
  // Moving the start mark up to the write position disowns the old tape audio without clearing the
  // long buffers.
  tapeStart = tapeWrite;

  stutterActive = false;
  stutterCount = 0;
  sliceLength = 1;
  stutterWet = 0.0f;
  repeatGain = 1.0f;
  repeatIndex = 0;

  tapeState = 0;
  tapeCount = 0;
  tapeWet = 0.0f;
  tapeWetTarget = 0.0f;
  tapeSpeed = 1.0f;
  tapeRead = 0.0;
  tapeWasActive = false;

  for (SvfBandPass& f : highPassSvf) f.clear();
  for (SvfBandPass& f : lowPassSvf) f.clear();
  highPassLog2 = kRestingHighPassLog2;
  lowPassLog2 = kRestingLowPassLog2;
  highPassWet = 0.0f;
  lowPassWet = 0.0f;

  autoPanTarget = 0.0f;
  autoPan = 0.0f;
  autoFadeTarget = 1.0f;
  autoFadeGain = 1.0f;
  envelope = 0.0f;
  envelopeDb = -120.0f;

  for (PitchShiftLine& line : bendLines) line.clear();
  updateCounter = 0;
  bendWet = 0.0f;
  bendTarget = 0.0f;
  bendSemitones = 0.0f;
  bendWasActive = false;
  bendTime = 0;
  bendRun = -1;

  designPair(highPassSvf, 20.0, dampingOf(param(vfx::ahpRes)), sampleRate);
  // The limit keeps the cut-off below half the sample rate: at 32 kHz it becomes 15040 Hz instead
  // of 20000 Hz.
  designPair(lowPassSvf, std::min(20000.0, 0.47 * sampleRate), dampingOf(param(vfx::alpRes)), sampleRate);
}

// The lane position is worked out once and shared, so all seven effects see the same step.
// samplesPerUpdate only advances the pitch bend's time; the filter glides do not scale with it.
void VocalFx::runLane(int samplesPerUpdate) noexcept {
  const LanePlace place = placeOnLane(position, barStart, beatsPerBar, beatUnit, listIndex(param(vfx::len), 3));
  currentStep = place.step;

  // Both tables follow the order of vfx::Effect, because j is at once the row here, the index into
  // state and the bit in the mask. Reordering one alone would drive an effect from another's
  // switch or pattern.
  static constexpr std::size_t kOn[7] = {vfx::stutOn, vfx::tapeOn, vfx::ahpOn, vfx::alpOn,
                                         vfx::panOn,  vfx::fadeOn, vfx::bendOn};
  static constexpr std::size_t kSteps[7] = {vfx::stutSteps, vfx::tapeSteps, vfx::ahpSteps, vfx::alpSteps,
                                            vfx::panSteps,  vfx::fadeSteps, vfx::bendSteps};
  StepState state[7];
  uint32_t mask = 0;
  for (int j = 0; j < 7; ++j) {
    state[j] = stepState(param(kOn[j]), param(kSteps[j]), place);
    if (state[j].active) mask |= 1u << j;
  }
  activeMask = mask;

  // The tiny offset keeps the logarithm finite when the envelope is zero.
  envelopeDb = kLog2ToDb * fastLog2(envelope + 1e-15f);
  // Maps -45 dB to 0 and -10 dB to 1 for the "Envelope" filter shape; -27.5 dB lands at 0.5.
  const double envShape = std::clamp((envelopeDb + 45.0) / 35.0, 0.0, 1.0);

  laneStutter(state[vfx::kStutter].active);
  laneTape(state[vfx::kTape].active, place.barLength);
  // The auto filters.
  followFilter(*this, {vfx::ahpShape, vfx::ahpRate, vfx::ahpFrom, vfx::ahpTo, 72u, kRestingHighPassLog2},
               state[vfx::kHighPass], place, envShape, highPassSvf, highPassLog2, highPassWet);
  // The stream number differs from the high-pass's 72 and the pan's 80, so the random shapes do
  // not share a key even within the same period.
  followFilter(*this, {vfx::alpShape, vfx::alpRate, vfx::alpFrom, vfx::alpTo, 76u, kRestingLowPassLog2},
               state[vfx::kLowPass], place, envShape, lowPassSvf, lowPassLog2, lowPassWet);
  highPassHz = std::exp2(highPassLog2);
  lowPassHz = std::exp2(lowPassLog2);
  // The designs are renewed on every update, active or not, so the cut-off keeps moving while an
  // effect fades out. Only the low-pass design is limited by the sample rate; lowPassHz keeps the
  // unlimited value.
  designPair(highPassSvf, highPassHz, dampingOf(param(vfx::ahpRes)), sampleRate);
  designPair(lowPassSvf, std::min(static_cast<double>(lowPassHz), 0.47 * sampleRate), dampingOf(param(vfx::alpRes)),
             sampleRate);

  lanePan(state[vfx::kPan].active, place);
  laneFade(state[vfx::kFade], place);
  laneBend(state[vfx::kBend], place, samplesPerUpdate);
}

// Stutter: a slice is measured when a step run begins.
void VocalFx::laneStutter(bool stutterOn) noexcept {
  // The slice length is fixed on the update where stutter turns on. A new division or tempo
  // therefore waits for the next time it turns on.
  if (stutterOn && !stutterActive) {
    static constexpr double kBeats[6] = {1.0, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125};
    const int div = std::max(0, static_cast<int>(std::lroundf(param(vfx::stutDiv))));
    const double beats = div <= 5 ? kBeats[div] : 0.0625;
    // A quarter of a beat at 120 BPM and 48 kHz is 0.25 * 0.5 * 48000 = 6000 samples.
    const long slice = std::lround(beats * 60.0 / tempo * sampleRate);
    sliceLength = static_cast<int32_t>(std::max(64L, std::min(static_cast<long>(captureCapacity) - 4, slice)));
    stutterCount = 0;
    repeatIndex = 0;
    repeatGain = 1.0f;
  }
  stutterActive = stutterOn;
  // Gate, decay and mix are read again on every update, so they do change during a run. A
  // 6000-sample slice with a 50 % gate sounds for 3000 samples. The fade is at most a quarter of
  // the gate or 2 ms, whichever is shorter, with a floor of 2 samples.
  gateLength = std::max(8, static_cast<int32_t>(sliceLength * static_cast<double>(param(vfx::stutGate)) * 0.01));
  gateFade = std::max(2, std::min(gateLength >> 2, static_cast<int32_t>(0.002 * sampleRate)));
  stutterDecayDb = param(vfx::stutDecay);
  stutterMix = static_cast<float>(param(vfx::stutMix) * 0.01);
}

// Tape: a stop begins with the step run; its end starts the restart.
void VocalFx::laneTape(bool tapeOn, double barLength) noexcept {
  const double e = barLength;
  const double spb = sampleRate * 60.0 / tempo;  // samples per quarter note
  // Curve 0 gives an exponent of 0.5 and curve 100 gives 4. The value is latched into tapePower
  // only when a stop or a restart begins.
  const float power = static_cast<float>(std::exp2(param(vfx::tapeCurve) * 0.03 - 1.0));
  // A fresh activation begins a new stop from any state, even in the middle of a restart or a
  // release.
  if (tapeOn && !tapeWasActive) {
    const int t = static_cast<int>(std::lroundf(param(vfx::tapeTime)));
    static constexpr double kStopBeats[4] = {0.25, 0.5, 1.0, 2.0};
    // Entries 0 to 3 are beats, 4 is one bar and anything else is two bars, with the bar length in
    // quarter notes. Two bars of 4/4 at 120 BPM last 4 seconds; at 60 BPM they would last 8 and be
    // cut to 6.
    const double w = t >= 0 && t <= 3 ? kStopBeats[t] : (t == 4 ? e : 2.0 * e);
    stopLength = std::max<int64_t>(64, std::min<int64_t>(std::lround(spb * w), static_cast<int64_t>(6.0 * sampleRate)));
    tapePower = power;
    tapeState = 1;
    tapeCount = 0;
    tapeSpeed = 1.0f;
    tapeRead = static_cast<double>(tapeWrite - 4);
    tapeWetTarget = 1.0f;
    // A rise from 0 to 1 in 2 ms at one step per sample; the release below uses 8 ms.
    tapeWetStep = static_cast<float>(500.0 / sampleRate);
  } else if (!tapeOn && tapeWasActive && tapeState == 1) {
    // Reached only if the tape is still stopping when the effect turns off. A start setting of 0
    // just fades the tape out; 1 to 4 spin it up over 0.25, 0.5, 1 or 2 beats.
    const int s = static_cast<int>(std::lroundf(param(vfx::tapeStart)));
    if (s <= 0) {
      tapeState = 3;
      tapeWetTarget = 0.0f;
      tapeWetStep = static_cast<float>(125.0 / sampleRate);
    } else {
      static constexpr double kStartBeats[4] = {0.25, 0.5, 1.0, 2.0};
      const double b = kStartBeats[std::min(s, 4) - 1];
      startLength =
          std::max<int64_t>(64, std::min<int64_t>(std::lround(spb * b), static_cast<int64_t>(4.0 * sampleRate)));
      tapePower = power;
      tapeState = 2;
      tapeCount = 0;
      tapeSpeed = 0.0f;
      // The restart reads from just behind the current write position, not from where the stop
      // came to rest.
      tapeRead = static_cast<double>(tapeWrite - 4);
    }
  }
  // Stored after both edge tests, which compare it with the new state.
  tapeWasActive = tapeOn;
  tapeSpeedDisplay = tapeState != 0 ? tapeSpeed : 1.0f;
}

void VocalFx::lanePan(bool active, const LanePlace& place) noexcept {
  if (active) {
    static constexpr int kNumerator[9] = {0, 2, 3, 4, 5, 6, 7, 9, 12};
    static constexpr int kUnit[9] = {0, 4, 4, 4, 4, 8, 8, 8, 8};
    // Entry 0 takes the lane's own signature; the others give the pan a signature of its own, such
    // as 7/8, against the lane's bars.
    const int sig = listIndex(param(vfx::panSig), 8);
    const int c = sig == 0 ? (beatsPerBar < 1 ? 4 : beatsPerBar) : kNumerator[sig];
    const int u = sig == 0 ? (beatUnit < 1 ? 4 : beatUnit) : kUnit[sig];
    // So 6/8 has 2 beats and 12/8 has 4, while 3/8 and 6/4 keep their plain count.
    const int beats = c % 3 == 0 && c >= 6 && u == 8 ? c / 3 : c;  // compound time counts dotted beats
    // z is the bar and yb the beat, both in quarter notes: 6/8 gives 3 and 1.5.
    const double z = 4.0 * c / u;
    const double yb = 4.0 * c / (static_cast<double>(beats) * u);
    int64_t g;
    double d;
    if (sig == 0) {
      g = place.bar;
      d = place.inBar;
    } else {
      // With its own signature, the pan counts bars from position zero and ignores barStart.
      g = static_cast<int64_t>(std::floor(position / z));
      d = position - static_cast<double>(g) * z;
    }
    const int rate = listIndex(param(vfx::panRate), 6);
    double phase;
    int64_t periodId;
    if (rate <= 2) {
      const int64_t bars = rate == 0 ? 4 : (rate == 1 ? 2 : 1);
      // The double modulo keeps v non-negative for bars before zero: with 4 bars, g = -1 gives v =
      // 3 and period -1.
      const int64_t v = ((g % bars) + bars) % bars;
      phase = (d / z + static_cast<double>(v)) / static_cast<double>(bars);
      periodId = (g - v) / bars;
    } else {
      const double period = rate == 3 ? 0.5 * z : (rate == 4 ? yb : (rate == 5 ? 0.5 * yb : 0.25 * yb));
      const double n = std::floor(d / period);
      phase = (d - n * period) / period;
      // Spacing the bars 64 apart keeps period ids distinct. The table's signatures need at most
      // 28 periods a bar, for 7/8 in quarter beats.
      periodId = 64 * g + static_cast<int64_t>(n);
    }
    const double turn = static_cast<double>(param(vfx::panPhase)) / 360.0;
    // Adds the phase offset and wraps to one turn: 270 degrees plus phase 0.5 is 1.25, which
    // becomes 0.25.
    const double a = turn + phase - std::floor(turn + phase);
    double value;
    switch (listIndex(param(vfx::panShape), 6)) {
      case 0: value = std::sin(2.0 * kPi * a); break;
      // A triangle aligned with the sine: 0 at a = 0, +1 at 0.25 and -1 at 0.75.
      case 1: value = 1.0 - 4.0 * std::fabs(a - 0.25 - std::floor(a + 0.25)); break;
      case 2: value = a < 0.5 ? -1.0 : 1.0; break;
      case 3: value = 2.0 * a - 1.0; break;
      case 4: value = 1.0 - 2.0 * a; break;
      case 5: value = laneHash(periodId, 80u) * 2.0 - 1.0; break;
      default: {  // "Beat Walk": a step per beat from -1 to +1
        // One beat leaves nowhere to walk and would divide by zero below, so the pan stays
        // centred.
        if (beats < 2) {
          value = 0.0;
        } else {
          const int64_t x = beats;
          // The phase offset turns into whole beats here: 90 degrees in a four-beat bar starts one
          // beat later. The walk then visits -1, -1/3, 1/3 and 1, whatever the rate setting.
          const int64_t beat = static_cast<int64_t>(std::floor(d / yb)) +
                               std::lroundf(param(vfx::panPhase) / 360.0f * static_cast<float>(beats));
          const int64_t walk = ((x + beat % x) % x) % x;
          value = static_cast<double>(walk) * 2.0 / static_cast<double>(x - 1) - 1.0;
        }
        break;
      }
    }
    autoPanTarget = static_cast<float>(value * param(vfx::panDepth) * 0.01);
  } else {
    autoPanTarget = 0.0f;
  }
  // Ends the glide to the centre at exactly zero.
  if (autoPanTarget == 0.0f && std::fabs(autoPan) < 1e-5f) autoPan = 0.0f;
  // Smoothing 0 still leaves a 1 ms glide, and 100 gives 81 ms.
  const double panMs = 0.8 * param(vfx::panSmooth) + 1.0;
  autoPanCoeff = panMs > 0.0 ? static_cast<float>(1.0 - std::exp(-1.0 / (0.001 * sampleRate * panMs))) : 1.0f;
  panDisplay = autoPanTarget;
}

void VocalFx::laneFade(const StepState& fadeState, const LanePlace& place) noexcept {
  if (fadeState.active) {
    const RatePhase period = ratePhase(listIndex(param(vfx::fadeRate), 7), place);
    const int shape = listIndex(param(vfx::fadeShape), 5);
    // The first four shapes span the run when there is a pattern; the square and the cosine always
    // repeat at the chosen rate.
    const double y = fadeState.hasPattern && shape <= 3 ? fadeState.runFraction : std::clamp(period.phase, 0.0, 1.0);
    double shaped;
    switch (shape) {
      case 0: shaped = (1.0 - y) * (1.0 - y); break;
      case 1: shaped = y * y; break;
      case 2: shaped = std::pow(std::sin(kPi * y), 2.0); break;
      case 3: shaped = 1.0 - std::pow(std::sin(kPi * y), 2.0); break;
      case 4: shaped = y < 0.5 ? 1.0 : 0.0; break;
      default: shaped = 0.5 + 0.5 * std::cos(2.0 * kPi * y); break;
    }
    // Depth sets how far the shape may pull the gain down: where the shape is 0, a depth of 50
    // leaves 0.5 and a depth of 100 leaves silence.
    autoFadeTarget = static_cast<float>(1.0 - param(vfx::fadeDepth) * 0.01 * (1.0 - shaped));
  } else {
    autoFadeTarget = 1.0f;
  }
  fadeDisplay = autoFadeGain;
}

// Pitch bend: restarts when a run begins.
void VocalFx::laneBend(const StepState& bend, const LanePlace& place, int samplesPerUpdate) noexcept {
  // Identifies what the bend belongs to: the run of steps, or the lane cycle when there is no
  // pattern. A change while active restarts the bend's time.
  const int32_t run = static_cast<int32_t>(bend.hasPattern ? bend.runId : place.cycle);
  if (bend.active) {
    if (!bendWasActive) {
      bendTime = 0;
      bendRun = run;
      // The lines restart only once the bend has faded out completely. If it is still sounding,
      // the pitch glides on from where it is, which avoids a jump.
      if (bendWet <= 0.0f) {
        bendSemitones = 0.0f;
        for (PitchShiftLine& line : bendLines) line.restartPhase();
      }
    } else if (run != bendRun) {
      bendTime = 0;
      bendRun = run;
    }
  }
  const double depth = std::clamp(static_cast<double>(param(vfx::bendDepth)), 0.0, 12.0);
  const int bendShape = listIndex(param(vfx::bendShape), 4);
  const int timeIndex = listIndex(param(vfx::bendTime), 5);
  double progress;
  if (timeIndex == 0) {  // "Run"
    progress = bend.hasPattern ? bend.runFraction : std::clamp(place.lanePos, 0.0, 1.0);
  } else {
    static constexpr double kBendBeats[4] = {0.25, 0.5, 1.0, 2.0};
    const double length = timeIndex <= 4 ? kBendBeats[timeIndex - 1] : place.barLength;
    const double spb = sampleRate * 60.0 / tempo;  // samples per quarter note
    // With one beat at 120 BPM and 48 kHz, 6000 elapsed samples give 6000 / 24000 = 0.25.
    progress = static_cast<double>(bendTime) / std::max(1.0, spb * length);
    // The last shape wraps and repeats; the others stop at 1 and hold their final pitch until a
    // restart.
    progress = bendShape == 4 ? progress - std::floor(progress) : std::min(progress, 1.0);
  }
  double target;
  switch (bendShape) {
    // At depth 12 and progress 0.25, shape 0 gives -12 * 0.125 = -1.5 semitones. Shape 3 runs the
    // other way, starting at full depth below and rising to the original pitch.
    case 0: target = -depth * std::pow(progress, 1.5); break;
    case 1: target = depth * (1.0 - (1.0 - progress) * (1.0 - progress)); break;
    case 2: target = -depth * std::pow(std::sin(kPi * progress), 2.0); break;
    case 3: target = -depth * std::pow(1.0 - progress, 3.0); break;
    default: target = 0.5 * depth * std::sin(2.0 * kPi * progress); break;
  }
  if (bend.active) {
    // Time advances after it is used, so the first update of a bend sees progress 0.
    bendTime += samplesPerUpdate;
  } else {
    target = 0.0;
  }
  bendActive = bendWasActive = bend.active;
  bendTarget = static_cast<float>(target);
  bendMix = std::clamp(param(vfx::bendMix), 0.0f, 100.0f) * 0.01f;
  bendDisplay = bendWet > 0.0f ? bendSemitones : 0.0f;
}

}  // namespace zd::suite
