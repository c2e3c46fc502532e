/*
 * Turns a live tool's command line into Options and a list of settings. parseArguments offers each
 * argument to parseOption first, tries what comes back as NotMine as --settings or key=value, and
 * stops at the first bad one with the reason in why. The index is shared by reference, so whoever
 * takes a value also steps past it.
 */
#include "tools/live/LiveOptions.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "tools/rack/RackSettings.hpp"

namespace zd::live {

const char* optionValue(int argc, char** argv, int& i, const char* name, std::string& why) {
  if (i + 1 >= argc) {
    why = std::string(name) + " needs a value";
    return nullptr;
  }
  // Leaves i on the value, so the caller's loop increment lands on the next argument.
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
    // The whole text must be a number: "10s" leaves the s unread and fails. Writing !(s > 0.0)
    // instead of s <= 0.0 also turns away NaN, and the upper bound of 86400, one day, turns away
    // infinity.
    if (errno != 0 || end == v || *end != '\0' || !(s > 0.0) || s > 86400.0) {
      why = std::string("--seconds takes a duration above 0: ") + v;
      return Parsed::Bad;
    }
    o.seconds = s;
    return Parsed::Taken;
  }
  return Parsed::NotMine;
}

bool parseArguments(int argc, char** argv, Options& o, std::vector<std::string>& settings, const char* usage,
                    std::string& why) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const Parsed shared = parseOption(argc, argv, i, o, why);
    if (shared == Parsed::Bad) return false;
    if (shared == Parsed::Taken) continue;
    if (a == "--settings") {
      const char* v = optionValue(argc, argv, i, "--settings", why);
      if (v == nullptr) return false;
      FileIdentity read;
      if (!racktool::readSettingsFile(v, settings, why, read)) return false;
    } else if (a.find('=') != std::string::npos && a[0] != '-') {
      // The test for a leading dash keeps a mistyped option such as --second=5 out of the
      // settings; it is reported as unknown instead.
      settings.push_back(a);
    } else {
      why = "unknown argument " + a + " (usage: " + usage + ")";
      return false;
    }
  }
  return true;
}

int failArgument(const char* program, const std::string& line) {
  std::fprintf(stderr, "%s: %s\n", program, line.c_str());
  return 2;
}

}  // namespace zd::live
