#pragma once
// The text of one chain file: a header, the name, time, version and name-source lines, the
// chain's parameters as symbol=number lines and the learned state as key=value lines.
// Chain files are only written; nothing reads them back but the store's own comparison.
//
// Pure functions; any thread.
#include <string>
#include <vector>

namespace zd {

struct ChainFileRecord {
  struct Parameter {
    std::string symbol;
    float value = 0.0f;
  };
  struct StateValue {
    std::string key;
    std::string value;
  };

  std::string name;
  std::string saved;   // local time, "YYYY-MM-DD hh:mm:ss"
  std::string plugin;  // the version written on the plugin= line
  std::string source;  // name-source keyword
  std::vector<Parameter> parameters;
  std::vector<StateValue> state;  // non-empty values only, in file order
};

// Every line ends with a line feed:
//   TESK chain 1 / name=<escaped> / saved=<saved> / plugin=<plugin> / source=<source> /
//   [parameters] / symbol=<number>... / [state] / key=<escaped>...
std::string formatChainFile(const ChainFileRecord& record);

// NaN is "0"; a value below 10 000 000 in magnitude within 1e-6 of an integer is that
// integer (rounded half away from zero, so -0 is "0"); anything else is "%.7g" with a '.'
// as the decimal mark whatever the locale.
std::string formatChainNumber(float value);

// A backslash becomes two, a line feed "\n" and a carriage return "\r"; other bytes stay.
std::string escapeChainValue(const std::string& value);

}  // namespace zd
