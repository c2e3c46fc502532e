#pragma once
// What the plug-in tells its host about each parameter, and the one normalisation every
// written value passes through. Pure functions of the constant tables: any thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/Records.hpp"

namespace zd {

// Default, range and integer flag of one parameter, as the normalisation reads them.
struct ParamRange {
  float def = 0.0f;
  float min = 0.0f;
  float max = 0.0f;
  bool integer = false;
};

// False for an index of 430 or more.
bool parameterRange(uint32_t index, ParamRange& range);

// Default of a parameter (0 for an index of 430 or more).
float parameterDefault(uint32_t index);

// NaN becomes the default, then min(hi) and max(lo), then integer rows round half away from
// zero. 0 for an index of 430 or more.
float normalizeParameterValue(uint32_t index, float value);

// Writes the parameter's symbol into buffer, cut to size; an empty string for an index of
// 430 or more (nothing at all when size is 0). Index 0 gives "bypass".
char* parameterSymbol(uint32_t index, char* buffer, size_t size);

// The enumeration gets one entry per label, entry i = {i, label i}, restricted mode on.
void setEnumerationValues(DISTRHO::Parameter& parameter, const char* const* labels, uint32_t count);
void setEnumerationValues(DISTRHO::Parameter& parameter, const std::vector<std::string>& labels);

// The full description of one parameter for the host; an index of 430 or more leaves the
// parameter untouched.
void describeParameter(uint32_t index, DISTRHO::Parameter& parameter);

}  // namespace zd
