#pragma once
// Erli's error record as a 4xx answer carries it (its five texts), for the
// fakes' scripted failures; header-only, so that a benchmark needs no fake.
#include <string>

#include <nlohmann/json.hpp>

namespace vestrano::fakes {

inline std::string erli_error_body(const std::string& message) {
  return nlohmann::json{{"name", "BadRequest"},
                        {"message", message},
                        {"failureType", "VALIDATION"},
                        {"spanId", "span-1"},
                        {"traceId", "trace-1"}}
      .dump();
}

}  // namespace vestrano::fakes
