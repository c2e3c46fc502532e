#pragma once
// The user's master choices: filled from the master parameters by the service
// pass and handed to the master file job; read by the chain builder.

namespace zd::master {

struct Prefs {
  int targetIndex = 0;          // row of kMasterTargets (4 = Custom)
  float customLufs = -14.0f;    // used with Custom
  float customCeiling = -1.0f;  // dBTP, used with Custom
  bool tone = true;
  bool dynamics = true;
  bool low = true;
  bool width = true;
  bool deHarsh = true;
  bool glue = true;
  bool limiter = true;
  float toneAmount = 1.0f;      // 1 = 100 %
  float dynamicsAmount = 1.0f;
  float glueAmount = 1.0f;
};

}  // namespace zd::master
