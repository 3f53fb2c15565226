#pragma once
// Runs a test in a given time zone of the C library (the zone that SQLite's
// 'localtime' reads too) and restores the previous one.
#include <ctime>
#include <optional>

#include "env_override.hpp"

namespace vestrano::db::testing {

class ScopedZone {
 public:
  explicit ScopedZone(const char* zone) {
    tz_.emplace("TZ", zone);
    tzset();
  }
  ~ScopedZone() {
    tz_.reset();  // the previous TZ back before the library reads it again
    tzset();
  }
  ScopedZone(const ScopedZone&) = delete;
  ScopedZone& operator=(const ScopedZone&) = delete;

 private:
  std::optional<vestrano::testing::EnvOverride> tz_;
};

}  // namespace vestrano::db::testing
