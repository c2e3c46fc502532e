// Prints one tab-separated line per parameter: index, symbol, name, short name, caption,
// unit, default, minimum, maximum, kind, log flag, automatable flag, labels joined by '|'.
#include <cstdio>
#include <string>

#include "core/ParamRows.hpp"
#include "core/Parameters.hpp"
#include "host/Records.hpp"

namespace {

// A kind without a case here prints as "cont", so adding a kind to the tables without extending
// this switch silently labels it continuous.
const char* kindName(uint8_t kind) {
  switch (kind) {
    case zd::kKindInteger: return "int";
    case zd::kKindSwitch: return "bool";
    case zd::kKindList: return "list";
    case zd::kKindSteps: return "steps";
    default: return "cont";
  }
}

}  // namespace

int main() {
  for (uint32_t i = 0; i < zd::kParamCount; ++i) {
    DISTRHO::Parameter p;
    zd::describeParameter(i, p);
    char symbol[64];
    zd::parameterSymbol(i, symbol, sizeof symbol);
    const char* caption = "";
    // Indices below kModuleParamFirst have no spec row, so only the integer hint sets their kind,
    // and caption and log flag keep these defaults.
    const char* kind = (p.hints & DISTRHO::kParameterIsInteger) ? "int" : "cont";
    int logScale = 0;
    // The spec table starts at row 0 for index kModuleParamFirst, hence the subtraction.
    if (i >= zd::kModuleParamFirst) {
      const zd::ParamSpec& row = zd::kModuleParams[i - zd::kModuleParamFirst];
      caption = row.caption;
      kind = kindName(row.kind);
      logScale = row.logScale;
    }
    std::string labels;
    for (size_t k = 0; k < p.enumValues.values.size(); ++k) {
      // Three labels a, b, c give "a|b|c"; a parameter without labels leaves the last column
      // empty.
      if (k > 0) labels += '|';
      labels += p.enumValues.values[k].label;
    }
    std::printf("%u\t%s\t%s\t%s\t%s\t%s\t%g\t%g\t%g\t%s\t%d\t%d\t%s\n", i, symbol, p.name.c_str(), p.shortName.c_str(),
                caption, p.unit.c_str(), p.ranges.def, p.ranges.min, p.ranges.max, kind, logScale,
                (p.hints & DISTRHO::kParameterIsAutomatable) ? 1 : 0, labels.c_str());
  }
  return 0;
}
