#include "shell/messages.hpp"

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

ClientMessage read_client_message(std::string_view text) {
  auto message = json::read<wire::Message>(text);
  if (message) return std::visit(Convert{}, *message);
  InvalidMessage invalid{std::nullopt, "invalid message: " + message.error().message};
  IdFinder finder;
  // The id counts only when the whole text is JSON: a broken text gets the
  // error message without one.
  // (nlohmann's reader takes a NUL byte for the end of the input.)
  if (text.find('\0') == std::string_view::npos &&
      nlohmann::json::sax_parse(text, &finder, nlohmann::json::input_format_t::json, true))
    invalid.id = std::move(finder.id);
  return invalid;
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
