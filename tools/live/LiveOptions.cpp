#include "tools/live/LiveOptions.hpp"

#include <cerrno>
#include <cstdlib>

namespace zd::live {

const char* optionValue(int argc, char** argv, int& i, const char* name, std::string& why) {
  if (i + 1 >= argc) {
    why = std::string(name) + " needs a value";
    return nullptr;
  }
  return argv[++i];
}

Parsed parseOption(int argc, char** argv, int& i, Options& o, std::string& why) {
  const std::string a = argv[i];
  if (a == "--connect") {
    o.connect = true;
    return Parsed::Taken;
  }
  if (a == "--input" || a == "--output" || a == "--name") {
    const char* v = optionValue(argc, argv, i, a.c_str(), why);
    if (v == nullptr) return Parsed::Bad;
    if (*v == '\0') {
      why = a + " needs a value";
      return Parsed::Bad;
    }
    (a == "--input" ? o.input : a == "--output" ? o.output : o.name) = v;
    return Parsed::Taken;
  }
  if (a == "--seconds") {
    const char* v = optionValue(argc, argv, i, "--seconds", why);
    if (v == nullptr) return Parsed::Bad;
    char* end = nullptr;
    errno = 0;
    const double s = std::strtod(v, &end);
    if (errno != 0 || end == v || *end != '\0' || !(s > 0.0) || s > 86400.0) {
      why = std::string("--seconds takes a duration above 0: ") + v;
      return Parsed::Bad;
    }
    o.seconds = s;
    return Parsed::Taken;
  }
  return Parsed::NotMine;
}

}  // namespace zd::live
