/*
 * Cuts audio into pieces of at most 256 frames and takes them in place through three parts, front,
 * bands and back, each stage carrying its own state from piece to piece. process runs the three
 * parts on each piece in turn; the stretch calls run one part over many pieces, and some of those
 * divide again into a half that fills a stretch buffer and a half that reads it. prepare must come
 * first, as the processing calls return at once without it, and apply then turns a settings block
 * into stage parameters and ramp targets. Since the stages have memory, pieces must arrive in song
 * order, and both halves of a part must be given the same frame count.
 */
#include "master/engine/Engine.hpp"

#include <algorithm>
#include <cmath>

#include "master/engine/MasterLimiter.hpp"
#include "master/Tables.hpp"
#include "zuzo/measure/WorkSplit.hpp"

namespace zd::master {
namespace {

using namespace settings;

// The saturator type prepare leaves the glue in until applyGlue sets one of 0 to 2 from the
// settings.
constexpr int32_t kTapeMode = 1;

// 0 dB gives exactly 1, which the tests for a unity gain in inputGainPiece and backPiece depend
// on; -6 dB gives about 0.501.
float dbToGain(float db) noexcept { return static_cast<float>(std::pow(10.0, static_cast<double>(db) / 20.0)); }

// One-pole coefficient for a time constant in milliseconds at fs.
float msCoefficient(double ms, double fs) noexcept { return static_cast<float>(std::exp(-1.0 / (ms * fs / 1000.0))); }

// Switches are stored as floats; exactly 0.5 counts as off.
bool on(const ChainSettings& s, int index) noexcept { return s[index] > 0.5f; }

void gainRamp(float* x, const Ramp::Span& r) noexcept {
  if (x == nullptr) return;  // the absent second channel of a mono song
  for (int32_t j = 0; j < r.frames; ++j) x[j] *= r.at(j);
}

// The block from `done` frames on; a mono song's absent second channel stays absent.
AudioBlock from(AudioBlock block, int64_t done) noexcept {
  // An offset added to a null pointer would no longer compare as null, and the later checks for a
  // mono song would miss it.
  return AudioBlock{{block.channels[0] + done, block.channels[1] != nullptr ? block.channels[1] + done : nullptr}};
}

}  // namespace

Engine::Engine() noexcept = default;

void Engine::prepare(double sampleRate, int32_t channels) {
  const double fs = sampleRate;
  sampleRate_ = fs;
  // Any count other than 1 runs as stereo.
  channels_ = channels == 1 ? 1 : 2;
  // 3 ms of look-ahead: 144 samples at 48 kHz, 132 at 44.1 kHz. The floor of 8 takes effect only
  // at rates below 2.5 kHz.
  lookahead_ = std::max<int32_t>(8, static_cast<int32_t>(std::lround(0.003 * fs)));
  toneEq_.prepare(channels_, fs);

  // The cap at 0.45 of the rate keeps the design below half the rate, where a digital filter's
  // frequency must lie.
  split_.design(0, fs, std::min(0.45 * fs, static_cast<double>(kFirstCrossoverHz)));
  split_.design(1, fs, std::min(0.45 * fs, static_cast<double>(kSecondCrossoverHz)));
  // The nominal frequency is stored, not the capped one, because apply compares this field with
  // the raw setting.
  crossoverInUse_[0] = kFirstCrossoverHz;
  crossoverInUse_[1] = kSecondCrossoverHz;

  // Starting time constants: 5 ms for the RMS follower, 1 ms attack, 70 ms release, 900 ms slow
  // release. applyCompressors replaces attack and both releases; rmsCoef and mixCoef keep the
  // values given here. Those two are written as 1 minus the exponential, the share moved per
  // sample, while the others are the share kept.
  for (CompressorCore& c : compressors_) {
    c.channels = channels_;
    c.rmsMode = 1;
    c.rmsCoef = static_cast<float>(1.0 - std::exp(-200.0 / fs));
    c.attackCoef = static_cast<float>(std::exp(-1000.0 / fs));
    c.releaseCoef = static_cast<float>(std::exp(-1.0 / (0.07 * fs)));
    c.slowReleaseCoef = static_cast<float>(std::exp(-1.0 / (0.9 * fs)));
    c.mixCoef = static_cast<float>(1.0 - std::exp(-1066.6666666666667 / fs));
    c.clearState();
    c.mix = c.mixTarget = 0.0f;
  }

  midSide_.prepare(fs);

  for (Saturator& g : glue_) {
    g.prepare(1, fs);
    if (g.type != kTapeMode) {
      g.type = kTapeMode;
      g.configure(g.drive);
    }
  }

  limiter_.prepare(lookahead_, fs);

  const auto step = static_cast<float>(25.0 / fs);
  inputGain_ = Ramp{1.0f, 1.0f, step};
  outputGain_ = Ramp{1.0f, 1.0f, step};
  // Set before reset, which leaves the limiter alone while this is false.
  prepared_ = true;
  reset();
}

void Engine::reset() noexcept {
  toneEq_.reset();
  split_.clear();
  for (CompressorCore& c : compressors_) c.clearState();
  midSide_.clear();
  for (Saturator& g : glue_) g.clearState();
  // The limiter has its buffers only after prepare.
  if (prepared_) limiter_.reset();
  splitPeakIn_ = splitPeakOut_ = 0.0f;
}

// The copy is sanitised before anything else because the apply helpers read settings_, not the
// argument.
void Engine::apply(const ChainSettings& s, bool immediate) noexcept {
  settings_ = s;
  settings_.sanitize();
  const ChainSettings& S = settings_;

  inputGain_.target = dbToGain(S[kInputGainDb]);
  outputGain_.target = dbToGain(S[kGainToTargetDb]);
  if (immediate) {
    inputGain_.current = inputGain_.target;
    outputGain_.current = outputGain_.target;
  }

  applyBands(immediate);

  const int crossoverIndex[2] = {settings::kCrossover1Hz, settings::kCrossover2Hz};
  for (int n = 0; n < 2; ++n) {
    const float requested = S[crossoverIndex[n]];
    // The comparison is with the last frequency designed for, so small moves add up: from 120 Hz,
    // 120.4 is ignored, and a following 120.8 redesigns the split.
    if (std::fabs(requested - crossoverInUse_[n]) > 0.5f) {
      // The design frequency is held between 20 Hz and 0.45 of the rate, 19845 Hz at 44.1 kHz.
      const double f = requested < 20.0f ? 20.0 : std::min(0.45 * sampleRate_, static_cast<double>(requested));
      split_.design(n, sampleRate_, f);
      // Keeps the request before clamping; storing the clamped value would redesign the split on
      // every apply with an out-of-range setting.
      crossoverInUse_[n] = requested;
    }
  }

  applyCompressors(immediate);
  // Both stages get their neutral value when switched off: 0 Hz means no high-pass to setLow, and
  // a gain of 1 leaves the width as it is.
  midSide_.setLow(on(S, kLowOn) ? S[kLowHz] : 0.0f, immediate);
  midSide_.setWidth(on(S, kWidthOn) ? dbToGain(S[kWidthSideDb]) : 1.0f, immediate);
  applyGlue(immediate);
  applyLimiter();
}

void Engine::applyBands(bool immediate) noexcept {
  const ChainSettings& S = settings_;
  const bool toneOn = on(S, kToneOn);
  const bool deHarshOn = on(S, kDeHarshOn);
  for (int k = 0; k < kToneBandCount; ++k) {
    const float gain = S[band(k, kBandGainDb)];
    const float depth = S[band(k, kBandDepthDb)];
    const float threshold = S[band(k, kBandThresholdDb)];
    // A band moves with the signal only with DE-HARSH on, a positive depth and a threshold under
    // 29. Such a band is on even at zero gain: gain 0, depth 4 and threshold -30 give an active
    // band with range 4, but with DE-HARSH off the same band is off.
    const bool dynamic = deHarshOn && depth > 0.0f && threshold < 29.0f;
    const bool bandOn = toneOn && (std::fabs(gain) > 0.01f || dynamic);
    ToneEqBand b;
    b.on = bandOn ? 1.0f : 0.0f;
    b.type = S[band(k, kBandType)];
    b.frequency = S[band(k, kBandHz)];
    b.gain = gain;
    b.q = S[band(k, kBandQ)];
    b.range = dynamic ? depth : 0.0f;
    b.threshold = threshold;
    toneEq_.setBand(k, b, immediate);
  }
}

void Engine::applyCompressors(bool immediate) noexcept {
  const ChainSettings& S = settings_;
  const double fs = sampleRate_;
  // DYNAMICS decides only the mix target; thresholds, times and makeup are set either way.
  const float onTarget = on(S, kDynamicsOn) ? 1.0f : 0.0f;
  for (int b = 0; b < kCompressorCount; ++b) {
    CompressorCore& c = compressors_[b];
    // The floors of 1 ms here and 0.05 ms for the attack keep the division in msCoefficient away
    // from zero.
    const double release = std::max(static_cast<double>(S[kCompReleaseMs + b]), 1.0);
    c.attackCoef = msCoefficient(std::max(static_cast<double>(S[kCompAttackMs + b]), 0.05), fs);
    c.releaseCoef = msCoefficient(release, fs);
    // The slow release is four times the release, so 100 ms gives 400 ms; the floor applies after
    // the multiplication.
    c.slowReleaseCoef = msCoefficient(std::max(4.0 * static_cast<double>(S[kCompReleaseMs + b]), 1.0), fs);
    c.threshold = S[kCompThresholdDb + b];
    // Ratio 4 gives a slope of 0.75; a ratio of 1 or less gives 0, and the floor also rules out a
    // division by zero.
    c.slope = 1.0f - 1.0f / std::max(S[kCompRatio + b], 1.0f);
    c.knee = 6.0f;
    c.makeup = S[kCompMakeupDb + b];
    c.mixTarget = onTarget;
    if (immediate) c.mix = onTarget;
  }
}

void Engine::applyGlue(bool immediate) noexcept {
  const ChainSettings& S = settings_;
  const int32_t mode = std::clamp(static_cast<int32_t>(S[kGlueMode]), 0, 2);
  for (Saturator& g : glue_) {
    // A new type is configured with the drive in use first; the call below then configures it
    // again with the drive from the settings.
    if (mode != g.type) {
      g.type = mode;
      g.configure(g.drive);
    }
    g.configure(S[kGlueDrive]);
    // Off is a mix target of 0. glueOut also wants the current mix at 0, so a glue that is fading
    // out stays in the path until the fade has ended.
    g.mixTarget = on(S, kGlueOn) ? std::clamp(S[kGlueMix], 0.0f, 1.0f) : 0.0f;
    if (immediate) g.mix = g.mixTarget;
  }
}

void Engine::applyLimiter() noexcept {
  // Always enabled; a limiter switched on from fully off starts from a reset.
  limiter_.setParameters(masterLimiterParameters(settings_), true);
}

// A call of 600 frames becomes pieces of 256, 256 and 88, each taken through all three parts
// before the next begins.
void Engine::process(AudioBlock block, int32_t frames) noexcept {
  if (!prepared_ || frames <= 0) return;
  for (int32_t done = 0; done < frames; done += kMaxFrames) {
    const int32_t n = std::min(kMaxFrames, frames - done);
    const AudioBlock piece = from(block, done);
    frontPiece(piece, n);
    bandsPiece(piece, n);
    backPiece(piece, n);
  }
}

// The part is a template argument, so each stretch call below gets its own loop over one member
// function. Zero or negative frame counts run no piece.
template <void (Engine::*Part)(AudioBlock, int32_t) noexcept>
void Engine::inPieces(AudioBlock block, int64_t frames) noexcept {
  if (!prepared_) return;
  for (int64_t done = 0; done < frames; done += kMaxFrames) {
    const auto n = static_cast<int32_t>(std::min<int64_t>(kMaxFrames, frames - done));
    (this->*Part)(from(block, done), n);
  }
}

void Engine::processFront(AudioBlock block, int64_t frames) noexcept { inPieces<&Engine::frontPiece>(block, frames); }
void Engine::processBands(AudioBlock block, int64_t frames) noexcept { inPieces<&Engine::bandsPiece>(block, frames); }
void Engine::processBack(AudioBlock block, int64_t frames) noexcept {
  // Going stage by stage over the whole stretch is valid because mid/side and glue share no state.
  // With the limiter in the path, or before prepare, the piecewise route is taken; inPieces
  // returns at once when unprepared.
  if (!preLimiterOnly || !prepared_) {
    inPieces<&Engine::backPiece>(block, frames);
    return;
  }
  processMidSide(block, frames);
  processGlue(block, frames);
}

void Engine::processMidSide(AudioBlock block, int64_t frames) noexcept {
  inPieces<&Engine::midSidePiece>(block, frames);
}

void Engine::processGlue(AudioBlock block, int64_t frames) noexcept {
  if (!prepared_) return;
  // The glue's two channels side by side: each channel's glue sees the pieces it would see in
  // backPiece, in the same order.
  const auto glueChannel = [&](int32_t c) {
    for (int64_t done = 0; done < frames; done += kMaxFrames) {
      const auto n = static_cast<int32_t>(std::min<int64_t>(kMaxFrames, frames - done));
      // Asked for each piece, so a glue whose fade ends inside the stretch can leave the path at
      // the next piece boundary.
      if (!glueOut(c)) {
        float* piece[1] = {block.channels[c] + done};
        glue_[c].process(piece, n);
      }
    }
  };
  // A mono block has a null second channel, so glue_[1] must not run. In stereo each task touches
  // only its own channel and its own saturator.
  if (channels_ == 1) glueChannel(0);
  else prep::sideBySide([&] { glueChannel(0); }, [&] { glueChannel(1); });
}

// A mono engine gets empty buffers for the second channel. inPath is not set here; the caller must
// fill it in.
void Engine::prepareBandStretch(BandStretch& stretch, int64_t frames) const {
  for (auto& band : stretch.band)
    for (int32_t c = 0; c < 2; ++c) band[c].assign(c < channels_ ? static_cast<std::size_t>(frames) : 0, 0.0f);
}

namespace {

// The pieces splitAndCompress would take.
template <class Piece>
void bandPieces(int64_t frames, Piece&& piece) {
  for (int64_t done = 0; done < frames; done += Engine::kMaxFrames)
    piece(done, static_cast<int32_t>(std::min<int64_t>(Engine::kMaxFrames, frames - done)));
}

}  // namespace

// Reads the song and writes only the band buffers; the song itself is replaced in
// processBandsPress. With inPath false both halves return and the block passes unchanged. Of the
// two halves this one alone touches splitPeakIn_, and the other alone splitPeakOut_, so they share
// no peak field across threads.
void Engine::processBandsSplit(AudioBlock block, int64_t frames, BandStretch& into) noexcept {
  if (!prepared_ || !into.inPath) return;
  // Each piece split as splitAndCompress splits it.
  float peakIn = splitPeakIn_;
  bandPieces(frames, [&](int64_t at, int32_t n) {
    const auto k = static_cast<std::size_t>(at);
    for (int32_t c = 0; c < channels_; ++c) {
      const float* x = block.channels[c] + at;
      for (int32_t i = 0; i < n; ++i) peakIn = std::max(peakIn, std::fabs(x[i]));
      split_.split(c, x, into.band[0][c].data() + k, into.band[1][c].data() + k, into.band[2][c].data() + k, n);
    }
  });
  splitPeakIn_ = peakIn;
}

void Engine::processBandsPress(AudioBlock block, int64_t frames, BandStretch& bands) noexcept {
  if (!prepared_ || !bands.inPath) return;
  // Each band's compressor over its buffer in the pieces splitAndCompress takes, then the sums.
  const auto press = [&](int32_t b) {
    bandPieces(frames, [&](int64_t at, int32_t n) {
      const auto k = static_cast<std::size_t>(at);
      // The second channel's vector is empty for a mono song, so a null pointer is passed in its
      // place.
      float* band[2] = {bands.band[b][0].data() + k, channels_ == 2 ? bands.band[b][1].data() + k : nullptr};
      compressors_[b].process(band, n);
    });
  };
  // The three bands are written out by hand in the next call and in the sums; another band count
  // would leave a band unprocessed or read past the array.
  static_assert(kCompressorCount == 3);
  prep::sideBySide([&] { press(0); }, [&] { press(1); }, [&] { press(2); });
  float peakOut = splitPeakOut_;
  for (int32_t c = 0; c < channels_; ++c) {
    float* x = block.channels[c];
    const float* low = bands.band[0][c].data();
    const float* mid = bands.band[1][c].data();
    const float* high = bands.band[2][c].data();
    for (int64_t i = 0; i < frames; ++i) {
      // The order of addition must match splitAndCompress, because float sums depend on it and
      // both routes are to give the same bits.
      x[i] = low[i] + mid[i] + high[i];
      peakOut = std::max(peakOut, std::fabs(x[i]));
    }
  }
  splitPeakOut_ = peakOut;
}

void Engine::prepareGlueStretch(GlueStretch& stretch, int64_t frames) const {
  // Rounded up so that a short last piece has a flag too: 1000 frames need 4.
  const auto pieces = static_cast<std::size_t>((frames + kMaxFrames - 1) / kMaxFrames);
  // The stride comes from the prepared length, not from the frames of a later call, so a shorter
  // stretch uses the same layout. For 1000 frames the second channel starts at value 8000.
  stretch.channelStride = 8 * static_cast<std::size_t>(frames);
  stretch.shaped.assign(stretch.channelStride * static_cast<std::size_t>(channels_), 0.0f);
  for (int32_t c = 0; c < 2; ++c) stretch.pieceInPath[c].assign(c < channels_ ? pieces : 0, 0);
}

void Engine::processGlueShape(AudioBlock block, int64_t frames, GlueStretch& into) noexcept {
  if (!prepared_) return;
  const auto shapeChannel = [&](int32_t c) {
    for (int64_t done = 0, k = 0; done < frames; done += kMaxFrames, ++k) {
      const auto n = static_cast<int32_t>(std::min<int64_t>(kMaxFrames, frames - done));
      // Decided once, before the piece is shaped, and stored for processGlueDecimate. Piece 2
      // starts at frame 512, so its shaped values start at 4096 in the channel's part.
      const bool inPath = !glueOut(c);
      into.pieceInPath[c][static_cast<std::size_t>(k)] = inPath ? 1 : 0;
      if (inPath) glue_[c].shapeOversampled(block.channels[c] + done, n, into.channel(c) + 8 * done);
    }
  };
  if (channels_ == 1) shapeChannel(0);
  else prep::sideBySide([&] { shapeChannel(0); }, [&] { shapeChannel(1); });
}

void Engine::processGlueDecimate(AudioBlock block, int64_t frames, const GlueStretch& from) noexcept {
  if (!prepared_) return;
  const auto decimateChannel = [&](int32_t c) {
    for (int64_t done = 0, k = 0; done < frames; done += kMaxFrames, ++k) {
      const auto n = static_cast<int32_t>(std::min<int64_t>(kMaxFrames, frames - done));
      // A piece the glue was out for has no shaped values in the buffer and stays in the block as
      // it is.
      if (from.pieceInPath[c][static_cast<std::size_t>(k)] != 0)
        glue_[c].decimateShaped(block.channels[c] + done, n, from.channel(c) + 8 * done);
    }
  };
  if (channels_ == 1) decimateChannel(0);
  else prep::sideBySide([&] { decimateChannel(0); }, [&] { decimateChannel(1); });
}

// Makeup counts only where the compressor's mix is not 0: 3 dB of makeup at mix 0 still passes as
// unity.
bool Engine::bandsAtUnity() const noexcept {
  for (const CompressorCore& c : compressors_)
    if (c.maxReduction != 0.0f || (c.mix != 0.0f && c.makeup != 0.0f)) return false;
  return true;
}

// bandsOut wins over everything, even DYNAMICS on. Otherwise the switch must be off and every fade
// finished, so the split stays in the path while the compressors fade out.
bool Engine::bandsIdle() const noexcept {
  if (bandsOut) return true;
  if (on(settings_, kDynamicsOn)) return false;
  for (const CompressorCore& c : compressors_)
    if (c.mix != 0.0f || c.mixTarget != 0.0f) return false;
  return true;
}

// The scratch lies on the stack and holds kMaxFrames per channel, so frames must not exceed that;
// the callers' pieces keep to it.
void Engine::splitAndCompress(AudioBlock block, int32_t frames) noexcept {
  float low[2][kMaxFrames];
  float mid[2][kMaxFrames];
  float high[2][kMaxFrames];
  float peakIn = splitPeakIn_;
  for (int32_t c = 0; c < channels_; ++c) {
    const float* x = block.channels[c];
    for (int32_t i = 0; i < frames; ++i) peakIn = std::max(peakIn, std::fabs(x[i]));
    split_.split(c, x, low[c], mid[c], high[c], frames);
  }
  splitPeakIn_ = peakIn;
  float* lowBand[2] = {low[0], channels_ == 2 ? low[1] : nullptr};
  float* midBand[2] = {mid[0], channels_ == 2 ? mid[1] : nullptr};
  float* highBand[2] = {high[0], channels_ == 2 ? high[1] : nullptr};
  compressors_[0].process(lowBand, frames);
  compressors_[1].process(midBand, frames);
  compressors_[2].process(highBand, frames);
  float peakOut = splitPeakOut_;
  for (int32_t c = 0; c < channels_; ++c) {
    float* x = block.channels[c];
    for (int32_t i = 0; i < frames; ++i) {
      x[i] = low[c][i] + mid[c][i] + high[c][i];
      peakOut = std::max(peakOut, std::fabs(x[i]));
    }
  }
  splitPeakOut_ = peakOut;
}

void Engine::inputGainPiece(AudioBlock block, int32_t frames) noexcept {
  // The ramp advances even when the multiplication is skipped, so it keeps pace with the song.
  // Skipping needs a ramp that starts at 1 and stays there, not one that merely passes through 1.
  const Ramp::Span in = inputGain_.advance(frames);
  if (!(in.old == 1.0f && in.still())) {
    gainRamp(block.channels[0], in);
    gainRamp(block.channels[1], in);
  }
}

// The gain comes before the EQ, so the dynamic bands' thresholds meet the signal with the input
// gain already in it.
void Engine::frontPiece(AudioBlock block, int32_t frames) noexcept {
  inputGainPiece(block, frames);
  toneEq_.process(block, frames);
}

void Engine::prepareToneStretch(ToneStretch& stretch, int64_t frames) const {
  // Room for the whole chunks of the stretch, one more, and one extra for each 256-frame piece;
  // 1000 frames add 4 for the pieces.
  const int64_t starts = frames / DynamicBandCore::kChunk + 1 + (frames + kMaxFrames - 1) / kMaxFrames;
  stretch.cuts.assign(static_cast<std::size_t>(starts * ToneEq::kBands), 0.0f);
}

void Engine::processFrontDetect(AudioBlock block, int64_t frames, ToneStretch& into) noexcept {
  if (!prepared_) return;
  float* cuts = into.cuts.data();
  for (int64_t done = 0; done < frames; done += kMaxFrames) {
    const auto n = static_cast<int32_t>(std::min<int64_t>(kMaxFrames, frames - done));
    const AudioBlock piece = from(block, done);
    // Changes the song in place, which is why processFrontFilter applies no gain of its own.
    inputGainPiece(piece, n);
    // detectAhead returns how many chunk starts it wrote, and the pointer moves on by kBands
    // values for each. processFrontFilter walks the buffer by the same rule, so different piece
    // boundaries would pair cuts with the wrong audio.
    cuts += ToneEq::kBands * toneEq_.detectAhead(piece, n, cuts);
  }
}

void Engine::processFrontFilter(AudioBlock block, int64_t frames, const ToneStretch& detected) noexcept {
  if (!prepared_) return;
  const float* cuts = detected.cuts.data();
  for (int64_t done = 0; done < frames; done += kMaxFrames) {
    const auto n = static_cast<int32_t>(std::min<int64_t>(kMaxFrames, frames - done));
    cuts += ToneEq::kBands * toneEq_.filterDetected(from(block, done), n, cuts);
  }
}

void Engine::bandsPiece(AudioBlock block, int32_t frames) noexcept {
  if (!(idleStagesOut && bandsIdle())) splitAndCompress(block, frames);
}

void Engine::midSidePiece(AudioBlock block, int32_t frames) noexcept { midSide_.process(block, frames); }

void Engine::backPiece(AudioBlock block, int32_t frames) noexcept {
  midSidePiece(block, frames);
  for (int32_t c = 0; c < channels_; ++c) {
    if (glueOut(c)) continue;
    float* piece[1] = {block.channels[c]};
    glue_[c].process(piece, frames);
  }
  // The output gain ramp does not advance on this path, so a pending change is still pending if
  // the limiter comes back in.
  if (preLimiterOnly) return;

  const Ramp::Span out = outputGain_.advance(frames);
  if (!(out.old == 1.0f && out.still())) {
    gainRamp(block.channels[0], out);
    gainRamp(block.channels[1], out);
  }
  limiter_.process(block.channels, frames);
}

}  // namespace zd::master
