#pragma once
// The chain's output stage: a true-peak limiter with a 1 ms lookahead. The
// limiting itself is zd::PeakMeter::process on this record.
//
// Threads: prepare allocates on the owner's setup path; process runs on the
// owner's audio thread.
#include "dsp/dynamics/PeakMeter.hpp"

namespace zd::chain {

class OutputLimiter : public zd::PeakMeter {
 public:
  // Prepares the stage for the rate: lookahead max(8, lround(0.001 fs)),
  // the ceiling in dB, an attack that completes within the lookahead left
  // after the true-peak lag, an 80 ms release. Builds the true-peak table on
  // first use.
  void prepare(int channels, double sampleRate, float ceilingDb);
};

}  // namespace zd::chain
