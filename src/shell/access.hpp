#pragma once
// Who may talk to the loopback server: one-time launch codes that are swapped
// for session cookies, and the session tokens themselves.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace vestrano::shell {

// The session cookie is named per port: browsers share cookies across every
// port of 127.0.0.1, so a second instance (another data folder, another port)
// would otherwise overwrite the first one's cookie and sign its tab out.
inline constexpr std::string_view session_cookie_prefix = "vestrano_session_";
std::string session_cookie_name(std::uint16_t port);

// 32 random bytes as 64 lower-case hex digits.
std::string random_token();

class AccessControl {
 public:
  using Clock = std::chrono::steady_clock;
  explicit AccessControl(std::chrono::seconds launch_ttl = std::chrono::seconds(120)) : launch_ttl_(launch_ttl) {}

  // A new single-use launch code.
  std::string issue_launch_code();
  // Takes a launch code made by the previous run of the program, on the same
  // terms as an issued one; anything but 64 lower-case hex digits is ignored.
  void adopt_launch_code(std::string_view code);
  // Swaps a launch code for a new session token; none when the code is
  // unknown, used or expired.
  std::optional<std::string> redeem_launch_code(std::string_view code);
  // Whether the Cookie header carries a live session under the cookie name
  // of the server's `port`.
  bool has_session(std::string_view cookie_header, std::uint16_t port) const;
  // The Set-Cookie value for a session token of the server on `port`.
  static std::string session_cookie(std::string_view token, std::uint16_t port);

 private:
  std::chrono::seconds launch_ttl_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Clock::time_point> launch_codes_;
  std::unordered_set<std::string> sessions_;
};

// The value of cookie `name` in a Cookie header.
std::optional<std::string_view> find_cookie(std::string_view header, std::string_view name);

}  // namespace vestrano::shell
