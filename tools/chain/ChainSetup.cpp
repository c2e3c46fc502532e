/*
 * Text arguments are parsed into a setup by trying each key as a number, then as a control, then
 * as a module symbol. Preparing copies that setup into the engine and the optional rack, and must
 * come before the first render. Each render call then refreshes the engine's fade and gain targets
 * and processes the samples in place.
 */
#include "tools/chain/ChainSetup.hpp"

#include <cmath>
#include <cstdlib>

#include "core/ParamRows.hpp"
#include "core/Parameters.hpp"

namespace zd::chaintool {

namespace {

bool parseFloat(const std::string& text, float& out) {
  char* end = nullptr;
  const float v = std::strtof(text.c_str(), &end);
  // Trailing text, as in "1.5x", stops `end` short of the terminator, and "nan", "inf" or an
  // overflow such as "1e50" fails `isfinite`; `out` keeps its old value.
  if (text.empty() || end == text.c_str() || *end != '\0' || !std::isfinite(v)) return false;
  out = v;
  return true;
}

bool parseIndex(const std::string& text, long lo, long hi, long& out) {
  // Digits only, so signs and spaces fail, and the six-character cap keeps `strtol` from
  // overflowing. An out-of-range number is still written to `out`.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 6) return false;
  out = std::strtol(text.c_str(), nullptr, 10);
  return out >= lo && out <= hi;
}

void setControl(chain::Controls& c, long field, float v) {
  // The array order is the cN numbering, so reordering it changes what existing arguments set.
  float* const floats[] = {&c.toneAmount,       &c.intentFactor,   &c.deEssFactor,   &c.airOffsetDb,
                           &c.saturationFactor, &c.repairAmount,   &c.riderRangeScale, &c.plateSendFactor,
                           &c.echoSendFactor,   &c.outputOffsetDb};
  if (field < 10) {
    *floats[field] = v;
    return;
  }
  // Fields 10 to 12 are integers: 1.5 is stored as 2, halves rounding away from zero.
  const auto whole = static_cast<std::int32_t>(std::lround(v));
  (field == 10 ? c.echoDivisionMode : field == 11 ? c.shelfSwitch : c.cutGate) = whole;
}

bool setRackParameter(const std::string& symbol, float v, suite::ParamBlock& block) {
  for (uint32_t i = 0; i < kModuleParamCount; ++i) {
    if (symbol != kModuleParams[i].symbol) continue;
    // The block is indexed from the first module parameter, while the normaliser takes the global
    // parameter index.
    block[i] = normalizeParameterValue(kModuleParamFirst + i, v);
    return true;
  }
  return false;
}

}  // namespace

bool applyArgument(const std::string& argument, ChainSetup& setup, std::string& why) {
  const std::size_t eq = argument.find('=');
  const std::string key = argument.substr(0, eq);
  float v = 0.0f;
  if (eq == std::string::npos || !parseFloat(argument.substr(eq + 1), v)) {
    why = "value does not parse: " + argument;
    return false;
  }
  long n = 0;
  // A key such as "c13" fails both index tests and is still looked up as a symbol.
  if (parseIndex(key, 0, chain::Settings::kSize - 1, n)) {
    setup.settings[static_cast<int>(n)] = v;
  } else if (key.size() > 1 && key[0] == 'c' && parseIndex(key.substr(1), 0, 12, n)) {
    setControl(setup.controls, n, v);
  } else if (setRackParameter(key, v, setup.rack)) {
    setup.rackSet = true;
  } else {
    why = "neither a settings index, a control nor a module parameter: " + key;
    return false;
  }
  return true;
}

void prepareChain(chain::Engine& engine, suite::Rack* rack, const ChainSetup& setup, double rate) {
  engine.prepare(rate);
  engine.controls = setup.controls;
  if (rack != nullptr) {
    // The rack takes its delays from the engine, hence the engine is prepared first. The engine
    // keeps using the rack through `insert`, so it must outlive rendering.
    rack->prepare(rate, engine.fixedDelay(), engine.fixedDelayRemainder());
    rack->setParameters(setup.rack);
    engine.insert = rack;
  }
  engine.applySettings(setup.settings, true);
}

void renderBlock(chain::Engine& engine, float* left, float* right, int frames, chain::Meters& meters) noexcept {
  engine.fadeTarget = (engine.on || (engine.insert != nullptr && engine.insert->isActive())) ? 1.0f : 0.0f;
  // A pending snap jumps the fade straight to its target once, then clears itself.
  if (engine.snap) {
    engine.fadeCurrent = engine.fadeTarget;
    engine.snap = false;
  }
  engine.bypassGainTarget = 1.0f;
  engine.framesRendered += frames;
  engine.renderBlock(AudioBlock{{left, right}}, frames, meters);
}

int32_t latencyInEffect(const chain::Engine& engine) noexcept {
  return engine.fixedLatency + engine.insertLatency + engine.spectralLatency + engine.declipLatency;
}

int32_t reportedLatency(const chain::Engine& engine, const suite::Rack* rack) {
  return engine.reportedLatencyTerms() + (rack != nullptr ? rack->latency() : 0);
}

}  // namespace zd::chaintool
