#pragma once
// The options every live tool takes: --connect, --input FILE, --output FILE, --seconds S and
// --name NAME. Each tool reads its own settings arguments and hands the rest here.
#include <string>
#include <vector>

namespace zd::live {

struct Options {
  std::string input;
  std::string output;
  std::string name;      // the JACK client's name; each tool sets its own default
  double seconds = 0.0;  // 0: until a signal
  bool connect = false;
};

enum class Parsed { NotMine, Taken, Bad };

// The value after argv[i] (i moves onto it); null with "<name> needs a value" in `why` when
// there is none.
const char* optionValue(int argc, char** argv, int& i, const char* name, std::string& why);

// Takes argv[i] (and its value) when it is one of the shared options; Bad with the reason
// in `why` when its value is missing or out of range.
Parsed parseOption(int argc, char** argv, int& i, Options& o, std::string& why);

// A live tool's whole command line: the shared options, --settings FILE (its lines read as
// rack-render reads a settings file) and the tool's own key=value settings, files first, then
// the arguments. False with the reason in `why`; `usage` ends the reason for an unknown argument.
bool parseArguments(int argc, char** argv, Options& o, std::vector<std::string>& settings, const char* usage,
                    std::string& why);

// Prints "<program>: <line>" on standard error and returns 2, the exit code of a bad argument.
int failArgument(const char* program, const std::string& line);

}  // namespace zd::live
