#pragma once
// The messages of the WebSocket protocol (see server.hpp): reading what the
// client sends, within fixed bounds, and writing what the server answers.
//
// A client message is read by the record codec, so its nesting is limited to
// json::kMaxNesting (127) levels before any value is built; nothing of it is
// copied deeper than that. An id is an integer or a text of at most 128
// bytes; an event name is a valid event name of at most 128 bytes.
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include <nlohmann/json.hpp>

namespace vestrano::shell {

// The largest message a client may send. The biggest command arguments are
// the lists of a whole selection: the addresses of every offer a search
// found (some 130 bytes each for Erli) for a sync of 250,000 offers, beside
// offer descriptions and invoice drafts far below it. The page refuses a
// larger call before it sends it (frontend/src/transport/transport.ts keeps
// the same number, checked against this one by its tests).
inline constexpr std::size_t max_client_message_bytes = 32u << 20;
// A message at least this large is followed by giving freed memory back to
// the system (the page's own messages are a few kilobytes; a search is
// bounded far below this, but its message is not until it is read).
inline constexpr std::size_t trim_after_message_bytes = 1u << 20;
inline constexpr std::size_t max_message_id_bytes = 128;
inline constexpr std::size_t max_event_name_bytes = 128;
// Listens one connection may hold at once (the front end needs a few dozen).
inline constexpr std::size_t max_listens_per_connection = 256;

// Ids are kept as their compact JSON text ("7", "\"x1\"") and sent back as is.
struct InvokeMessage {
  std::string id;
  std::string command;
  nlohmann::json args;  // an object unless the client sent something else
};
struct ListenMessage {
  std::string id;
  std::string event;
};
struct UnlistenMessage {
  std::string id;
};
// A message that cannot be taken: why, and its id when that could be read.
struct InvalidMessage {
  std::optional<std::string> id;
  std::string error;
};
using ClientMessage = std::variant<InvokeMessage, ListenMessage, UnlistenMessage, InvalidMessage>;

ClientMessage read_client_message(std::string_view text);

// {"t":"result","id":<id>,"ok":true,"data":<value>} or ..."ok":false,"error":<value>}
std::string result_message(std::string_view id, bool ok, std::string_view value_json);
// The same up to the value: result_head(id, ok) + value + "}" is result_message.
std::string result_head(std::string_view id, bool ok);
// {"t":"error","error":"<text>"}: the answer to a message without a usable id.
std::string error_message(std::string_view text);
// {"t":"event","event":"<name>","payload":<payload>}
std::string event_message(std::string_view event, std::string_view payload_json);
// A JSON string of `text` (invalid UTF-8 replaced).
std::string json_string(std::string_view text);

// The listens of one connection, by listen id. Safe from any thread.
class ListenerTable {
 public:
  enum class Added { Yes, Full };
  // Adds or replaces the listen `id`; Full when the connection already
  // holds the most listens allowed.
  Added add(const std::string& id, std::string event);
  void remove(const std::string& id);
  bool listens_to(std::string_view event) const;
  void clear();
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::string> by_id_;
};

}  // namespace vestrano::shell
