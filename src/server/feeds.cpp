// Notifications, announcements and the update check.
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error_codes.hpp"
#include "core/error_report.hpp"
#include "server/error_mapping.hpp"
#include "server/services.hpp"
#include "server/text.hpp"

namespace vestrano::server {
namespace asio = boost::asio;
using Value = nlohmann::json;

namespace {

// Accepts only whole, non-negative JSON numbers up to 4294967295. A value of -1, 3.0 or "3" gives
// none, so a wrong type is never read as a zero count.
std::optional<std::uint32_t> read_u32(const Value& body, const char* key) {
  if (!body.is_object()) return std::nullopt;
  auto it = body.find(key);
  if (it == body.end() || !it->is_number_unsigned() || it->get<std::uint64_t>() > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(it->get<std::uint64_t>());
}

// Shared by both marking calls. The path is taken by value because the coroutine may suspend, and
// a reference to the caller's temporary could dangle. A successful reply without a readable
// unreadCount still fails, since there is no count to hand back.
ServiceTask<std::uint32_t> mark_read(VendorContext& ctx, std::string path) {
  ServerRequest request{"POST", std::move(path), std::nullopt};
  auto body = co_await send_server_request_expect_success(ctx, std::move(request));
  if (!body) co_return fail(body.error());
  auto count = read_u32(*body, "unreadCount");
  if (!count) co_return fail(err::code_error(err::server_generic));
  co_return *count;
}

}  // namespace

// One unreadable item is logged and skipped, so it cannot hide the rest of the page. unreadCount
// is the server's figure and is not adjusted for skipped items.
Result<NotificationsPage> read_notifications_page(const Value& body) {
  auto count = read_u32(body, "unreadCount");
  // The order matters: a body that is not an object already fails the count, so items is looked up
  // only in an object that has it.
  if (!count || !body.contains("items") || !body["items"].is_array()) return fail(err::code_error(err::server_generic));
  NotificationsPage page;
  page.unreadCount = *count;
  for (const auto& element : body["items"]) {
    auto item = json::read<Notification>(element);
    if (!item) {
      report_error_line("notifications", fmt::format("pominięto nieczytelne powiadomienie: {}", item.error().message));
      continue;
    }
    page.items.push_back(std::move(*item));
  }
  return page;
}

ServiceTask<NotificationsPage> get_notifications(VendorContext& ctx) {
  ServerRequest request{"GET", "/notifications", std::nullopt};
  auto body = co_await send_server_request_expect_success(ctx, std::move(request));
  if (!body) co_return fail(body.error());
  co_return read_notifications_page(*body);
}

ServiceTask<std::uint32_t> mark_notification_read(VendorContext& ctx, std::uint32_t id) {
  co_return co_await mark_read(ctx, fmt::format("/notifications/{}/read", id));
}

ServiceTask<std::uint32_t> mark_all_notifications_read(VendorContext& ctx) {
  co_return co_await mark_read(ctx, "/notifications/read-all");
}

// Returns the entries of one channel that are current now. The request goes out directly, so the
// status is checked here and not by a shared helper.
ServiceTask<std::vector<Announcement>> fetch_announcements(VendorContext& ctx, std::string channel) {
  http::HttpRequest request;
  request.url = ctx.url("/announcements");
  auto response = co_await send_signed_request(ctx.settings, *ctx.client, std::move(request), std::nullopt);
  if (!response) co_return fail(response.error());
  // An unreadable body becomes null. An error status can then still be mapped by its number, and a
  // 2xx reply fails the array check.
  Value body = read_server_json_or(*response, Value());
  if (response->status < 200 || response->status > 299)
    co_return fail(err::code_error(map_server_error_response(body, response->status)));
  if (!body.is_array()) co_return fail(err::code_error(err::server_generic));
  // Read once, so every entry is judged against the same instant.
  const auto now = now_utc();
  std::vector<Announcement> current;
  for (const auto& element : body) {
    auto item = json::read<Announcement>(element);
    if (!item) {
      report_error_line("announcements", fmt::format("pominięto nieczytelne ogłoszenie: {}", item.error().message));
      continue;
    }
    // An entry is shown from publishAt inclusive to expiresAt exclusive: at 12:00 one published at
    // 12:00 appears and one expiring at 12:00 does not. Without expiresAt it has no end.
    if (item->section != channel || item->publishAt.value > now) continue;
    if (item->expiresAt && !(now < item->expiresAt->value)) continue;
    current.push_back(std::move(*item));
  }
  co_return current;
}

// Returns -1, 0 or 1 by comparing dot-separated parts as numbers, so "1.10" is above "1.9", where
// a text comparison would say the opposite.
int compare_versions(std::string_view a, std::string_view b) {
  auto parts = [](std::string_view text) {
    std::vector<std::uint64_t> out;
    std::size_t start = 0;
    for (;;) {
      auto dot = text.find('.', start);
      auto part = trim_unicode(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
      std::string_view digits = part;
      if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
      std::uint64_t value = 0;
      bool ok = !digits.empty();
      for (char c : digits) {
        // The division tests for overflow before the multiplication can wrap around. A part that
        // is empty, too large or holds another character counts as 0, so "1.2-beta" reads as 1.0.
        if (c < '0' || c > '9' || value > (UINT64_MAX - static_cast<std::uint64_t>(c - '0')) / 10) {
          ok = false;
          break;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
      }
      out.push_back(ok ? value : 0);
      if (dot == std::string_view::npos) break;
      start = dot + 1;
    }
    return out;
  };
  auto x = parts(a), y = parts(b);
  for (std::size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
    // Parts missing from the shorter version count as 0, which makes "1.2" equal to "1.2.0".
    auto p = i < x.size() ? x[i] : 0, q = i < y.size() ? y[i] : 0;
    if (p != q) return p < q ? -1 : 1;
  }
  return 0;
}

// Both flags come from compare_versions and are independent. With 1.4.0 installed, 1.5.0 latest
// and 1.4.0 as minimum, an update is available but not required.
ServiceTask<UpdateCheckResult> check_update(VendorContext& ctx) {
  http::HttpRequest request;
  request.url = ctx.url("/update");
  auto response = co_await send_signed_request(ctx.settings, *ctx.client, std::move(request), std::nullopt);
  if (!response) co_return fail(response.error());
  Value body = read_server_json_or(*response, Value());
  if (response->status < 200 || response->status > 299)
    co_return fail(err::code_error(map_server_error_response(body, response->status)));
  if (!body.is_object() && !body.is_array()) co_return fail(err::code_error(err::server_unavailable));
  auto policy = json::read<UpdatePolicy>(body);
  if (!policy) co_return fail(err::code_error(err::server_unavailable));
  UpdateCheckResult result;
  result.currentVersion = ctx.settings.current_version;
  // The fallbacks keep a partial policy quiet: a missing latest version equals the installed one,
  // and no version compares below "0.0.0", so neither flag is set.
  result.latestVersion = policy->latestVersion.value_or(result.currentVersion);
  result.minimumRequiredVersion = policy->minimumRequiredVersion.value_or("0.0.0");
  // Notes made only of whitespace are left out; others are passed on untrimmed.
  if (policy->releaseNotes && !trim_unicode(*policy->releaseNotes).empty()) result.releaseNotes = policy->releaseNotes;
  result.updateAvailable = compare_versions(result.currentVersion, result.latestVersion) < 0;
  result.updateRequired = compare_versions(result.currentVersion, result.minimumRequiredVersion) < 0;
  co_return result;
}

}  // namespace vestrano::server
