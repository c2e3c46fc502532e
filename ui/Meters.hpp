#pragma once
// Displayed meter values, refreshed every frame from the plug-in's meter snapshot. The Vora
// page draws none of them; the plug-in's meter displays read them.
#include <cstdint>

namespace zd::ui {

struct MeterDisplay {
  float meterDb[2] = {-120.0f, -120.0f};  // snapshot fields 1 and 2, in dB
  float peakA[5] = {};                    // fields 4, 5, 6, 7, 8
  float smoothed = 0.0f;                  // field 3
  float peakB[4] = {};                    // fields 9, 18, 19, 20
  float group3[3] = {};                   // fields 21..23
  uint8_t flag = 0;                       // the snapshot's second flag
  float group8[8] = {};                   // fields 10..17
};

// One frame: values are the snapshot's 23 fields, dt the frame time in seconds.
void updateMeterDisplay(MeterDisplay& display, const float (&values)[23], bool secondFlag, float dt);

}  // namespace zd::ui
