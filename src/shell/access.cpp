/*
 * Trades a short-lived launch code for a session token, then recognises that token in later Cookie
 * headers. A code enters the table through issue_launch_code or adopt_launch_code and leaves when
 * redeemed or, once expired, at the next issue. One mutex guards both tables, and the masking
 * entries change under the same lock. Launch codes carry a deadline; session tokens are stored
 * without one.
 */
#include "shell/access.hpp"

#include <fmt/format.h>

#include "core/held_secrets.hpp"
#include "core/hex.hpp"
#include "core/ids.hpp"

namespace vestrano::shell {

std::string random_token() { return to_hex(random_bytes(32)); }

namespace {

// Launch codes and session tokens are held for the masking (core/held_secrets.hpp)
// while they open anything: a launch address or a cookie echoed back is masked.
std::string launch_holder(std::string_view code) { return fmt::format("shell/launch/{}", code); }
std::string session_holder(std::string_view token) { return fmt::format("shell/session/{}", token); }

// The expired codes go, and leave the masking with them.
template <class Map>
void drop_expired(Map& codes, std::chrono::steady_clock::time_point now) {
  std::erase_if(codes, [&](const auto& entry) {
    if (entry.second > now) return false;
    // Released before erase_if removes the entry, while the key that names the holder still
    // exists.
    release_secret(launch_holder(entry.first));
    return true;
  });
}

}  // namespace

std::string AccessControl::issue_launch_code() {
  auto code = random_token();
  std::lock_guard lock(mutex_);
  auto now = Clock::now();
  drop_expired(launch_codes_, now);
  hold_secret(launch_holder(code), code);
  launch_codes_.emplace(code, now + launch_ttl_);
  return code;
}

void AccessControl::adopt_launch_code(std::string_view code) {
  // The form is checked before the lock, so malformed text reaches neither the masking nor the
  // table.
  const bool well_formed = code.size() == 64 && code.find_first_not_of("0123456789abcdef") == std::string_view::npos;
  if (!well_formed) return;
  std::lock_guard lock(mutex_);
  hold_secret(launch_holder(code), code);
  // A code already in the table keeps its earlier deadline, because emplace does not overwrite.
  launch_codes_.emplace(std::string(code), Clock::now() + launch_ttl_);
}

std::optional<std::string> AccessControl::redeem_launch_code(std::string_view code) {
  std::lock_guard lock(mutex_);
  auto it = launch_codes_.find(std::string(code));
  if (it == launch_codes_.end()) return std::nullopt;
  // Read before the erase below, which invalidates the iterator. A code whose deadline equals the
  // current time is already expired, as in drop_expired.
  bool live = it->second > Clock::now();
  release_secret(launch_holder(it->first));
  launch_codes_.erase(it);  // used once, whatever the outcome
  if (!live) return std::nullopt;
  auto token = random_token();
  hold_secret(session_holder(token), token);
  sessions_.insert(token);
  return token;
}

std::string session_cookie_name(std::uint16_t port) { return fmt::format("{}{}", session_cookie_prefix, port); }

bool AccessControl::has_session(std::string_view cookie_header, std::uint16_t port) const {
  auto token = find_cookie(cookie_header, session_cookie_name(port));
  if (!token || token->empty()) return false;
  std::lock_guard lock(mutex_);
  return sessions_.contains(std::string(*token));
}

std::string AccessControl::session_cookie(std::string_view token, std::uint16_t port) {
  return fmt::format("{}={}; Path=/; HttpOnly; SameSite=Strict", session_cookie_name(port), token);
}

std::optional<std::string_view> find_cookie(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    auto semi = header.find(';');
    auto pair = header.substr(0, semi);
    // Advances before the pair is examined, so the continue below cannot loop on the same pair.
    header = semi == std::string_view::npos ? std::string_view{} : header.substr(semi + 1);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    while (!pair.empty() && pair.back() == ' ') pair.remove_suffix(1);
    auto eq = pair.find('=');
    if (eq == std::string_view::npos) continue;
    // The first match wins, and only the first "=" splits: "a=b=c" gives "b=c" for "a". The result
    // points into the caller's header text.
    if (pair.substr(0, eq) == name) return pair.substr(eq + 1);
  }
  return std::nullopt;
}

}  // namespace vestrano::shell
