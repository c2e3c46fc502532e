#pragma once
// The wall-clock time of each prepare stage, for the diagnostic tool.
//
// Threads: filled by one prepareTake call on its caller's thread.

namespace zd::prep {

// Wall-clock seconds of each stage of one run, in the order they ran; filled only when a
// caller asks for it (the diagnostic tool).
struct StageTimes {
  static constexpr int kMaxStages = 24;
  const char* names[kMaxStages] = {};
  double seconds[kMaxStages] = {};
  int count = 0;
};

}  // namespace zd::prep
