#pragma once
// The chain tools' engine: a settings block from its defaults, index=value (settings index
// 0..682), c0=..c12= (the control fields: tone, intent, de-ess, air, saturation, repair,
// rider, plate, echo, output offset, echo division, shelf switch, cut gate) and symbol=value
// (a Suite module parameter, normalised as the plug-in does, which puts the rack in as the
// chain's insert). The engine is prepared and driven as its owner in the plug-in does it, so
// chain-render and chain-live render the same samples from the same arguments.
#include <cstdint>
#include <string>

#include "chain/Engine.hpp"
#include "suite/ParamBlock.hpp"
#include "suite/Rack.hpp"

namespace zd::chaintool {

// The engine's render calls: at most this many frames each.
inline constexpr int kBlock = 256;

struct ChainSetup {
  chain::Settings settings;
  chain::Controls controls;
  suite::ParamBlock rack = suite::ParamBlock::defaults();
  bool rackSet = false;  // a module parameter was given
};

// Applies one index=value, cN=value or symbol=value; false with the reason in `why` (a value
// that does not parse, a key that is none of the three). The setup is unchanged then.
bool applyArgument(const std::string& argument, ChainSetup& setup, std::string& why);

// Prepares the engine at the rate with the setup's controls, the rack (when not null) prepared
// with the engine's delays and the setup's module parameters as its insert, then applies the
// block with force.
void prepareChain(chain::Engine& engine, suite::Rack* rack, const ChainSetup& setup, double rate);

// The owner's side of one block (fade target, snap, bypass gain target, frames rendered), then
// the render of at most kBlock frames in place.
void renderBlock(chain::Engine& engine, float* left, float* right, int frames, chain::Meters& meters) noexcept;

// The latency in effect after a render: the dry delay of the output.
int32_t latencyInEffect(const chain::Engine& engine) noexcept;

// The latency the plug-in reports for this engine after activation: the engine's reported
// terms plus the insert's latency.
int32_t reportedLatency(const chain::Engine& engine, const suite::Rack* rack);

}  // namespace zd::chaintool
