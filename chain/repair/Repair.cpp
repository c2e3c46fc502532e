// The spectral repair's sizes and tables, lifecycle, update and frame pipeline with synthesis.
#include "chain/repair/Repair.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zd::chain {

namespace {

// Turns incoming blocks into overlapping frames: process fills the newest hop of an input FIFO,
// and once a hop is complete processFrame transforms the frame, judges it, lets the repair stages
// shape one gain curve shared by the channels, and overlap-adds the result into a ring that
// process reads back. Click repair goes round the spectrum as a gain ring applied on the way out.
// prepare has to come first, because it sizes the buffers and tables before calling reset and
// update. update turns settings and strengths into the depths that switch the stages on or off.
int32_t roundToInt(double x) { return static_cast<int32_t>(std::lround(x)); }

template <typename T>
T clampTo(T x, T lo, T hi) {
  return x < lo ? lo : (x > hi ? hi : x);
}

}  // namespace

void Spectral::prepare(int32_t channels, double sampleRate) {
  channels_ = channels < 2 ? 1 : 2;
  sampleRate_ = sampleRate;
  const double fs = sampleRate;
  // Doubling the frame with the rate class keeps the bins about equally wide: 48000/2048,
  // 96000/4096 and 192000/8192 all give 23.4375 Hz.
  frameLength_ = fs <= 50000.0 ? 2048 : (fs <= 100000.0 ? 4096 : 8192);
  const int32_t n = frameLength_;
  hop_ = n / 4;
  bins_ = n / 2 + 1;
  binHz_ = fs / n;
  const int32_t lastBin = bins_ - 1;

  window_.assign(static_cast<size_t>(n), 0.0f);
  windowEnergy_ = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    // Dividing by n, not n - 1, makes the window periodic, so its squares at hop spacing add to a
    // constant. Their sum over one frame, windowEnergy_, is n/2 and later scales the noise
    // profile.
    const double w = std::sqrt(0.5 - 0.5 * std::cos(2.0 * M_PI * i / n));
    window_[static_cast<size_t>(i)] = static_cast<float>(w);
    windowEnergy_ += w * w;
  }

  for (int i = 0; i < kPoints; ++i) {
    const double f = spectrumPointHz(i);
    // The range reaches a twelfth of an octave to either side, so sixth-octave neighbours meet.
    // Low points can collapse to one bin: 50 Hz at 48 kHz gives 2 for both ends.
    pointLo_[i] = clampTo(roundToInt(f * std::exp2(-1.0 / 12.0) / binHz_), 1, lastBin);
    pointHi_[i] = std::max(pointLo_[i], std::min(lastBin, roundToInt(f * std::exp2(1.0 / 12.0) / binHz_)));
    pointBin_[i] = clampTo(roundToInt(f / binHz_), 0, lastBin);
  }

  const double topCentre = std::min(0.45 * fs, 20000.0);
  bandLo_.clear();
  bandHi_.clear();
  // Bands are a twenty-fourth of an octave apart, and the two constants are 50 Hz moved down and
  // up by half a band. The upper edge is one past the last bin and at least lo + 1, so low bands
  // narrower than a bin still hold one and may share it. At 48 kHz this makes 208 bands.
  for (int u = 0; 50.0 * std::exp2(u / 24.0) <= topCentre; ++u) {
    const double step = std::exp2(u / 24.0);
    const int32_t lo = std::max(1, roundToInt(49.283159932009376 * step / binHz_));
    int32_t hi = std::max(lo + 1, roundToInt(50.72726674687619 * step / binHz_));
    if (lo < 2) hi = std::max(hi, 2);
    bandLo_.push_back(lo);
    bandHi_.push_back(std::min(bins_, hi));
  }
  bandCount_ = static_cast<int32_t>(bandLo_.size());
  bandWidth_.assign(bandLo_.size(), 12);
  bandPosition_.assign(static_cast<size_t>(bins_), 0.0f);
  for (int32_t k = 1; k < bins_; ++k) {
    // The bin's fractional place on the band scale: bin 4 at 48 kHz is 93.75 Hz and lands at about
    // 21.8. Bin 0 is left at 0 because its logarithm does not exist.
    const double p = 24.0 * std::log2(k * binHz_ / 50.0);
    bandPosition_[static_cast<size_t>(k)] =
        static_cast<float>(clampTo(p, 0.0, static_cast<double>(std::max(0, bandCount_ - 1))));
  }

  b80_ = std::max(1, roundToInt(80.0 / binHz_));
  b12k_ = std::min(lastBin, roundToInt(std::min(0.45 * fs, 12000.0) / binHz_));
  b4k5_ = std::min(lastBin, roundToInt(4500.0 / binHz_));
  b300_ = std::max(1, roundToInt(300.0 / binHz_));
  b8k_ = std::min(lastBin, roundToInt(std::min(0.45 * fs, 8000.0) / binHz_));

  // A hop of 512 gives ten slices of 51 samples, with two samples left over. The slice count is
  // capped at the size of the fixed context_ array.
  sliceLength_ = std::max(8, hop_ / 10);
  slices_ = std::min(hop_ / sliceLength_, kMaxSlices);
  // About 50 ms of hops plus one: at 48 kHz 4.69 rounds to 5, so 6 spectra are kept.
  historyLength_ = std::max(1, roundToInt(0.05 * fs / hop_)) + 1;
  const double hopSeconds = hop_ / fs;
  // Per-hop smoothing factors with time constants of 100 ms and 60 ms; at 48 kHz they come to
  // about 0.899 and 0.837.
  resonanceRelease_ = static_cast<float>(std::exp(-10.0 * hopSeconds));
  breathSmoothing_ = static_cast<float>(std::exp(-16.666666666666668 * hopSeconds));

  // The click high-pass: cookbook second order at 3 kHz, Q 0.7071.
  const double w0 = 2.0 * M_PI * std::min(3000.0, 0.4995 * fs) / fs;
  const double alpha = std::sin(w0) * 0.7071135624381276;
  const double c = std::cos(w0);
  const double a0 = 1.0 + alpha;
  // The three feed-forward coefficients sum to zero, so a constant offset is rejected; dividing by
  // a0 lets the filter run without a leading feedback term.
  hpB0_ = (1.0 + c) / 2.0 / a0;
  hpB1_ = -(1.0 + c) / a0;
  hpB2_ = hpB0_;
  hpA1_ = -2.0 * c / a0;
  hpA2_ = (1.0 - alpha) / a0;

  forwardFft_.init(n);
  inverseFft_.init(n);

  const size_t un = static_cast<size_t>(n);
  const size_t ub = static_cast<size_t>(bins_);
  for (int ch = 0; ch < 2; ++ch) {
    // With one channel the second set of buffers stays empty, so loops over audio must stop at
    // channels_.
    const bool used = ch < channels_;
    fifo_[ch].assign(used ? un : 0, 0.0f);
    accumulator_[ch].assign(used ? un : 0, 0.0f);
    outputRing_[ch].assign(used ? 2 * un : 0, 0.0f);
    spectrumRe_[ch].assign(used ? ub : 0, 0.0f);
    spectrumIm_[ch].assign(used ? ub : 0, 0.0f);
  }
  timeScratch_.assign(un, 0.0f);
  for (std::vector<float>* v : {&power_, &rawCut_, &cut_, &resonanceWeight_, &prominence_, &makeup_,
                                &noiseProfile_, &roomEstimate_, &previousGain_, &previousPower_, &reductionGain_,
                                &smoothedGain_, &finalGain_, &peakHold_, &level_, &background_}) {
    v->assign(ub, 0.0f);
  }
  std::fill(noiseProfile_.begin(), noiseProfile_.end(), 1e-12f);
  // update returns before filling this table while the repair is disabled, so it has to start at
  // unity.
  std::fill(makeup_.begin(), makeup_.end(), 1.0f);
  history_.assign(static_cast<size_t>(historyLength_) * ub, 0.0f);
  bandMean_.assign(bandLo_.size(), 0.0f);
  bandBackground_.assign(bandLo_.size(), 0.0f);
  // Sized for the widest setting update can choose, 12 bands to either side plus the centre, so
  // later updates need no allocation here.
  medianScratch_.assign(2 * 12 + 1, SortedBand{0.0f, 0});
  clickBuffer_.assign(un, 0.0f);
  clickGainRing_.assign(2 * un, 1.0f);

  reset();
  update();
}

void Spectral::reset() {
  for (int ch = 0; ch < 2; ++ch) {
    std::fill(fifo_[ch].begin(), fifo_[ch].end(), 0.0f);
    std::fill(accumulator_[ch].begin(), accumulator_[ch].end(), 0.0f);
    std::fill(outputRing_[ch].begin(), outputRing_[ch].end(), 0.0f);
  }
  std::fill(cut_.begin(), cut_.end(), 0.0f);
  std::fill(roomEstimate_.begin(), roomEstimate_.end(), 0.0f);
  std::fill(previousPower_.begin(), previousPower_.end(), 0.0f);
  std::fill(previousGain_.begin(), previousGain_.end(), 1.0f);
  std::fill(history_.begin(), history_.end(), 0.0f);
  historyIndex_ = 0;
  std::fill(clickBuffer_.begin(), clickBuffer_.end(), 0.0f);
  hpZ1_ = hpZ2_ = 0.0;
  std::fill(std::begin(context_), std::end(context_), 0.0f);
  contextIndex_ = 0;
  contextFill_ = 0;
  std::fill(clickGainRing_.begin(), clickGainRing_.end(), 1.0f);
  framesDone_ = 0;
  quietFrames_ = 0;
  sinceLoud_ = 0;
  breathHold_ = 0;
  resonanceCutMax = noiseReductionMax = breathReductionMax = declickReductionMax = 0.0f;
  breathActive = false;
  clicksCounted = 0;
  std::fill(std::begin(makeupSums), std::end(makeupSums), 0.0);
  makeupFrames = 0;
  clickState_ = 0;
  clickCarry_ = 1.0f;
  readPos_ = 0;
  // Writing starts one hop ahead of reading. An input sample needs four frames to reach the front
  // of the FIFO, so sample 0 comes out at ring position hop + 3 hops = N, which fixes the delay.
  writePos_ = hop_;
  count_ = 0;
  breathGain_ = 1.0f;
  // Makes the next enabled update load the prominence map from the settings again.
  mapLoaded_ = false;
  rebuildNoiseProfile();
}

// Reads a 52-point settings curve at a bin by its distance from 50 Hz in sixths of an octave,
// holding the end values outside the points. Bin 4 at 48 kHz, 93.75 Hz, has x of about 5.44 and so
// takes point 5 plus 0.44 of the step to point 6. Raising f to 1 Hz keeps bin 0 out of the
// logarithm.
float Spectral::pointCurveAtBin(int base, int bin) const noexcept {
  const double f = bin * binHz_;
  const double x = 6.0 * std::log2(std::max(1.0, f) * 0.02);
  const Settings& s = settings;
  if (x <= 0.0) return s[base];
  if (x >= kPoints - 1) return s[base + kPoints - 1];
  const int i = static_cast<int>(x);
  const float frac = static_cast<float>(x - i);
  return s[base + i] + (s[base + i + 1] - s[base + i]) * frac;
}

// Converts a level in dB to the scale of power_: noise of mean square v has an expected windowed
// bin power of v times the window energy. At N = 2048, -60 dB becomes 1024 * 1e-6. When the noise
// switch is off, -200 dB leaves a tiny positive value.
void Spectral::rebuildNoiseProfile() noexcept {
  const bool fromPause = settings.isOn(idx::kNoiseAllowed);
  const int32_t count = static_cast<int32_t>(noiseProfile_.size());
  for (int32_t k = 0; k < count; ++k) {
    const double db = fromPause ? pointCurveAtBin(idx::kPauseNoiseSpectrum, k) : -200.0;
    noiseProfile_[static_cast<size_t>(k)] = static_cast<float>(windowEnergy_ * std::pow(10.0, db / 10.0));
  }
}

size_t Spectral::memoryBytes() const noexcept {
  size_t bytes = sizeof(*this);
  // Counts capacity, not size, since that is what the vector holds. A buffer added to the class
  // must be listed here too; sizeof covers just the vector objects and fixed arrays.
  auto add = [&bytes](const auto& v) { bytes += v.capacity() * sizeof(v[0]); };
  for (const RealFft* fft : {&forwardFft_, &inverseFft_}) {
    add(fft->bitReverse);
    add(fft->stageCos);
    add(fft->stageSin);
    add(fft->postCos);
    add(fft->postSin);
    add(fft->workRe);
    add(fft->workIm);
  }
  for (int ch = 0; ch < 2; ++ch) {
    add(fifo_[ch]);
    add(accumulator_[ch]);
    add(outputRing_[ch]);
    add(spectrumRe_[ch]);
    add(spectrumIm_[ch]);
  }
  for (const std::vector<float>* v :
       {&window_, &bandPosition_, &timeScratch_, &power_, &rawCut_, &cut_, &resonanceWeight_, &prominence_, &makeup_,
        &noiseProfile_, &roomEstimate_, &previousGain_, &previousPower_, &reductionGain_, &smoothedGain_, &finalGain_,
        &history_, &peakHold_, &level_, &background_, &bandMean_, &bandBackground_, &clickBuffer_,
        &clickGainRing_}) {
    add(*v);
  }
  add(medianScratch_);
  add(bandLo_);
  add(bandHi_);
  add(bandWidth_);
  return bytes;
}

bool Spectral::noiseActive() const noexcept { return noiseDepth_ > 0.05f; }
bool Spectral::roomActive() const noexcept { return roomDepth_ > 0.05f && roomRatio_ > 0.001f; }

// Works from settings and strengths without touching audio state, apart from the noise profile and
// the prominence map, which it reloads under the conditions below.
void Spectral::update() {
  const Settings& s = settings;
  const float sR = clampTo(resonance, 0.0f, 1.5f);
  const float sN = clampTo(noise, 0.0f, 1.5f);
  const float sM = clampTo(room, 0.0f, 1.5f);
  const float sB = clampTo(breath, 0.0f, 1.5f);
  resonanceDepth_ = s[idx::kResonanceDepth] * sR;
  resonanceMargin_ = s[idx::kResonanceMargin];
  noiseDepth_ = s[idx::kNoiseDepth] * sN;
  roomDepth_ = s[idx::kRoomDepth] * sM;
  // Clamped after scaling, because a strength of 1.5 could lift the ratio above 1.
  roomRatio_ = clampTo(s[idx::kRoomTailRatio] * sM, 0.0f, 1.0f);
  breathDepth_ = s[idx::kBreathDepth] * sB;
  declickDepth_ = s[idx::kDeClickDepth] * sB;
  anyActive_ = resonanceDepth_ > 0.05f || noiseActive() || roomActive() || breathDepth_ > 0.05f ||
               declickDepth_ > 0.05f;
  // The depths above are refreshed even when disabled, so anyRepairActive stays current. The
  // tables below need the sizes from prepare.
  if (!enabled || window_.empty()) return;

  const double f0 = s[idx::kResonanceF0] > 50.0f ? s[idx::kResonanceF0] : 150.0;
  harmonicHalfWidth_ = std::max(1, roundToInt(0.55 * f0 / binHz_));
  for (int32_t u = 0; u < bandCount_; ++u) {
    const double c = 50.0 * std::exp2(u / 24.0);
    // Counts the bands covered by 1.1 f0 around the centre, plus 4. The test keeps c - 0.55 f0
    // positive for the logarithm; lower centres take 28, which the clamp turns into 12. With f0 at
    // 150 Hz, a centre near 1 kHz gives 9.7, so 10, and one near 4 kHz is raised to 6.
    const int32_t width =
        0.825 * f0 < c ? roundToInt(24.0 * std::log2((c + 0.55 * f0) / (c - 0.55 * f0)) + 4.0) : 28;
    bandWidth_[static_cast<size_t>(u)] = clampTo(width, 6, 12);
  }
  const double low = s[idx::kResonanceLow];
  const double high = s[idx::kResonanceHigh];
  for (int32_t k = 0; k < bins_; ++k) {
    const double f = k * binHz_;
    // Zero up to 1.5 f0 and full from 4 f0, so 225 Hz and 600 Hz for an f0 of 150 Hz. The next two
    // lines fade the weight out over half an octave beyond the low and high limits.
    double w = clampTo((f - 1.5 * f0) * 0.4 / f0, 0.0, 1.0);
    if (f < low) w *= clampTo(2.0 * std::log2(std::max(1.0, f) / std::max(1.0, low)) + 1.0, 0.0, 1.0);
    if (f > high) w *= clampTo(1.0 - 2.0 * std::log2(f / std::max(1.0, high)), 0.0, 1.0);
    resonanceWeight_[static_cast<size_t>(k)] = static_cast<float>(w);
  }
  resonanceThreshold_ = s[idx::kResonanceThreshold] > 0.3f ? s[idx::kResonanceThreshold] : 0.3f;
  // Runs once after a reset. Later updates leave prominence_ as it stands, so a new map in the
  // settings takes effect after the next reset.
  if (!mapLoaded_) {
    const bool valid = s.isOn(idx::kResonanceMapValid);
    for (int32_t k = 0; k < bins_; ++k) {
      prominence_[static_cast<size_t>(k)] = valid ? std::max(0.0f, pointCurveAtBin(idx::kResonanceMap, k)) : 0.0f;
    }
    mapLoaded_ = true;
  }
  for (int32_t k = 0; k < bins_; ++k) {
    const float m = std::max(0.0f, pointCurveAtBin(idx::kResonanceMakeup, k));
    // Make-up in dB scaled by the resonance strength, as an amplitude factor: 3 dB at strength 1
    // gives 1.41. Up to 0.01 dB it is exactly 1.
    makeup_[static_cast<size_t>(k)] = sR * m > 0.01f ? static_cast<float>(std::pow(10.0, 0.05 * sR * m)) : 1.0f;
  }
  const double hopSeconds = hop_ / sampleRate_;
  // 6.9078 is ln 1000, so the per-hop factor compounds to 1/1000 over the decay time; 0.5 s at 48
  // kHz gives about 0.863. The clamp also rules out division by zero.
  roomDecay_ = static_cast<float>(std::exp(hopSeconds * -6.9078 / clampTo<double>(s[idx::kRoomDecay], 0.15, 4.0)));
  const float n = noiseActive() ? noiseDepth_ : 0.0f;
  const float m = roomActive() ? roomDepth_ : 0.0f;
  // The deeper of the two active reductions sets the floor: 12 dB gives 0.25, and with both off it
  // is 1.
  gainFloor_ = static_cast<float>(std::pow(10.0, -0.05 * std::max(n, m)));
  // Once quiet frames have been counted the profile is left alone, so an update does not throw
  // away what was learned from them.
  if (s.isOn(idx::kNoiseAllowed) && quietFrames_ == 0) rebuildNoiseProfile();
}

// Blocks may have any length, since count_ and the ring positions carry over between calls. Before
// prepare the FIFO is empty and the audio passes unchanged.
void Spectral::process(AudioBlock block, int frames) noexcept {
  if (frames <= 0 || fifo_[0].empty()) return;
  const int32_t writeAt = frameLength_ - hop_;
  const int32_t ringLength = 2 * frameLength_;
  for (int j = 0; j < frames; ++j) {
    for (int ch = 0; ch < channels_; ++ch) fifo_[ch][static_cast<size_t>(writeAt + count_)] = block.channels[ch][j];
    if (++count_ == hop_) {
      processFrame();
      count_ = 0;
    }
    const size_t at = static_cast<size_t>(readPos_);
    const float clickGain = clickGainRing_[at];
    // Put back to 1 after use, so a click gain is not applied again when the ring comes round.
    clickGainRing_[at] = 1.0f;
    for (int ch = 0; ch < channels_; ++ch) {
      block.channels[ch][j] = outputRing_[ch][at] * clickGain;
      outputRing_[ch][at] = 0.0f;
    }
    if (++readPos_ == ringLength) readPos_ = 0;
  }
}

void Spectral::processFrame() noexcept {
  ++framesDone_;
  analyseClicks();

  // Analysis.
  const size_t n = static_cast<size_t>(frameLength_);
  const size_t bins = static_cast<size_t>(bins_);
  double sumSquares = 0.0;
  for (int ch = 0; ch < channels_; ++ch) {
    const float* x = fifo_[ch].data();
    for (size_t i = 0; i < n; ++i) {
      sumSquares += static_cast<double>(x[i]) * x[i];
      timeScratch_[i] = x[i] * window_[i];
    }
    forwardFft_.forward(timeScratch_.data(), spectrumRe_[ch].data(), spectrumIm_[ch].data());
  }
  // Level of the unwindowed frame over the channels; the floor makes silence -300 dB instead of
  // minus infinity.
  const double frameDb = 10.0 * std::log10(std::max(1e-30, sumSquares / (channels_ * static_cast<double>(n))));
  const float channelScale = 1.0f / static_cast<float>(channels_);
  for (size_t k = 0; k < bins; ++k) {
    float p = 0.0f;
    // Channels are averaged in power, and the single gain curve that follows keeps their balance
    // in each bin.
    for (int ch = 0; ch < channels_; ++ch) p += spectrumRe_[ch][k] * spectrumRe_[ch][k] + spectrumIm_[ch][k] * spectrumIm_[ch][k];
    power_[k] = p * channelScale;
  }

  // Frame measures: low-band power, the high share and the flatness.
  double lowBand = 0.0, highBand = 0.0;
  for (int32_t k = b80_; k <= b12k_; ++k) lowBand += power_[static_cast<size_t>(k)];
  for (int32_t k = b4k5_; k <= b12k_; ++k) highBand += power_[static_cast<size_t>(k)];
  lowBand += 1e-24;
  const double highShare = highBand / lowBand;
  double logSum = 0.0, linSum = 0.0;
  const int32_t flatCount = b8k_ - b300_ + 1;
  for (int32_t k = b300_; k <= b8k_; ++k) {
    const double p = power_[static_cast<size_t>(k)];
    logSum += std::log(p + 1e-24);
    linSum += p;
  }
  // Geometric over arithmetic mean: near 1 for an even spectrum, near 0 for a few strong peaks.
  // Powers of 1 and 4 give 2 / 2.5 = 0.8. Silence comes out as 1, so flatness alone cannot mark a
  // breath.
  const double flatness = flatCount > 0 ? std::exp(logSum / flatCount) / (linSum / flatCount + 1e-24) : 0.0;

  // The breath decision.
  const Settings& s = settings;
  const double noiseFloor = s[idx::kNoiseFloor];
  const double ceiling = s[idx::kBreathCeiling];
  const double flatThreshold = s[idx::kBreathFlatness];
  bool breathFrame = false;
  // A frame counts as loud when it is 5 dB over the ceiling, or at the ceiling and peaky. A noisy
  // frame in between neither restarts the count nor passes as a breath.
  if (frameDb >= ceiling + 5.0 || (frameDb >= ceiling && flatness <= flatThreshold)) {
    sinceLoud_ = 0;
  } else {
    sinceLoud_ = std::min(1000, sinceLoud_ + 1);
    // Six frames are 64 ms at 48 kHz, which keeps the frames right after loud sound from being
    // taken for breaths. With a floor of -60 dB and a ceiling of -30 dB, the level must lie
    // between -57 and -30 dB.
    breathFrame = sinceLoud_ >= 6 && highShare <= 0.3 && noiseFloor + 3.0 < frameDb && frameDb < ceiling &&
                  flatness > flatThreshold;
  }
  const bool quiet = frameDb < noiseFloor;
  const bool sibilant = highShare > 0.3;

  // A frame of exact zeros (before a take, between files) is no noise: learned, it would empty
  // the noise profile, and the real floor after it would be taken for the voice.
  const bool digitalSilence = !(sumSquares > 0.0);

  // Starts from unity because the stages work on this shared curve and may be skipped; with none
  // active the frame is resynthesised unchanged.
  std::fill(finalGain_.begin(), finalGain_.end(), 1.0f);
  if (resonanceDepth_ > 0.05f) applyResonance(!quiet && !breathFrame && !sibilant);
  if (noiseActive() || roomActive()) applyNoiseAndRoom(frameDb, quiet && !digitalSilence);
  if (breathDepth_ > 0.05f) applyBreath(breathFrame);
  // Whatever the stages did, the DC bin passes at unity.
  finalGain_[0] = 1.0f;

  if (framesDone_ % 4 == 0) {
    for (int i = 0; i < kPoints; ++i) {
      const float g = finalGain_[static_cast<size_t>(pointBin_[i])];
      displayCurve[i] = static_cast<float>(20.0 * std::log10(std::max(1e-15, static_cast<double>(g))));
    }
  }
  // Comes last because it scales the spectra in place, shifts the FIFO and advances writePos_;
  // anything that needs this frame must run before it.
  synthesise();
}

void Spectral::synthesise() noexcept {
  const size_t n = static_cast<size_t>(frameLength_);
  const size_t h = static_cast<size_t>(hop_);
  const size_t bins = static_cast<size_t>(bins_);
  for (int ch = 0; ch < channels_; ++ch) {
    float* re = spectrumRe_[ch].data();
    float* im = spectrumIm_[ch].data();
    for (size_t k = 0; k < bins; ++k) {
      re[k] *= finalGain_[k];
      im[k] *= finalGain_[k];
    }
    inverseFft_.inverse(re, im, timeScratch_.data());
    // The inverse carries 1/N; square-root Hann analysis and synthesis at four-fold overlap sum
    // to 2, hence the 0.5.
    float* acc = accumulator_[ch].data();
    for (size_t i = 0; i < n; ++i) acc[i] += timeScratch_[i] * 0.5f * window_[i];
    // The first hop of the accumulator has now received its four overlapping frames and is final.
    // The ring is eight hops long and writePos_ moves in whole hops, so the copy does not cross
    // its end.
    std::memcpy(outputRing_[ch].data() + writePos_, acc, h * sizeof(float));
    std::memmove(acc, acc + h, (n - h) * sizeof(float));
    std::fill(acc + (n - h), acc + n, 0.0f);
    float* in = fifo_[ch].data();
    // Moves the kept three hops to the front; the ranges overlap, hence memmove. The last hop
    // still holds old samples until process overwrites it before the next frame.
    std::memmove(in, in + h, (n - h) * sizeof(float));
  }
  writePos_ += hop_;
  if (writePos_ >= 2 * frameLength_) writePos_ -= 2 * frameLength_;
}

}  // namespace zd::chain
