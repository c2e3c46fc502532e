#pragma once
// Description records a plug-in fills in for its host: parameters, state keys, audio ports
// and port groups. They are built once at start-up on the main thread and only read afterwards.
#include <cstdint>
#include <string>
#include <vector>

namespace DISTRHO {

// Parameter hints (bits of Parameter::hints).
enum : uint32_t {
  kParameterIsAutomatable = 1u << 0,
  kParameterIsBoolean = 1u << 1,
  kParameterIsInteger = 1u << 2,
  kParameterIsLogarithmic = 1u << 3,
  kParameterIsOutput = 1u << 4,
};

// Audio port hints (bits of AudioPort::hints).
enum : uint32_t {
  kAudioPortIsSidechain = 1u << 0,
};

// State hints (bits of State::hints): 0x10 marks a value that only the plug-in itself reads
// and writes (the host stores it with the session but shows no control for it).
enum : uint32_t {
  kStateIsPluginOnly = 0x10,
};

// Port group id meaning "no group".
constexpr uint32_t kPortGroupNone = UINT32_MAX;

// What the host should do with a parameter beyond showing it.
enum class ParameterDesignation : uint8_t {
  None,
  Bypass,  // the host's own bypass switch drives this parameter
};

struct ParameterRanges {
  float def = 0.0f;
  float min = 0.0f;
  float max = 1.0f;
};

struct ParameterEnumerationValue {
  float value = 0.0f;
  std::string label;
};

// Labelled values of a list parameter. In restricted mode the host offers only these values.
struct ParameterEnumerationValues {
  uint32_t count = 0;
  bool restrictedMode = false;
  std::vector<ParameterEnumerationValue> values;
};

struct Parameter {
  uint32_t hints = 0;
  std::string name;
  std::string shortName;
  std::string symbol;
  std::string unit;
  std::string description;
  ParameterRanges ranges;
  ParameterEnumerationValues enumValues;
  ParameterDesignation designation = ParameterDesignation::None;
  uint8_t midiCC = 0;  // 0: no MIDI control-change mapping
  uint32_t groupId = kPortGroupNone;
};

struct State {
  uint32_t hints = 0;
  std::string key;
  std::string defaultValue;
  std::string label;
  std::string description;
};

struct AudioPort {
  uint32_t hints = 0;
  std::string name;
  std::string symbol;
  uint32_t groupId = kPortGroupNone;
};

struct PortGroup {
  std::string name;
  std::string symbol;
};

}  // namespace DISTRHO
