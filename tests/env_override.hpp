#pragma once
// Environment values set for a test (the program reads its settings from the
// environment at start) and put back, newest first, when the object goes.
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vestrano::testing {

class EnvOverride {
 public:
  EnvOverride() = default;
  // One variable: set to `value`, or unset when there is none.
  EnvOverride(const char* name, const std::optional<std::string>& value) {
    if (value) set(name, *value);
    else unset(name);
  }
  EnvOverride(const EnvOverride&) = delete;
  EnvOverride& operator=(const EnvOverride&) = delete;

  void set(const char* name, const std::string& value) {
    save(name);
    ::setenv(name, value.c_str(), 1);
  }
  void unset(const char* name) {
    save(name);
    ::unsetenv(name);
  }
  ~EnvOverride() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) ::setenv(it->first, it->second->c_str(), 1);
      else ::unsetenv(it->first);
    }
  }

 private:
  void save(const char* name) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
  }
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

}  // namespace vestrano::testing
