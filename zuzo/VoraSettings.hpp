#pragma once
// The six Vora controls with their one rule table (ranges, defaults, how each reader brings
// a value into range, the percent scale of the amount card, the peak ceiling a target
// gives), and the progress and cancellation view handed to every long Vora job.
//
// Threads: the rule is pure data and pure functions, safe anywhere. A Progress belongs to
// the job's thread. The flags it points at are raised by other threads (the UI through the
// runner's requests, the runner's destructor) and read here without a lock; the progress
// value is written by atomic exchange so the UI may read it at any time.
#include <algorithm>
#include <atomic>
#include <cmath>

namespace zd::prep {

// The controls in the order Settings holds them and the state key stores them.
enum class Control : int { cleanup, level, deess, demud, targetLufs, debreath };
inline constexpr int kControlCount = 6;

// One control's rule. Three readers bring a value into range, each its own way:
// - the runner, when it stores settings: NaN gives `notANumber`, anything below `runnerFrom`
//   gives `lowest`, the rest is capped at `highest` and rounded half away from zero to
//   1 / `runnerStepsPerUnit`;
// - the prepare stages, when they read the stored settings: NaN gives `notANumber`,
//   anything below `stagesFrom` gives `lowest` (an amount under half a percent is off),
//   the rest is capped at `highest`;
// - the plug-in state, when it decodes the "zuzo" key: held within lowest..highest.
// The amount card shows a value times `shownPerUnit` (amounts in percent, the target as it
// is) and sends what it shows times `unitPerShown` (0.01f rather than a division by 100: the
// bits the card has always sent).
struct ControlRule {
  const char* name;
  float lowest;
  float highest;
  float byDefault;
  float notANumber;
  float runnerFrom;
  double runnerStepsPerUnit;
  float stagesFrom;
  float shownPerUnit;
  float unitPerShown;
};

// clang-format off
inline constexpr ControlRule kControlRules[kControlCount] = {
  // name          lowest  highest  default      NaN  runner from  runner steps  stages from    shown     sent
  {"cleanup",       0.0f,    1.5f,    1.0f,    0.0f,     0.0005f,       1000.0,      0.005f,  100.0f,  0.01f},
  {"level",         0.0f,    1.5f,    1.0f,    0.0f,     0.0005f,       1000.0,      0.005f,  100.0f,  0.01f},
  {"deess",         0.0f,    1.5f,    1.0f,    0.0f,     0.0005f,       1000.0,      0.005f,  100.0f,  0.01f},
  {"demud",         0.0f,    1.5f,    1.0f,    0.0f,     0.0005f,       1000.0,      0.005f,  100.0f,  0.01f},
  {"targetLufs",  -30.0f,  -10.0f,  -18.0f,  -18.0f,      -30.0f,         10.0,      -30.0f,    1.0f,   1.0f},
  {"debreath",      0.0f,    1.5f,   0.75f,    0.0f,     0.0005f,       1000.0,        0.0f,  100.0f,  0.01f},
};
// clang-format on

constexpr const ControlRule& ruleOf(Control c) noexcept { return kControlRules[static_cast<int>(c)]; }

// The true-peak ceiling the loudness stage holds for a target, and that the amount card
// shows: target + 16 dB, kept within -6..-1 dBFS.
struct CeilingRule {
  float aboveTarget;
  float lowest;
  float highest;
};
inline constexpr CeilingRule kPeakCeiling = {16.0f, -6.0f, -1.0f};

// The five amounts (1.0 = 100 %) and the loudness target. A stored Settings always holds
// values inside the ranges the runner brings them into.
struct Settings {
  float cleanup = ruleOf(Control::cleanup).byDefault;
  float level = ruleOf(Control::level).byDefault;
  float deess = ruleOf(Control::deess).byDefault;
  float demud = ruleOf(Control::demud).byDefault;
  float targetLufs = ruleOf(Control::targetLufs).byDefault;
  float debreath = ruleOf(Control::debreath).byDefault;
};

// The field of each control, in the rule table's order.
inline constexpr float Settings::*kControlFields[kControlCount] = {
    &Settings::cleanup, &Settings::level,      &Settings::deess,
    &Settings::demud,   &Settings::targetLufs, &Settings::debreath};

constexpr float Settings::*fieldOf(Control c) noexcept { return kControlFields[static_cast<int>(c)]; }

// A value as the amount card shows it, and what the card sends for a shown value.
constexpr float shownValue(Control c, float x) noexcept { return x * ruleOf(c).shownPerUnit; }
constexpr float sentValue(Control c, float shown) noexcept { return shown * ruleOf(c).unitPerShown; }

// What the runner stores for a value.
inline float runnerValue(const ControlRule& r, float x) noexcept {
  if (std::isnan(x)) return r.notANumber;
  if (x < r.runnerFrom) return r.lowest;
  // The double product keeps 1.2345f on the side of its true value.
  return static_cast<float>(std::round(static_cast<double>(std::fmin(x, r.highest)) * r.runnerStepsPerUnit) /
                            r.runnerStepsPerUnit);
}

// What a prepare stage works with for a stored value.
inline float stageValue(const ControlRule& r, float x) noexcept {
  if (std::isnan(x)) return r.notANumber;
  if (x < r.stagesFrom) return r.lowest;
  return x > r.highest ? r.highest : x;
}
inline float stageValue(Control c, float x) noexcept { return stageValue(ruleOf(c), x); }

// What the plug-in state restores for a decoded value (the decoder never yields a NaN).
inline float heldInRange(const ControlRule& r, float x) noexcept { return std::clamp(x, r.lowest, r.highest); }

// Every value brought into range as the runner stores it.
inline Settings normalizedSettings(const Settings& in) noexcept {
  Settings out;
  for (int i = 0; i < kControlCount; ++i)
    out.*kControlFields[i] = runnerValue(kControlRules[i], in.*kControlFields[i]);
  return out;
}

// The ceiling for a target; a NaN target gives the highest ceiling.
inline float peakCeilingDb(float targetLufs) noexcept {
  return std::max(kPeakCeiling.lowest, std::min(kPeakCeiling.highest, targetLufs + kPeakCeiling.aboveTarget));
}

// A job's share of the progress range, and the two give-up flags. Any pointer
// may be null: a null flag counts as clear, a null progress stores nothing.
struct Progress {
  std::atomic<float>* progress = nullptr;
  const std::atomic<bool>* cancel = nullptr;
  const std::atomic<bool>* stop = nullptr;
  float base = 0.0f;
  float span = 1.0f;

  // Stores base + span * fraction (fraction clamped to 0..1) and says whether
  // the job may go on: false as soon as either flag is raised.
  bool report(float fraction) const noexcept {
    const float f = fraction > 1.0f ? 1.0f : (fraction >= 0.0f ? fraction : 0.0f);  // NaN -> 0
    if (progress != nullptr) progress->exchange(base + span * f);
    return !((cancel != nullptr && cancel->load()) || (stop != nullptr && stop->load()));
  }

  // The view of a sub-job that covers [from, from + width) of this job's share.
  Progress narrowed(float from, float width) const noexcept {
    Progress sub = *this;
    sub.base = base + from * span;
    sub.span = width * span;
    return sub;
  }
};

}  // namespace zd::prep
