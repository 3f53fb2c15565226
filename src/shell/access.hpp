#pragma once
// Who may talk to the loopback server: one-time launch codes that are swapped
// for session cookies, and the session tokens themselves.
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace vestrano::shell {

inline constexpr std::string_view session_cookie_name = "vestrano_session";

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
  // Whether the Cookie header carries a live session.
  bool has_session(std::string_view cookie_header) const;
  // The Set-Cookie value for a session token.
  static std::string session_cookie(std::string_view token);

 private:
  std::chrono::seconds launch_ttl_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Clock::time_point> launch_codes_;
  std::unordered_set<std::string> sessions_;
};

// The value of cookie `name` in a Cookie header.
std::optional<std::string_view> find_cookie(std::string_view header, std::string_view name);

}  // namespace vestrano::shell
