/*
 * Turns a flat parameter index into the row or EQ field that defines it, and derives from that the
 * range, default, stored symbol and host description. The index picks one of four bands of the
 * layout: global rows, EQ adjustments, rack switches, module rows. parameterRange feeds both the
 * default and the normalisation, while describeParameter hands the index to one helper per band.
 * There is no state here beyond the constant tables, so calls may come in any order.
 */
#include "core/Parameters.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chain/EqBandNames.hpp"
#include "core/EqParams.hpp"
#include "core/ParamIndex.hpp"
#include "core/ParamRows.hpp"
#include "core/PresetLabels.hpp"

namespace zd {

static_assert(kEqBandCount == chain::idx::kUserEqBandCount, "the EQ parameters adjust the plan's eight user bands");

using DISTRHO::kParameterIsAutomatable;
using DISTRHO::kParameterIsBoolean;
using DISTRHO::kParameterIsInteger;

// The bands are tested in ascending order, so each test needs only its upper bound. Index 60 fails
// < 17 and < 59, passes < 62 and lands on rack row 60 - 59 = 1, "EQ On". The range is written only
// when the result is true.
bool parameterRange(uint32_t index, ParamRange& range) {
  if (index >= kParamCount) return false;
  if (index < kEqParamFirst) {
    const GlobalParamSpec& row = kGlobalParams[index];
    range = {row.def, row.min, row.max, row.integer != 0};
  } else if (index < kRackSwitchFirst) {
    const EqParamRef ref = eqParamAt(index);
    const EqFieldSpec& field = eqField(ref.band, ref.field);
    // EQ fields are adjustments, so their default is 0 and not a column of the field table;
    // describeEq has to give the host the same 0.
    range = {0.0f, field.min, field.max, field.integer};
  } else if (index < kModuleParamFirst) {
    const GlobalParamSpec& row = kRackSwitchParams[index - kRackSwitchFirst];
    range = {row.def, row.min, row.max, row.integer != 0};
  } else {
    const ParamSpec& row = kModuleParams[index - kModuleParamFirst];
    // Switches, lists and step patterns count as integers too; only the continuous kind keeps its
    // fraction.
    range = {row.def, row.min, row.max, row.kind != kKindContinuous};
  }
  return true;
}

float parameterDefault(uint32_t index) {
  ParamRange range;
  return parameterRange(index, range) ? range.def : 0.0f;
}

float normalizeParameterValue(uint32_t index, float value) {
  ParamRange range;
  if (!parameterRange(index, range)) return 0.0f;
  // NaN has to go before the clamps: every comparison with it is false, so std::min and std::max
  // would both hand it back as their first argument.
  float x = std::isnan(value) ? range.def : value;
  x = std::min(x, range.max);
  x = std::max(x, range.min);
  // Style, with range 0 to 4, shows the order: 9.7 is cut to 4 and stays 4, while 2.5 rounds to 3.
  if (range.integer) x = std::round(x);  // halves away from zero
  // A rounded or clamped -0 is stored as 0, so that it never prints as "-0".
  if (x == 0.0f) x = 0.0f;
  return x;
}

char* parameterSymbol(uint32_t index, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return buffer;
  buffer[0] = '\0';
  // With size 1 only the terminator fits, and it is already written.
  if (index >= kParamCount || size == 1) return buffer;
  if (index < kEqParamFirst) {
    std::snprintf(buffer, size, "%s", kGlobalParams[index].symbol);
  } else if (index < kRackSwitchFirst) {
    const EqParamRef ref = eqParamAt(index);
    // This must stay the same pattern as the symbol in describeEq, so that the host and the chain
    // files name an EQ parameter alike.
    std::snprintf(buffer, size, "eq%d_%s", ref.band, eqField(ref.band, ref.field).suffix);
  } else if (index < kModuleParamFirst) {
    std::snprintf(buffer, size, "%s", kRackSwitchParams[index - kRackSwitchFirst].symbol);
  } else {
    std::snprintf(buffer, size, "%s", kModuleParams[index - kModuleParamFirst].symbol);
  }
  return buffer;
}

// The array must hold at least count labels. Entries left from an earlier description are cleared
// first, so a repeated call does not append.
void setEnumerationValues(DISTRHO::Parameter& parameter, const char* const* labels, uint32_t count) {
  parameter.enumValues.count = count;
  parameter.enumValues.restrictedMode = true;
  parameter.enumValues.values.clear();
  parameter.enumValues.values.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    parameter.enumValues.values.push_back({static_cast<float>(i), labels[i]});
  }
}

void setEnumerationValues(DISTRHO::Parameter& parameter, const std::vector<std::string>& labels) {
  parameter.enumValues.count = static_cast<uint32_t>(labels.size());
  parameter.enumValues.restrictedMode = true;
  parameter.enumValues.values.clear();
  parameter.enumValues.values.reserve(labels.size());
  for (size_t i = 0; i < labels.size(); ++i) {
    parameter.enumValues.values.push_back({static_cast<float>(i), labels[i]});
  }
}

namespace {

// Copies the texts and the range only; hints and enumeration entries stay with the caller.
void fillFromGlobalRow(const GlobalParamSpec& row, DISTRHO::Parameter& p) {
  p.name = row.name;
  p.shortName = row.shortName;
  p.symbol = row.symbol;
  p.unit = row.unit;
  p.ranges = {row.def, row.min, row.max};
}

void describeGlobal(uint32_t index, DISTRHO::Parameter& p) {
  const GlobalParamSpec& row = kGlobalParams[index];
  if (index == param::kBypass) {
    // The host's own bypass switch; the host sees the framework symbol, the chain files
    // use the table's "bypass" (parameterSymbol).
    p.hints = kParameterIsAutomatable | kParameterIsBoolean | kParameterIsInteger;
    p.name = "Bypass";
    p.shortName = "Bypass";
    p.symbol = "dpf_bypass";
    p.unit = "";
    p.ranges = {0.0f, 0.0f, 1.0f};
    p.designation = DISTRHO::ParameterDesignation::Bypass;
    p.midiCC = 0;
    p.groupId = DISTRHO::kPortGroupNone;
    return;
  }
  // The A/B switch is the one global parameter that is not offered for automation.
  p.hints = index == param::kCompare ? 0u : kParameterIsAutomatable;
  if (row.integer) p.hints |= kParameterIsInteger;
  if (index == param::kCompare || index == param::kNotches) p.hints |= kParameterIsBoolean;
  fillFromGlobalRow(row, p);
  switch (index) {
    case param::kStyle: setEnumerationValues(p, kStyleLabels, 5); break;
    case param::kTarget: setEnumerationValues(p, kTargetLabels, 2); break;
    // 12 is param::kDelayTime; its nine labels cover the values 0 to 8.
    case 12: setEnumerationValues(p, kDelayTimeLabels, 9); break;
    case param::kStylePreset: setEnumerationValues(p, presetLabels(PresetList::Style)); break;
    default: break;
  }
}

void describeEq(uint32_t index, DISTRHO::Parameter& p) {
  const EqParamRef ref = eqParamAt(index);
  const EqFieldSpec& field = eqField(ref.band, ref.field);
  // Bands count from 1 and the name array from 0.
  const char* bandName = chain::kEqBandNames[ref.band - 1];
  // One buffer serves all three texts in turn, and snprintf cuts a text longer than 63 characters.
  char text[64];
  p.hints = kParameterIsAutomatable | (field.integer ? kParameterIsInteger : 0u);
  std::snprintf(text, sizeof text, "EQ %d %s %s", ref.band, bandName, field.name);
  p.name = text;
  std::snprintf(text, sizeof text, "EQ%d %s", ref.band, field.name);
  p.shortName = text;
  std::snprintf(text, sizeof text, "eq%d_%s", ref.band, field.suffix);
  p.symbol = text;
  p.unit = field.unit;
  p.ranges = {0.0f, field.min, field.max};
  if (field.labels != nullptr) setEnumerationValues(p, field.labels, field.labelCount);
}

void describeRackSwitch(uint32_t index, DISTRHO::Parameter& p) {
  const GlobalParamSpec& row = kRackSwitchParams[index - kRackSwitchFirst];
  p.hints = kParameterIsAutomatable | kParameterIsInteger;
  // The preset row is a list from 0 to 300, so it is an integer but not a boolean like the two
  // switches beside it.
  if (index != param::kFxPreset) p.hints |= kParameterIsBoolean;
  fillFromGlobalRow(row, p);
  if (index == param::kFxPreset) setEnumerationValues(p, presetLabels(PresetList::Fx));
}

void describeModule(uint32_t index, DISTRHO::Parameter& p) {
  const ParamSpec& row = kModuleParams[index - kModuleParamFirst];
  p.hints = row.automatable ? kParameterIsAutomatable : 0u;
  if (row.kind != kKindContinuous) p.hints |= kParameterIsInteger;
  if (row.kind == kKindSwitch) p.hints |= kParameterIsBoolean;
  p.name = row.name;
  p.shortName = row.shortName;
  p.symbol = row.symbol;
  p.unit = row.unit;
  p.ranges = {row.def, row.min, row.max};
  if (row.kind == kKindList && row.labels != nullptr) {
    // Both ends of the range count: 0 to 4 gives 4 + 1 = 5 labels. lround keeps a float difference
    // just below a whole number from losing a label.
    setEnumerationValues(p, row.labels, static_cast<uint32_t>(std::lround(row.max - row.min)) + 1);
  }
}

}  // namespace

// The band limits here match those in parameterRange and parameterSymbol; a moved boundary has to
// change in all three.
void describeParameter(uint32_t index, DISTRHO::Parameter& parameter) {
  if (index >= kParamCount) return;
  if (index < kEqParamFirst) {
    describeGlobal(index, parameter);
  } else if (index < kRackSwitchFirst) {
    describeEq(index, parameter);
  } else if (index < kModuleParamFirst) {
    describeRackSwitch(index, parameter);
  } else {
    describeModule(index, parameter);
  }
}

}  // namespace zd
