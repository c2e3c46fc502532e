/*
 * Turns the plug-in's meter snapshot into values that move calmly on screen.
 * ZandrelUI::updateMeters passes the snapshot and the frame time on; the first two fields go to
 * dB, then hold() lets a value jump up at once and sink at its own rate. MeterDisplay carries the
 * shown values from one frame to the next.
 */
#include "ui/Meters.hpp"

#include <algorithm>
#include <cmath>

#include "ui/ZandrelUI.hpp"

namespace zd::ui {
namespace {

// The floor keeps log10 away from zero; 0.1 gives -20 dB.
float toDb(float x) { return x <= 1e-6f ? -120.0f : 20.0f * std::log10(x); }

// A held value falls at its rate and jumps up to a higher new one.
void hold(float& shown, float fresh, float fallPerSecond, float dt) {
  shown = std::max(shown - fallPerSecond * dt, fresh);
}

}  // namespace

void updateMeterDisplay(MeterDisplay& d, const float (&v)[23], bool secondFlag, float dt) {
  // A long stall counts as 0.1 s, so a 24 dB/s meter drops 2.4 dB at most.
  dt = std::clamp(dt, 0.0f, 0.1f);
  // v[i] is snapshot field i + 1.
  hold(d.meterDb[0], toDb(v[0]), 24.0f, dt);
  hold(d.meterDb[1], toDb(v[1]), 24.0f, dt);
  hold(d.peakA[0], v[3], 20.0f, dt);
  hold(d.peakA[1], v[4], 20.0f, dt);
  hold(d.peakA[2], v[5], 12.0f, dt);
  hold(d.peakA[3], v[6], 20.0f, dt);
  hold(d.peakA[4], v[7], 12.0f, dt);
  // A frame of 0.02 s closes 16 % of the gap.
  d.smoothed += std::min(8.0f * dt, 1.0f) * (v[2] - d.smoothed);
  hold(d.peakB[0], v[8], 20.0f, dt);
  hold(d.peakB[1], v[17], 10.0f, dt);
  hold(d.peakB[2], v[18], 10.0f, dt);
  hold(d.peakB[3], v[19], 20.0f, dt);
  for (int i = 0; i < 3; ++i) hold(d.group3[i], v[20 + i], 14.0f, dt);
  d.flag = secondFlag ? 1 : 0;
  for (int i = 0; i < 8; ++i) hold(d.group8[i], v[9 + i], 10.0f, dt);
}

}  // namespace zd::ui

namespace DISTRHO {

void ZandrelUI::updateMeters(const ZandrelPlugin::MeterSnapshot& snapshot) {
  zd::ui::updateMeterDisplay(meterDisplay, snapshot.values, snapshot.flags[1], ImGui::GetIO().DeltaTime);
}

}  // namespace DISTRHO
