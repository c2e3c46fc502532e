/*
 * Runs a chain of vocal modules over each block, in an order that the parameters choose.
 * setParameters stores the configuration and hands it to the modules, and kModules links each
 * order number to the functions that run and reset that module. For a block, analyse must come
 * before processPre, which applies the gate gains found there, then runs the order up to the
 * room's place and the mix context. processPost adds the room from the send that processPre saved
 * and runs the rest of the order. listen feeds the modules' detectors without writing audio, and
 * limit is a separate stage with its own fade.
 */
#include "suite/Rack.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>

#include "dsp/dynamics/PeakMeter.hpp"
#include "suite/comp/LimiterSettings.hpp"
#include "suite/input/MicLevelEstimate.hpp"

namespace zd::suite {

namespace {

// The target counts as well as the current value, so a module that was just switched on is
// included before its first block has moved the fade.
bool faded(const OnOffFade& f) noexcept { return f.current > 0.0f || f.target > 0.0f; }

// Two readings differ, a NaN on either side included.
bool differs(float a, float b) noexcept { return !(a == b); }

}  // namespace

// The member pointer is a template argument, so each module yields a plain function of one
// signature that the table can store.
template <auto Module>
void Rack::processModule(Rack& rack, AudioBlock& block, int frames) noexcept {
  (rack.*Module).process(block, frames);
}

// A module whose fade rests at zero with no rise ahead is skipped and keeps its state.
template <auto Module>
void Rack::resetIfFaded(Rack& rack) noexcept {
  if (faded((rack.*Module).fade)) (rack.*Module).reset();
}

// The pitch is read from the audio as it arrives at this slot, after the modules placed earlier
// and before the tuner changes it. The slot runs whether or not the tuner is on, so the mic and
// bottom modules still get their pitch.
void Rack::runTuneSlot(Rack& rack, AudioBlock& block, int frames) noexcept {
  rack.tune_.feed(block.channels[0], block.channels[1], frames);
  rack.trackPitch(block.channels[0], block.channels[1], frames, false);
  rack.tune_.process(block, frames);
}

// The room's place runs nothing: it only splits the order, and processPost runs the room on
// its send.
// clang-format off
constexpr Rack::ModuleRow Rack::kModules[] = {
    // id                  prefix     process                              reset
    {ModuleId::hiss,      "hiss_",   &processModule<&Rack::hiss_>,        &resetIfFaded<&Rack::hiss_>},
    {ModuleId::mic,       "mic_",    &processModule<&Rack::mic_>,         &resetIfFaded<&Rack::mic_>},
    {ModuleId::comp,      "comp_",   &processModule<&Rack::comp_>,        &resetIfFaded<&Rack::comp_>},
    {ModuleId::smoother,  "smooth_", &processModule<&Rack::smoother_>,    &resetIfFaded<&Rack::smoother_>},
    {ModuleId::softener,  "soft_",   &processModule<&Rack::softener_>,    &resetIfFaded<&Rack::softener_>},
    {ModuleId::doubler,   "dbl_",    &processModule<&Rack::doubler_>,     &resetIfFaded<&Rack::doubler_>},
    {ModuleId::chorus,    "cho_",    &processModule<&Rack::chorus_>,      &resetIfFaded<&Rack::chorus_>},
    {ModuleId::widener,   "wid_",    &processModule<&Rack::widener_>,     &resetIfFaded<&Rack::widener_>},
    {ModuleId::room,      "room_",   nullptr,                             &resetIfFaded<&Rack::room_>},
    {ModuleId::vocalFx,   "vfx_",    &processModule<&Rack::vocalFx_>,     &resetIfFaded<&Rack::vocalFx_>},
    {ModuleId::tune,      "tune_",   &runTuneSlot,                        &resetIfFaded<&Rack::tune_>},
    {ModuleId::multiband, "mb_",     &processModule<&Rack::multiband_>,   &resetIfFaded<&Rack::multiband_>},
    {ModuleId::deEsser,   "de_",     &processModule<&Rack::deEsser_>,     &resetIfFaded<&Rack::deEsser_>},
    {ModuleId::leveler,   "lev_",    &processModule<&Rack::leveler_>,     &resetIfFaded<&Rack::leveler_>},
    {ModuleId::saturate,  "sat_",    &processModule<&Rack::saturate_>,    &resetIfFaded<&Rack::saturate_>},
    {ModuleId::balance,   "bal_",    &processModule<&Rack::balance_>,     &resetIfFaded<&Rack::balance_>},
    {ModuleId::bottom,    "bot_",    &processModule<&Rack::bottom_>,      &resetIfFaded<&Rack::bottom_>},
};
// clang-format on
static_assert(std::size(Rack::kModules) == Rack::kModuleCount, "one row for each module an order places");

namespace {

// Each number's row in the module table, -1 for a number that names no module.
constexpr std::array<int8_t, kHighestModuleId + 1> kRowOfId = [] {
  std::array<int8_t, kHighestModuleId + 1> rows{};
  // Zero is a valid row, so unused numbers need a value of their own.
  rows.fill(-1);
  for (int r = 0; r < Rack::kModuleCount; ++r) {
    rows[static_cast<std::size_t>(idNumber(Rack::kModules[r].id))] = static_cast<int8_t>(r);
  }
  return rows;
}();

// Returns null both for a number outside the table and for one inside it without a module. The
// range test has to come first because id is used as an index.
const Rack::ModuleRow* moduleRow(long id) noexcept {
  if (id < 0 || id > kHighestModuleId) return nullptr;
  const int row = kRowOfId[static_cast<std::size_t>(id)];
  return row < 0 ? nullptr : &Rack::kModules[row];
}

}  // namespace

Rack::Rack() noexcept {
  std::copy(kDefaultOrder.begin(), kDefaultOrder.end(), order_);
  // The tracker's 48 kHz figures with pass-through filters until prepare designs them.
  tracker_.decimation = 12;
  tracker_.decimatedRate = 4000.0;
  tracker_.minPeriod = 8;
  tracker_.maxPeriod = 66;
}

void Rack::prepare(double sampleRate, int32_t lookahead, int32_t limiterLookahead) {
  // Zero, a negative rate and NaN all fail the comparison and fall back to 48 kHz.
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
  // The modules have just been prepared for a new rate, so the last configuration is applied
  // again. It is copied first because setParameters writes params_ while reading its argument.
  if (paramsSet_) {
    const ParamBlock stored = params_;
    setParameters(stored);
  }
}

// Accepts the order only as a whole: one entry that is non-finite, out of range, unknown or
// repeated replaces all of it with the default order and returns false. Entries are rounded, so
// 2.4 counts as 2.
bool Rack::readOrder(const ParamBlock& block, int32_t order[kOrderLength]) noexcept {
  bool used[kHighestModuleId + 1] = {};
  for (int k = 0; k < kOrderLength; ++k) {
    const float v = block[idx::order1 + static_cast<std::size_t>(k)];
    const bool inRange = std::isfinite(v) && v > 0.0f && v < static_cast<float>(kHighestModuleId + 1);
    const long id = inRange ? std::lround(v) : 0;
    // The sequence of tests matters. A value just below the upper limit can round up to
    // kHighestModuleId + 1; moduleRow then returns null, and used is not read past its end.
    if (!inRange || moduleRow(id) == nullptr || used[id]) {
      std::copy(kDefaultOrder.begin(), kDefaultOrder.end(), order);
      return false;
    }
    used[id] = true;
    order[k] = static_cast<int32_t>(id);
  }
  return true;
}

// Applies a configuration at once, except for a band count that has to wait. Each module is told
// whether its own switch and the suite switch are both on, so turning the suite off starts a
// fade-out in all of them.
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

  // Follows the mic's settings because micEstimateLowCut reads the mic's fields. The new estimate
  // replaces any still scheduled, and clearing the counter starts a full half second before the
  // next one.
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

  // Read before the target changes. Only a lane that had gone fully silent is reset on switching
  // on; one caught during its fade-out keeps its state and fades back up.
  const bool vfxWasOff = vocalFx_.fade.fullyOff();
  const bool vfxOn = enabled(idx::vfxOn);
  vocalFx_.fade.target = vfxOn ? 1.0f : 0.0f;
  // The destination sets the length, so vocalFx_.params must not hold more than the 259 values
  // from vfxFirst to the end of the block.
  std::memcpy(vocalFx_.params, b.values + idx::vfxFirst, sizeof vocalFx_.params);
  if (vfxOn && vfxWasOff) vocalFx_.reset();

  applyLimiterSettings(limiter_, b, enabled(idx::limOn));
  // Follows the switch and not the fade, so latency() changes as soon as the parameters do.
  tuneLatency_ = enabled(idx::tuneOn);
  tune_.setParameters(b, tuneLatency_);
  satLatency_ = enabled(idx::satOn);

  // A new band count while the multiband sounds waits for the multiband to rebuild itself.
  const bool mbOn = enabled(idx::mbOn);
  // On this branch nothing in the block reaches the multiband directly, neither its other settings
  // nor the fade target. Switching it off never waits, since mbOn is then false.
  if (!multiband_.fade.fullyOff() && mbOn && Multiband::bandCountFor(b[idx::mbBands]) != multiband_.bandCount) {
    multiband_.storedParams = b;
    multiband_.rebuildPending = true;
  } else {
    // Also cancels an earlier request: if the count goes from 4 to 6 and back to 4 before a
    // rebuild, there is nothing left to rebuild.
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

// Keeps the pointers without copying the audio, so both channels must stay valid until another
// reference is attached. Attaching also rewinds to the first frame.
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
  // A module that was switched off keeps the rack active until its fade has reached zero, so the
  // tail is not cut.
  for (const OnOffFade* f : fades) {
    if (faded(*f)) return true;
  }
  // In the Beat role the mix context is not processed, so its fade stands still; counting it could
  // keep the rack active without end.
  if (beatRole_) return false;
  return faded(mixContext_.fade);
}

float Rack::micEstimateLowCut() const noexcept { return mic_.autoCut ? Mic::automaticCut(mic_.f0) : mic_.lowCut; }

void Rack::storeMicLevelChange(float change) noexcept {
  // Cleared first, so that an older estimate still waiting cannot later overwrite this one.
  comp_.levelShift.clear();
  comp_.shiftKeyLevel(change);
}

void Rack::analyse(const float* left, const float* right, int frames) {
  if (!framesInContract(frames)) return;
  gate_.detect(left, right, frames);
  hiss_.analyse(left, right, frames);
  // At 48 kHz this is 24000 frames.
  const int32_t period = static_cast<int32_t>(0.5 * sampleRate_);
  // The mic's level change is estimated at fixed places in the stream: the meter is fed up to
  // the end of each half second, and the compressor takes the estimate one largest block later.
  for (int done = 0; done < frames;) {
    // With the counter at 23900 of 24000, a 512-frame block is fed as 100 and then 412 frames, so
    // the estimate falls on the same sample for any block size. The lower limit of 1 keeps the
    // loop moving even if the period is 0.
    const int n = paramsSet_ ? std::min(frames - done, std::max(1, period - analysisCounter_)) : frames - done;
    voiceMeter_.feed(left + done, right + done, n);
    done += n;
    if (!paramsSet_) continue;
    analysisCounter_ += n;
    if (analysisCounter_ < period) continue;
    // Restarted before the switches are tested, so the half-second grid goes on while the mic is
    // off.
    analysisCounter_ = 0;
    if (!params_.on(idx::suiteOn) || !params_.on(idx::micOn)) continue;
    const float change = estimateMicLevelChange(params_, voiceMeter_, sampleRate_, micEstimateLowCut());
    comp_.levelShift.schedule(change, done + kMaxBlockFrames);
  }
}

// Whichever module is met first in the order decides; if neither is there, the answer is false.
bool Rack::runsBefore(ModuleId first, ModuleId second) const noexcept {
  for (int k = 0; k < kOrderLength; ++k) {
    if (order_[k] == idNumber(first)) return true;
    if (order_[k] == idNumber(second)) return false;
  }
  return false;
}

// Cuts the block where the tracker's estimates fall, so pitchUpdate learns the exact offset,
// counted from the block's start. The loop relies on framesToNextEstimate being at least 1.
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
  // A module placed before the tuner has already run on this block, so its next block starts
  // frames later. With at = 100 and frames = 512, its delay is 512 shorter than that of a module
  // after the tuner, which still has this block ahead. The result stays positive while frames is
  // at most kMaxBlockFrames.
  const int32_t thisBlock = listening ? 0 : frames;
  if (mic_.fade.fullyOff() || listening) {
    mic_.followPitch(median);  // it does not sound, so nothing depends on the moment
  } else {
    mic_.pitch.schedule(median, due - (runsBefore(ModuleId::mic, ModuleId::tune) ? thisBlock : 0));
  }
  // Unlike the mic, the bottom module is scheduled during listening, because listen passes it this
  // same block after the pitch tracking.
  if (bottom_.fade.fullyOff() && !listening) {
    bottom_.f0 = median;
    bottom_.followPitch();
  } else {
    bottom_.pitch.schedule(median, due - (!listening && runsBefore(ModuleId::bottom, ModuleId::tune) ? thisBlock : 0));
  }
}

// Gives a full slice or two null pointers, never a short one: with 1000 reference frames and
// blocks of 512, the second block would end at 1024 and gets null. The position moves on either
// way, which keeps later calls in step with the song. listen and processPre share it, so a second
// pass from the start needs attachMixReference first.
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
  // Twenty milliseconds, or 960 frames at 48 kHz. The peak and counter live in the module, so the
  // interval runs on across block borders.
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
  // NaN is tested first because clamp would pass it through.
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
      // The fade scales the gain's distance from unity: a gate gain of 0.25 at half fade gives 1 +
      // (0.25 - 1) * 0.5 = 0.625.
      const float g = 1.0f + (gate_.gains[i] - 1.0f) * ramp.at(i);
      left[i] *= g;
      right[i] *= g;
    }
  }
  // Stops at the room's marker, leaving the rest to processPost. If the order has no marker,
  // everything runs here.
  for (int k = 0; k < kOrderLength && order_[k] != kRoomMarker; ++k) runModule(order_[k], block, frames);
  if (!beatRole_) {
    const float* mixLeft = nullptr;
    const float* mixRight = nullptr;
    referenceSlice(frames, mixLeft, mixRight);
    mixContext_.process(block, mixLeft, mixRight, frames);
  }
  // Stored so that processPost makes the same choice for this block and does not read a send
  // buffer that was not filled.
  roomActive_ = faded(room_.fade);
  if (roomActive_) {
    // The ramp ends on the new send at the last frame: from 0 to 1 over four frames it gives 0.25,
    // 0.5, 0.75 and 1. The next block then continues without a jump.
    const float step = (send_ - previousSend_) / static_cast<float>(std::max(1, frames));
    for (int i = 0; i < frames; ++i) {
      const float s = previousSend_ + static_cast<float>(i + 1) * step;
      roomInLeft_[i] = left[i] * s;
      roomInRight_[i] = right[i] * s;
    }
  }
  // Updated even with the room off, so that a room switched on later does not ramp from an
  // outdated send.
  previousSend_ = send_;
}

// Needs processPre to have run on the same block with the same frame count. The order must not
// change between the two calls, or modules could be skipped or run twice.
void Rack::processPost(AudioBlock& block, int frames) {
  if (!framesInContract(frames)) return;
  if (roomActive_) {
    AudioBlock input;
    input.channels[0] = roomInLeft_;
    input.channels[1] = roomInRight_;
    room_.process(input, block, frames);
  }
  // The last place needs no check, since a marker there has nothing after it.
  for (int k = 0; k < kOrderLength - 1; ++k) {
    if (order_[k] != kRoomMarker) continue;
    for (int j = k + 1; j < kOrderLength; ++j) runModule(order_[j], block, frames);
    break;
  }
}

// Returns true when the meter has been fed here. On false, both the block and the meter are
// untouched.
bool Rack::limit(AudioBlock& block, int frames, PeakMeter& meter) {
  if (!framesInContract(frames) || limiter_.fade.fullyOff()) return false;
  float* left = block.channels[0];
  float* right = block.channels[1];
  std::copy(left, left + frames, dryLeft_);
  std::copy(right, right + frames, dryRight_);
  // Read before process, so the block is judged by the warm-up state it began with.
  const int warming = limiter_.warmup;
  limiter_.process(block.channels, frames);
  float* dry[2] = {dryLeft_, dryRight_};
  meter.process(dry, frames);  // the engine's own output stage, on the unlimited copy
  // During warm-up the unlimited copy goes out as the meter stage left it, and the fade does not
  // advance, so the blend starts only once the limiter is ready.
  if (warming >= 1) {
    std::copy(dryLeft_, dryLeft_ + frames, left);
    std::copy(dryRight_, dryRight_ + frames, right);
    return true;
  }
  const OnOffFade::Ramp ramp = limiter_.fade.advance(frames);
  for (int i = 0; i < frames; ++i) {
    const float f = ramp.at(i);
    // Blends from the dry copy to the limited signal: dry 1.0, limited 0.5 and a fade of 0.25 give
    // 0.875.
    left[i] = dryLeft_[i] + (left[i] - dryLeft_[i]) * f;
    right[i] = dryRight_[i] + (right[i] - dryRight_[i]) * f;
  }
  return true;
}

void Rack::runModule(int id, AudioBlock& block, int frames) noexcept {
  const ModuleRow* row = moduleRow(id);
  // The room has a row but no process function, so its number does nothing here.
  if (row != nullptr && row->process != nullptr) row->process(*this, block, frames);
}

void Rack::reset() {
  voiceMeter_.reset();
  resetIfFaded<&Rack::gate_>(*this);
  // The gate, limiter and mix context have no place in the order and so no row, which is why they
  // are reset separately.
  for (const ModuleRow& row : kModules) row.reset(*this);
  resetIfFaded<&Rack::limiter_>(*this);
  resetIfFaded<&Rack::mixContext_>(*this);
  roomActive_ = false;
  // Both values are set together so that the first block after a reset has no send ramp.
  send_ = 1.0f;
  previousSend_ = 1.0f;
}

}  // namespace zd::suite
