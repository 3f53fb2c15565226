#pragma once
// A fake browser: follows a URL and its redirects on 127.0.0.1, as the system
// browser does with the sign-in page and the callback.
#include <optional>
#include <string>
#include <vector>

namespace vestrano::fakes {

struct BrowserHop {
  std::string url;
  int status = 0;        // 0 when the request failed or got no answer
  std::string location;  // the Location header of a redirect
};

// Follows `url` through at most `max_hops` redirects; stops at any host that
// is not 127.0.0.1. An https address on 127.0.0.1 is a fake of a TLS site,
// followed over plain HTTP.
std::vector<BrowserHop> browse(const std::string& url, int max_hops = 8);

// The body of a 200 answer to a GET of `url`, an http address on 127.0.0.1
// or localhost; none for any other address, status or failure.
std::optional<std::string> fetch(const std::string& url);

// Sends raw bytes to 127.0.0.1:port and returns what came back before the
// server closed the connection (empty when it closed without answering).
std::string send_raw(unsigned short port, const std::string& bytes, int timeout_ms = 8000);

}  // namespace vestrano::fakes
