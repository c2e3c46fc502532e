#pragma once
// Environment variables set for one scope: the destructor puts back what each variable held
// before (its value, or no variable at all), so a test never leaks a setting into the tests
// that run after it in the same process.
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zd::test {

class EnvironmentScope {
 public:
  EnvironmentScope() = default;
  EnvironmentScope(const std::string& name, const std::string& value) { set(name, value); }
  EnvironmentScope(const EnvironmentScope&) = delete;
  EnvironmentScope& operator=(const EnvironmentScope&) = delete;

  ~EnvironmentScope() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }

  void set(const std::string& name, const std::string& value) {
    remember(name);
    setenv(name.c_str(), value.c_str(), 1);
  }

  void unset(const std::string& name) {
    remember(name);
    unsetenv(name.c_str());
  }

 private:
  // Only the first change of a name is remembered: that is the value to put back.
  void remember(const std::string& name) {
    for (const auto& entry : saved_) {
      if (entry.first == name) return;
    }
    const char* value = std::getenv(name.c_str());
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace zd::test
