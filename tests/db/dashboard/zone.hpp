#pragma once
// Runs a test in a given time zone of the C library (the zone that SQLite's
// 'localtime' reads too) and restores the previous one.
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace vestrano::db::testing {

class ScopedZone {
 public:
  explicit ScopedZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) previous_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedZone() {
    if (previous_) setenv("TZ", previous_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  ScopedZone(const ScopedZone&) = delete;
  ScopedZone& operator=(const ScopedZone&) = delete;

 private:
  std::optional<std::string> previous_;
};

}  // namespace vestrano::db::testing
