#include "suite/Rack.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/dynamics/PeakMeter.hpp"
#include "suite/comp/LimiterSettings.hpp"
#include "suite/input/MicLevelEstimate.hpp"

namespace zd::suite {

namespace {

bool faded(const OnOffFade& f) noexcept { return f.current > 0.0f || f.target > 0.0f; }

// Two readings differ, a NaN on either side included.
bool differs(float a, float b) noexcept { return !(a == b); }

}  // namespace

Rack::Rack() noexcept {
  std::copy(std::begin(kDefaultOrder), std::end(kDefaultOrder), order_);
  // The tracker's 48 kHz figures with pass-through filters until prepare designs them.
  tracker_.decimation = 12;
  tracker_.decimatedRate = 4000.0;
  tracker_.minPeriod = 8;
  tracker_.maxPeriod = 66;
}

void Rack::prepare(double sampleRate, int32_t lookahead, int32_t limiterLookahead) {
  sampleRate_ = sampleRate > 0.0 ? sampleRate : 48000.0;
  lookahead_ = lookahead;
  limiterLookahead_ = limiterLookahead;
  const double fs = sampleRate_;
  voiceMeter_.prepare(fs);
  gate_.prepare(fs, lookahead);
  hiss_.prepare(fs, lookahead);
  mic_.prepareFor(fs);
  mic_.design(true);
  mic_.reset();
  comp_.prepare(fs);
  smoother_.prepare(fs);
  softener_.prepare(fs);
  doubler_.prepare(fs);
  chorus_.prepare(fs);
  widener_.prepare(fs);
  room_.prepare(fs);
  vocalFx_.prepare(fs);
  limiter_.prepare(limiterLookahead, fs);
  tune_.prepare(fs);
  multiband_.prepare(fs);
  deEsser_.prepare(fs);
  leveler_.prepareFor(fs);
  saturate_.prepare(fs);
  balance_.prepare(fs);
  bottom_.prepare(fs);
  tracker_.prepare(fs);  // the histogram keeps what it learned
  mixContext_.prepare(fs);
  if (paramsSet_) {
    const ParamBlock stored = params_;
    setParameters(stored);
  }
}

bool Rack::readOrder(const ParamBlock& block, int32_t order[kOrderLength]) noexcept {
  bool used[19] = {};
  for (int k = 0; k < kOrderLength; ++k) {
    const float v = block[idx::order1 + static_cast<std::size_t>(k)];
    const bool inRange = std::isfinite(v) && v > 0.0f && v < 19.0f;
    const long id = inRange ? std::lround(v) : 0;
    if (!inRange || id < 1 || id > 18 || id == 11 || used[id]) {
      std::copy(std::begin(kDefaultOrder), std::end(kDefaultOrder), order);
      return false;
    }
    used[id] = true;
    order[k] = static_cast<int32_t>(id);
  }
  return true;
}

void Rack::setParameters(const ParamBlock& incoming) noexcept {
  params_ = incoming;
  params_.replaceNonFinite();
  const ParamBlock& b = params_;
  paramsSet_ = true;
  readOrder(b, order_);
  const bool suiteOn = b.on(idx::suiteOn);
  auto enabled = [&](std::size_t onIndex) { return suiteOn && b.on(onIndex); };

  // Mic: switched on from fully off it starts at its settings without a glide.
  mic_.applySettings(b, enabled(idx::micOn));

  storeMicLevelChange(estimateMicLevelChange(b, voiceMeter_, sampleRate_, micEstimateLowCut()));
  analysisCounter_ = 0;

  gate_.setParameters(b, enabled(idx::gateOn));
  hiss_.applySettings(b, enabled(idx::hissOn));
  comp_.setParameters(b, enabled(idx::compOn));
  smoother_.setParameters(b, enabled(idx::smoothOn));
  softener_.setParameters(b, enabled(idx::softOn));
  doubler_.setParameters(b, enabled(idx::dblOn));
  chorus_.setParameters(b, enabled(idx::choOn));
  widener_.setParameters(b, enabled(idx::widOn));
  room_.setParameters(b, enabled(idx::roomOn));

  const bool vfxWasOff = vocalFx_.fade.fullyOff();
  const bool vfxOn = enabled(idx::vfxOn);
  vocalFx_.fade.target = vfxOn ? 1.0f : 0.0f;
  std::memcpy(vocalFx_.params, b.values + idx::vfxFirst, sizeof vocalFx_.params);
  if (vfxOn && vfxWasOff) vocalFx_.reset();

  applyLimiterSettings(limiter_, b, enabled(idx::limOn));
  tuneLatency_ = enabled(idx::tuneOn);
  tune_.setParameters(b, tuneLatency_);
  satLatency_ = enabled(idx::satOn);

  // A new band count while the multiband sounds waits for the multiband to rebuild itself.
  const bool mbOn = enabled(idx::mbOn);
  if (!multiband_.fade.fullyOff() && mbOn && Multiband::bandCountFor(b[idx::mbBands]) != multiband_.bandCount) {
    multiband_.storedParams = b;
    multiband_.rebuildPending = true;
  } else {
    multiband_.rebuildPending = false;
    multiband_.setParameters(b, mbOn);
  }

  deEsser_.setParameters(b, enabled(idx::deOn));
  leveler_.applySettings(b, enabled(idx::levOn));
  saturate_.setParameters(b, satLatency_);
  balance_.setParameters(b, enabled(idx::balOn));
  bottom_.setParameters(b, enabled(idx::botOn));

  beatRole_ = b[idx::ctxRole] > 0.5f;
  mixContext_.applySettings(b, enabled(idx::ctxOn));

  static constexpr std::size_t kSwitches[] = {idx::gateOn, idx::hissOn, idx::micOn,  idx::compOn, idx::smoothOn,
                                              idx::softOn, idx::dblOn,  idx::choOn,  idx::widOn,  idx::roomOn,
                                              idx::vfxOn,  idx::limOn,  idx::tuneOn, idx::mbOn,   idx::deOn,
                                              idx::levOn,  idx::satOn,  idx::balOn,  idx::botOn};
  bool any = false;
  for (std::size_t s : kSwitches) any = any || b.on(s);
  any = any || (b.on(idx::ctxOn) && !beatRole_);
  anyModule_ = suiteOn && any;
}

void Rack::attachMixReference(const float* left, const float* right, int64_t frames) noexcept {
  refLeft_ = left;
  refRight_ = right;
  refLength_ = frames > 0 ? frames : 0;
  refPosition_ = 0;
}

bool Rack::isActive() const {
  if (anyModule_) return true;
  const OnOffFade* fades[] = {&gate_.fade,     &hiss_.fade,     &mic_.fade,       &comp_.fade,    &smoother_.fade,
                              &softener_.fade, &doubler_.fade,  &chorus_.fade,    &widener_.fade, &room_.fade,
                              &vocalFx_.fade,  &limiter_.fade,  &tune_.fade,      &multiband_.fade, &deEsser_.fade,
                              &leveler_.fade,  &saturate_.fade, &balance_.fade,   &bottom_.fade};
  for (const OnOffFade* f : fades) {
    if (faded(*f)) return true;
  }
  if (beatRole_) return false;
  return faded(mixContext_.fade);
}

float Rack::micEstimateLowCut() const noexcept { return mic_.autoCut ? Mic::automaticCut(mic_.f0) : mic_.lowCut; }

void Rack::storeMicLevelChange(float change) noexcept {
  comp_.levelShift.clear();
  if (differs(change, comp_.keyLevelShift)) {
    comp_.keyLevelShift = change;
    comp_.autoMakeup();
  }
}

void Rack::analyse(const float* left, const float* right, int frames) {
  if (!framesInContract(frames)) return;
  gate_.detect(left, right, frames);
  hiss_.analyse(left, right, frames);
  const int32_t period = static_cast<int32_t>(0.5 * sampleRate_);
  // The mic's level change is estimated at fixed places in the stream: the meter is fed up to
  // the end of each half second, and the compressor takes the estimate one largest block later.
  for (int done = 0; done < frames;) {
    const int n = paramsSet_ ? std::min(frames - done, std::max(1, period - analysisCounter_)) : frames - done;
    voiceMeter_.feed(left + done, right + done, n);
    done += n;
    if (!paramsSet_) continue;
    analysisCounter_ += n;
    if (analysisCounter_ < period) continue;
    analysisCounter_ = 0;
    if (!params_.on(idx::suiteOn) || !params_.on(idx::micOn)) continue;
    const float change = estimateMicLevelChange(params_, voiceMeter_, sampleRate_, micEstimateLowCut());
    comp_.levelShift.schedule(change, done + kMaxBlockFrames);
  }
}

bool Rack::runsBefore(int first, int second) const noexcept {
  for (int k = 0; k < kOrderLength; ++k) {
    if (order_[k] == first) return true;
    if (order_[k] == second) return false;
  }
  return false;
}

void Rack::trackPitch(const float* left, const float* right, int frames, bool listening) noexcept {
  for (int done = 0; done < frames;) {
    const int n = static_cast<int>(std::min<long>(frames - done, tracker_.framesToNextEstimate()));
    const bool accepted = tracker_.feed(left + done, right + done, n);
    done += n;
    if (accepted) pitchUpdate(done, frames, listening);
  }
}

void Rack::pitchUpdate(int at, int frames, bool listening) noexcept {
  const float before = histogram_.median();
  histogram_.add(tracker_.lastF0, 1.0f);
  const float median = histogram_.median();
  if (!differs(median, before)) return;
  // The modules that follow the pitch take the new median one largest block after the sample
  // that completed it, counted from the start of the next block they process: the same place
  // in the stream however the calls are cut and wherever the module sits in the order.
  const int32_t due = at + kMaxBlockFrames;
  const int32_t thisBlock = listening ? 0 : frames;
  if (mic_.fade.fullyOff() || listening) {
    mic_.followPitch(median);  // it does not sound, so nothing depends on the moment
  } else {
    mic_.pitch.schedule(median, due - (runsBefore(2, 12) ? thisBlock : 0));
  }
  if (bottom_.fade.fullyOff() && !listening) {
    bottom_.f0 = median;
    bottom_.followPitch();
  } else {
    bottom_.pitch.schedule(median, due - (!listening && runsBefore(18, 12) ? thisBlock : 0));
  }
}

void Rack::referenceSlice(int frames, const float*& left, const float*& right) noexcept {
  left = nullptr;
  right = nullptr;
  if (refLeft_ != nullptr && refRight_ != nullptr && refPosition_ >= 0 && refPosition_ + frames <= refLength_) {
    left = refLeft_ + refPosition_;
    right = refRight_ + refPosition_;
  }
  refPosition_ += frames;
}

void Rack::listen(const float* left, const float* right, int frames) {
  if (!framesInContract(frames)) return;
  comp_.feedKey(left, right, frames);
  tune_.feed(left, right, frames);
  trackPitch(left, right, frames, true);
  multiband_.feed(left, right, frames);
  for (int i = 0; i < frames; ++i) {
    const float mid = (left[i] + right[i]) / 2.0f;
    float levelDb = 0.0f;
    float amount = 0.0f;
    deEsser_.detector.step(mid, levelDb, amount);
    deEsser_.autoFrequency(mid, levelDb, amount);
  }
  for (int i = 0; i < frames; ++i) leveler_.detect(left[i], right[i], false);
  const int32_t peakBlock = static_cast<int32_t>(0.02 * saturate_.sampleRate);
  for (int i = 0; i < frames; ++i) {
    saturate_.peak = std::max({saturate_.peak, std::fabs(left[i]), std::fabs(right[i])});
    if (++saturate_.counter >= peakBlock) {
      saturate_.counter = 0;
      saturate_.autoDrive();
    }
  }
  balance_.feed(left, right, frames);
  bottom_.listen(left, right, frames);
  if (!beatRole_) {
    const float* mixLeft = nullptr;
    const float* mixRight = nullptr;
    referenceSlice(frames, mixLeft, mixRight);
    mixContext_.feed(left, right, mixLeft, mixRight, frames);
  }
}

void Rack::setSend(float gain) {
  const float g = std::isnan(gain) ? 0.0f : std::clamp(gain, 0.0f, 1.0f);
  send_ = g;
  doubler_.sendTarget = g;
  chorus_.sendTarget = g;
  widener_.sendTarget = g;
}

int Rack::latency() const {
  return (tuneLatency_ ? tune_.latencySamples() : 0) + (satLatency_ ? kSaturateLatency : 0);
}

void Rack::processPre(AudioBlock& block, int frames) {
  if (!framesInContract(frames)) return;
  float* left = block.channels[0];
  float* right = block.channels[1];
  if (!gate_.fade.fullyOff()) {
    const OnOffFade::Ramp ramp = gate_.fade.advance(frames);
    for (int i = 0; i < frames; ++i) {
      const float g = 1.0f + (gate_.gains[i] - 1.0f) * ramp.at(i);
      left[i] *= g;
      right[i] *= g;
    }
  }
  for (int k = 0; k < kOrderLength && order_[k] != kRoomMarker; ++k) runModule(order_[k], block, frames);
  if (!beatRole_) {
    const float* mixLeft = nullptr;
    const float* mixRight = nullptr;
    referenceSlice(frames, mixLeft, mixRight);
    mixContext_.process(block, mixLeft, mixRight, frames);
  }
  roomActive_ = faded(room_.fade);
  if (roomActive_) {
    const float step = (send_ - previousSend_) / static_cast<float>(std::max(1, frames));
    for (int i = 0; i < frames; ++i) {
      const float s = previousSend_ + static_cast<float>(i + 1) * step;
      roomInLeft_[i] = left[i] * s;
      roomInRight_[i] = right[i] * s;
    }
  }
  previousSend_ = send_;
}

void Rack::processPost(AudioBlock& block, int frames) {
  if (!framesInContract(frames)) return;
  if (roomActive_) {
    AudioBlock input;
    input.channels[0] = roomInLeft_;
    input.channels[1] = roomInRight_;
    room_.process(input, block, frames);
  }
  for (int k = 0; k < kOrderLength - 1; ++k) {
    if (order_[k] != kRoomMarker) continue;
    for (int j = k + 1; j < kOrderLength; ++j) runModule(order_[j], block, frames);
    break;
  }
}

bool Rack::limit(AudioBlock& block, int frames, PeakMeter& meter) {
  if (!framesInContract(frames) || limiter_.fade.fullyOff()) return false;
  float* left = block.channels[0];
  float* right = block.channels[1];
  std::copy(left, left + frames, dryLeft_);
  std::copy(right, right + frames, dryRight_);
  const int warming = limiter_.warmup;
  limiter_.process(block.channels, frames);
  float* dry[2] = {dryLeft_, dryRight_};
  meter.process(dry, frames);  // the engine's own output stage, on the unlimited copy
  if (warming >= 1) {
    std::copy(dryLeft_, dryLeft_ + frames, left);
    std::copy(dryRight_, dryRight_ + frames, right);
    return true;
  }
  const OnOffFade::Ramp ramp = limiter_.fade.advance(frames);
  for (int i = 0; i < frames; ++i) {
    const float f = ramp.at(i);
    left[i] = dryLeft_[i] + (left[i] - dryLeft_[i]) * f;
    right[i] = dryRight_[i] + (right[i] - dryRight_[i]) * f;
  }
  return true;
}

void Rack::runModule(int id, AudioBlock& block, int frames) noexcept {
  switch (id) {
    case 1: hiss_.process(block, frames); break;
    case 2: mic_.process(block, frames); break;
    case 3: comp_.process(block, frames); break;
    case 4: smoother_.process(block, frames); break;
    case 5: softener_.process(block, frames); break;
    case 6: doubler_.process(block, frames); break;
    case 7: chorus_.process(block, frames); break;
    case 8: widener_.process(block, frames); break;
    case 10: vocalFx_.process(block, frames); break;
    case 12:
      // The tracker runs here whether or not tune is on.
      tune_.feed(block.channels[0], block.channels[1], frames);
      trackPitch(block.channels[0], block.channels[1], frames, false);
      tune_.process(block, frames);
      break;
    case 13: multiband_.process(block, frames); break;
    case 14: deEsser_.process(block, frames); break;
    case 15: leveler_.process(block, frames); break;
    case 16: saturate_.process(block, frames); break;
    case 17: balance_.process(block, frames); break;
    case 18: bottom_.process(block, frames); break;
    default: break;  // 9 (the room marker), 11 and unknown ids run nothing
  }
}

void Rack::reset() {
  voiceMeter_.reset();
  if (faded(gate_.fade)) gate_.reset();
  if (faded(hiss_.fade)) hiss_.reset();
  if (faded(mic_.fade)) mic_.reset();
  if (faded(comp_.fade)) comp_.reset();
  if (faded(smoother_.fade)) smoother_.reset();
  if (faded(softener_.fade)) softener_.reset();
  if (faded(doubler_.fade)) doubler_.reset();
  if (faded(chorus_.fade)) chorus_.reset();
  if (faded(widener_.fade)) widener_.reset();
  if (faded(room_.fade)) room_.reset();
  if (faded(vocalFx_.fade)) vocalFx_.reset();
  if (faded(limiter_.fade)) limiter_.reset();
  if (faded(tune_.fade)) tune_.reset();
  if (faded(multiband_.fade)) multiband_.reset();
  if (faded(deEsser_.fade)) deEsser_.reset();
  if (faded(leveler_.fade)) leveler_.reset();
  if (faded(saturate_.fade)) saturate_.reset();
  if (faded(balance_.fade)) balance_.reset();
  if (faded(bottom_.fade)) bottom_.reset();
  if (faded(mixContext_.fade)) mixContext_.reset();
  roomActive_ = false;
  send_ = 1.0f;
  previousSend_ = 1.0f;
}

}  // namespace zd::suite
