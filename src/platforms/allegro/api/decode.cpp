#include "platforms/allegro/api/decode.hpp"

#include <charconv>
#include <vector>

#include <fmt/format.h>

#include "core/error_codes.hpp"
#include "core/json/json.hpp"
#include "diagnostics/records.hpp"
#include "platforms/common/http_text.hpp"

namespace vestrano::platforms {
namespace asio = boost::asio;

namespace {

// The byte offset of a 1-based line and column, or none when out of the text.
std::optional<std::size_t> offset_of(std::string_view text, std::size_t line, std::size_t column) {
  std::size_t offset = 0;
  for (std::size_t l = 1; l < line; ++l) {
    const auto next = text.find('\n', offset);
    if (next == std::string_view::npos) return std::nullopt;
    offset = next + 1;
  }
  offset += column;
  return offset <= text.size() ? std::optional(offset) : std::nullopt;
}

// Line and column at the end of a reader message: "... at line L column C".
std::optional<std::pair<std::size_t, std::size_t>> position_of(std::string_view message) {
  const auto at = message.rfind(" at line ");
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = message.substr(at + 9);
  std::size_t line = 0;
  std::size_t column = 0;
  auto [p, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), line);
  if (ec != std::errc{}) return std::nullopt;
  rest.remove_prefix(static_cast<std::size_t>(p - rest.data()));
  if (!rest.starts_with(" column ")) return std::nullopt;
  rest.remove_prefix(8);
  auto [q, ec2] = std::from_chars(rest.data(), rest.data() + rest.size(), column);
  if (ec2 != std::errc{} || q != rest.data() + rest.size()) return std::nullopt;
  return std::pair{line, column};
}

// The key path of the value that is open at `end`: object keys joined by ".",
// array positions as "[i]".
std::string path_at(std::string_view text, std::size_t end) {
  struct Frame {
    bool object = false;
    std::string key;
    std::size_t index = 0;
  };
  std::vector<Frame> stack;
  bool expecting_key = false;
  for (std::size_t i = 0; i < end && i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      std::string s;
      std::size_t j = i + 1;
      for (; j < text.size() && text[j] != '"'; ++j) {
        if (text[j] == '\\' && j + 1 < text.size()) ++j;
        s.push_back(text[j]);
      }
      if (expecting_key && !stack.empty()) {
        stack.back().key = std::move(s);
        expecting_key = false;
      }
      i = j;
    } else if (c == '{') {
      stack.push_back({true, {}, 0});
      expecting_key = true;
    } else if (c == '[') {
      stack.push_back({false, {}, 0});
    } else if (c == '}' || c == ']') {
      if (!stack.empty()) stack.pop_back();
    } else if (c == ',' && !stack.empty()) {
      if (stack.back().object) expecting_key = true;
      else ++stack.back().index;
    }
  }
  std::string path;
  for (const auto& f : stack) {
    if (f.object) {
      if (f.key.empty()) continue;
      if (!path.empty()) path.push_back('.');
      path += f.key;
    } else {
      path += fmt::format("[{}]", f.index);
    }
  }
  return path;
}

}  // namespace

std::string allegro_json_path_of_failure(std::string_view text, std::string_view reader_message) {
  const auto position = position_of(reader_message);
  if (!position) return {};
  const auto offset = offset_of(text, position->first, position->second);
  if (!offset) return {};
  std::string path = path_at(text, *offset);
  return path.empty() ? std::string() : path + ": ";
}

AppError allegro_contract_failure(const AllegroDecodeContext& ctx, std::string_view record_name,
                                  const std::string& reader_message) {
  const std::string_view text = ctx.status == 204 || ctx.body.empty() ? std::string_view("null") : ctx.body;
  const std::string described =
      fmt::format("{}: {}{}", record_name, allegro_json_path_of_failure(text, reader_message), reader_message);
  allegro_log(fmt::format("{}: odpowiedz nie pasuje do kontraktu: {}", ctx.path, described));
  diagnostics::record_contract_violation("allegro", ctx.method, ctx.url, ctx.status, described, ctx.body);
  return err::code_error(err::server_generic).caused_by(ErrorKind::Json, described);
}

Status decode_allegro_unit_response(const AllegroDecodeContext& ctx) {
  if (ctx.status == 204 || ctx.body.empty()) return {};
  auto parsed = json::parse_value_text(ctx.body);
  if (!parsed.is_discarded() && parsed.is_null()) return {};
  return fail(allegro_contract_failure(ctx, "unit", "invalid type: expected unit (null or no body)"));
}

Result<nlohmann::json> allegro_checked_body(std::string_view label, nlohmann::json value) {
  try {
    (void)value.dump();  // only to find what the text writer refuses
  } catch (const nlohmann::json::exception& e) {
    allegro_log(fmt::format("{}: nie mozna zakodowac zadania JSON: {}", label, e.what()));
    return fail(err::code_error(err::server_generic));
  }
  return value;
}

asio::awaitable<AllegroResult<http::HttpResponse>> send_allegro_request_checked(const AllegroApiClient& client,
                                                                               AllegroRequest request) {
  const std::string method = request.method;
  const std::string path = request.path;
  auto reply = co_await send_allegro_request_with_token_refresh(client, std::move(request));
  if (!reply) co_return std::unexpected(AllegroApiError(std::move(reply.error())));
  if (reply->status >= 200 && reply->status <= 399) co_return std::move(*reply);
  nlohmann::json body = parse_allegro_error_body(reply->body, reply->body_dropped);
  allegro_log(fmt::format("{} {}: HTTP {} {}", method, path, status_line(reply->status),
                          body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
  const bool past_read_limit = reply->body_size() > http::kErrorBodyReadLimit;
  co_return std::unexpected(AllegroApiError(AllegroHttpError{reply->status, std::move(reply->headers), std::move(body),
                                                             reply->body_dropped,
                                                             past_read_limit ? std::move(reply->body) : std::string()}));
}

}  // namespace vestrano::platforms
