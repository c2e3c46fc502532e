#pragma once
// The wall-clock time of each prepare stage, and on request the level figures of the audio
// each stage left behind, for the diagnostic tool.
//
// Threads: filled by one prepareTake call on its caller's thread.

namespace zd::prep {

// The audio as one stage left it: integrated loudness (LUFS), sample and true peak (dBFS).
struct StageFigures {
  float loudness = 0.0f;
  float samplePeak = 0.0f;
  float truePeak = 0.0f;
};

// Wall-clock seconds of each stage of one run, in the order they ran; filled only when a
// caller asks for it (the diagnostic tool). With `measureAudio` set, each stage's audio is
// also measured into `figures`; the measuring is not counted in the stage's time.
struct StageTimes {
  static constexpr int kMaxStages = 24;
  const char* names[kMaxStages] = {};
  double seconds[kMaxStages] = {};
  StageFigures figures[kMaxStages] = {};
  int count = 0;
  bool measureAudio = false;
};

}  // namespace zd::prep
