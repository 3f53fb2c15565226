#include "shell/messages.hpp"

#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "core/json/json.hpp"
#include "shell/app_handle.hpp"

namespace vestrano::shell {
namespace wire {

// An id as the client wrote it: an integer or a short text.
struct MessageId {
  std::string json_text;
};

}  // namespace wire
}  // namespace vestrano::shell

template <>
struct vestrano::json::Codec<vestrano::shell::wire::MessageId> {
  static constexpr std::string_view expected = "an integer or a text of at most 128 bytes";
  static bool read(Reader& r, vestrano::shell::wire::MessageId& out) {
    Token token{};
    if (!r.peek(token)) return false;
    if (token == Token::Number) {
      Number n;
      if (!r.read_number(n, expected)) return false;
      if (n.form == Number::Form::Float) return r.fail_invalid_type("a floating point number", expected);
      out.json_text = n.form == Number::Form::Unsigned ? std::to_string(n.u) : std::to_string(n.i);
      return true;
    }
    std::string_view text;
    if (!r.read_string(text, expected)) return false;
    if (text.size() > vestrano::shell::max_message_id_bytes) return r.fail_here("the id is longer than 128 bytes");
    out.json_text = vestrano::shell::json_string(text);
    return true;
  }
  static void write(Writer& w, const vestrano::shell::wire::MessageId& v) { w.value(nlohmann::json::parse(v.json_text)); }
};

namespace vestrano::shell {
namespace wire {

struct Invoke {
  MessageId id;
  std::string cmd;
  std::optional<nlohmann::json> args;
};
JSON_RECORD(Invoke, id, cmd, args)
struct Listen {
  MessageId id;
  std::string event;
};
JSON_RECORD(Listen, id, event)
struct Unlisten {
  MessageId id;
};
JSON_RECORD(Unlisten, id)
using Message = std::variant<Invoke, Listen, Unlisten>;
JSON_TAGGED_UNION(Message, "t", "invoke", "listen", "unlisten")

}  // namespace wire

namespace {

struct Convert {
  ClientMessage operator()(wire::Invoke& m) const {
    nlohmann::json args = m.args ? std::move(*m.args) : nlohmann::json::object();
    return InvokeMessage{std::move(m.id.json_text), std::move(m.cmd), std::move(args)};
  }
  ClientMessage operator()(wire::Listen& m) const {
    if (m.event.size() > max_event_name_bytes || !is_valid_event_name(m.event)) {
      return InvalidMessage{std::move(m.id.json_text), fmt::format("invalid listen message: invalid event name {}",
                                                                   json_string(m.event.substr(0, max_event_name_bytes)))};
    }
    return ListenMessage{std::move(m.id.json_text), std::move(m.event)};
  }
  ClientMessage operator()(wire::Unlisten& m) const { return UnlistenMessage{std::move(m.id.json_text)}; }
};

}  // namespace

namespace {

// Finds the top-level "id" of a text that did not read as a message (too
// deep, say), without building any value: nlohmann's SAX parser keeps one
// bit per open level, not a stack frame.
class IdFinder : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::optional<std::string> id;

  bool null() override { return took(); }
  bool boolean(bool) override { return took(); }
  bool number_integer(number_integer_t v) override { return took(std::to_string(v)); }
  bool number_unsigned(number_unsigned_t v) override { return took(std::to_string(v)); }
  bool number_float(number_float_t, const string_t&) override { return took(); }
  bool string(string_t& v) override {
    return v.size() <= max_message_id_bytes ? took(json_string(v)) : took();
  }
  bool binary(binary_t&) override { return took(); }
  bool start_object(std::size_t) override { return open(true); }
  bool key(string_t& k) override {
    in_id_ = depth_ == 1 && k == "id";
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool took(std::optional<std::string> value = std::nullopt) {
    if (in_id_ && depth_ == 1 && value && !id) id = std::move(value);
    in_id_ = false;
    return true;
  }
  bool open(bool object) {
    if (depth_ == 0 && !object) return false;  // not an object: no id
    in_id_ = false;
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }
  std::size_t depth_ = 0;
  bool in_id_ = false;
};

}  // namespace

namespace {

// The top-level "id" of a text that is JSON, or none.
std::optional<std::string> find_id(std::string_view text) {
  IdFinder finder;
  // (nlohmann's reader takes a NUL byte for the end of the input.)
  if (text.find('\0') == std::string_view::npos &&
      nlohmann::json::sax_parse(text, &finder, nlohmann::json::input_format_t::json, true))
    return std::move(finder.id);
  return std::nullopt;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of a "\uXXXX" escape at `at`, or none.
std::optional<std::uint32_t> escaped_unit(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  std::uint32_t unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const int digit = hex_digit(text[i]);
    if (digit < 0) return std::nullopt;
    unit = unit * 16 + static_cast<std::uint32_t>(digit);
  }
  return unit;
}

bool is_high_surrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Where the text's strings hold an escaped surrogate without its other half
// ("\ud83d" alone: half of a character the page cut, say): the offsets of
// those escapes, each six bytes long.
std::vector<std::size_t> lone_surrogate_escapes(std::string_view text) {
  std::vector<std::size_t> found;
  bool in_string = false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (!in_string) {
      in_string = c == '"';
      continue;
    }
    if (c == '"') {
      in_string = false;
      continue;
    }
    if (c != '\\') continue;
    const auto unit = escaped_unit(text, at);
    if (!unit) {
      ++at;  // the escaped character
      continue;
    }
    if (is_high_surrogate(*unit)) {
      if (const auto next = escaped_unit(text, at + 6); next && is_low_surrogate(*next)) {
        at += 11;  // a whole pair
        continue;
      }
      found.push_back(at);
    } else if (is_low_surrogate(*unit)) {
      found.push_back(at);
    }
    at += 5;
  }
  return found;
}

// A member of a JSON object: its key and where its value lies in the text.
struct MemberSpan {
  std::string key;
  std::size_t begin;
  std::size_t end;
};

std::size_t skip_space(std::string_view text, std::size_t at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
  return at;
}

// Past the string whose opening quote is at `at`.
std::size_t skip_string(std::string_view text, std::size_t at) {
  for (++at; at < text.size(); ++at) {
    if (text[at] == '\\') ++at;
    else if (text[at] == '"') return at + 1;
  }
  return text.size();
}

// Past the value that begins at `at`, its nesting counted rather than
// followed (the text was read within the codec's depth already).
std::size_t skip_value(std::string_view text, std::size_t at) {
  std::size_t depth = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '"') {
      at = skip_string(text, at);
    } else if (c == '{' || c == '[') {
      ++depth;
      ++at;
    } else if (c == '}' || c == ']') {
      if (depth == 0) return at;
      --depth;
      ++at;
    } else if (c == ',' && depth == 0) {
      return at;
    } else {
      ++at;
    }
    if (depth == 0 && (c == '"' || c == '}' || c == ']')) return at;
  }
  return at;
}

// The members of the object that begins at `at` in a text that reads as
// JSON; an empty list when it is not an object.
std::vector<MemberSpan> object_members(std::string_view text, std::size_t at) {
  std::vector<MemberSpan> members;
  at = skip_space(text, at);
  if (at >= text.size() || text[at] != '{') return members;
  at = skip_space(text, at + 1);
  while (at < text.size() && text[at] == '"') {
    const auto key_end = skip_string(text, at);
    auto key = nlohmann::json::parse(text.substr(at, key_end - at), nullptr, false);
    at = skip_space(text, key_end);
    if (at >= text.size() || text[at] != ':') break;
    const auto begin = skip_space(text, at + 1);
    const auto end = skip_value(text, begin);
    members.push_back({key.is_string() ? key.get<std::string>() : std::string(), begin, end});
    at = skip_space(text, end);
    if (at >= text.size() || text[at] != ',') break;
    at = skip_space(text, at + 1);
  }
  return members;
}

bool holds(const MemberSpan& member, std::size_t at) { return at >= member.begin && at < member.end; }

const MemberSpan* member_holding(const std::vector<MemberSpan>& members, std::size_t at) {
  for (const auto& m : members)
    if (holds(m, at)) return &m;
  return nullptr;
}

// A text that is JSON by its grammar but whose strings hold half a
// character. It is refused, answered with its id: read with a replacement
// character in place of the half, a name or a note would be saved other
// than the seller wrote it. The refusal names the argument that holds the
// half, as a command's own argument reader names a value it cannot take.
// An id that holds one is no id the program can write back.
std::optional<InvalidMessage> refuse_lone_surrogates(std::string_view text, const std::string& failure) {
  const auto lone = lone_surrogate_escapes(text);
  if (lone.empty()) return std::nullopt;
  std::string mended(text);
  for (const auto at : lone) mended.replace(at, 6, "\\ufffd");  // as long as the escape it takes the place of
  const auto members = object_members(mended, 0);
  for (const auto& m : members) {
    if (m.key == "id" && holds(m, lone.front())) return InvalidMessage{std::nullopt, "invalid message: " + failure};
  }
  auto message = json::read<wire::Message>(mended);
  if (!message) return InvalidMessage{find_id(mended), "invalid message: " + failure};
  auto* invoke = std::get_if<wire::Invoke>(&*message);
  if (invoke) {
    for (const auto& m : members) {
      if (m.key != "args" || !holds(m, lone.front())) continue;
      const auto args = object_members(mended, m.begin);
      if (const auto* arg = member_holding(args, lone.front())) {
        return InvalidMessage{std::move(invoke->id.json_text),
                              fmt::format("invalid args `{}` for command `{}`: {}", arg->key, invoke->cmd, failure)};
      }
    }
  }
  return InvalidMessage{find_id(mended), "invalid message: " + failure};
}

}  // namespace

ClientMessage read_client_message(std::string_view text) {
  auto message = json::read<wire::Message>(text);
  if (message) return std::visit(Convert{}, *message);
  if (auto refused = refuse_lone_surrogates(text, message.error().message)) return std::move(*refused);
  // The id counts only when the whole text is JSON: a broken text gets the
  // error message without one.
  return InvalidMessage{find_id(text), "invalid message: " + message.error().message};
}

std::string json_string(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string result_head(std::string_view id, bool ok) {
  std::string out;
  out.reserve(40 + id.size());
  out += R"({"t":"result","id":)";
  out += id;
  out += ok ? R"(,"ok":true,"data":)" : R"(,"ok":false,"error":)";
  return out;
}

std::string result_message(std::string_view id, bool ok, std::string_view value_json) {
  std::string out = result_head(id, ok);
  out.reserve(out.size() + value_json.size() + 1);
  out += value_json;
  out += '}';
  return out;
}

std::string error_message(std::string_view text) { return fmt::format(R"({{"t":"error","error":{}}})", json_string(text)); }

std::string event_message(std::string_view event, std::string_view payload_json) {
  return fmt::format(R"({{"t":"event","event":{},"payload":{}}})", json_string(event), payload_json);
}

ListenerTable::Added ListenerTable::add(const std::string& id, std::string event) {
  std::lock_guard lock(mutex_);
  if (auto it = by_id_.find(id); it != by_id_.end()) {
    it->second = std::move(event);
    return Added::Yes;
  }
  if (by_id_.size() >= max_listens_per_connection) return Added::Full;
  by_id_.emplace(id, std::move(event));
  return Added::Yes;
}

void ListenerTable::remove(const std::string& id) {
  std::lock_guard lock(mutex_);
  by_id_.erase(id);
}

bool ListenerTable::listens_to(std::string_view event) const {
  std::lock_guard lock(mutex_);
  for (const auto& [id, name] : by_id_) {
    if (name == event) return true;
  }
  return false;
}

void ListenerTable::clear() {
  std::lock_guard lock(mutex_);
  by_id_.clear();
}

std::size_t ListenerTable::size() const {
  std::lock_guard lock(mutex_);
  return by_id_.size();
}

}  // namespace vestrano::shell
