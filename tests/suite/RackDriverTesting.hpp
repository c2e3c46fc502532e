#pragma once
// A rack with its driver and the engine's output stage at the figures the plug-in passes at
// 48 kHz (stage lookahead 1349, output stage 48).
#include "RackTesting.hpp"
#include "chain/dynamics/OutputLimiter.hpp"
#include "dsp/DenormalGuard.hpp"
#include "suite/RackDriver.hpp"

namespace racktest {

struct DrivenRack {
  zd::suite::Rack rack;
  zd::chain::OutputLimiter outputStage;
  zd::suite::RackDriver driver;

  explicit DrivenRack(const zd::suite::ParamBlock& block, double fs = 48000.0) {
    rack.prepare(fs, 1349, 48);
    outputStage.prepare(2, fs, -1.0f);
    rack.setParameters(block);
    driver.prepare(rack, outputStage, fs, 1349, 48);
  }
};

}  // namespace racktest
