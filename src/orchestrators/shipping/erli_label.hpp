#pragma once
// The label of an Erli parcel from the addresses Erli gave for it. They point
// to outside hosts, so they are outside input: only plain https addresses of
// named hosts are fetched (redirects followed here, at most five), bodies are
// bounded, and only a PDF is kept. Nothing fails outward; each address that
// gives nothing usable costs one error-output line or is passed over.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async.hpp"

namespace vestrano::http {
class HttpClient;
}

namespace vestrano::shipping {

inline constexpr std::size_t kErliLabelLimit = 20'000'000;

// `loopback_origin`: one http origin on a loopback host that is accepted
// besides the https rule (the local demo and tests, whose fakes serve the
// labels); none in normal use.
Task<std::optional<std::string>> download_erli_label(std::shared_ptr<http::HttpClient> http,
                                                     std::vector<std::string> addresses,
                                                     std::optional<std::string> loopback_origin = std::nullopt);

}  // namespace vestrano::shipping
