// A libFuzzer target for the WebSocket message handler: every input is read
// as a client message, dispatched to a small registry of test commands and a
// listen table, and answered; every answer must be one JSON object that
// carries the message's id unchanged.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "shell/messages.hpp"

namespace {

using vestrano::shell::json_string;
using vestrano::shell::result_message;

// The test commands: name -> (ok, answer as JSON text).
using Command = std::function<std::pair<bool, std::string>(const nlohmann::json& args)>;
const std::map<std::string, Command, std::less<>>& registry() {
  static const std::map<std::string, Command, std::less<>> commands{
      {"echo", [](const nlohmann::json& args) {
         // By default dump throws on a string that is not valid UTF-8; replacing the bad bytes
         // keeps such input from ending the run with an exception.
         return std::pair{true, args.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
       }},
      {"fail", [](const nlohmann::json&) { return std::pair{false, json_string("failed")}; }},
      {"count", [](const nlohmann::json& args) { return std::pair{true, std::to_string(args.size())}; }},
      {"first_key", [](const nlohmann::json& args) {
         // key() may be called only on an object's iterator, and an empty object has no first
         // element. Objects are kept sorted by key, so {"b":1,"a":2} answers "a", not the key sent
         // first.
         if (!args.is_object() || args.empty()) return std::pair{false, json_string("no keys")};
         return std::pair{true, json_string(args.begin().key())};
       }},
  };
  return commands;
}

// The overload is chosen by the kind of message, so a new kind added to the variant does not
// compile until it has an answer here.
std::string answer(vestrano::shell::ClientMessage& message, vestrano::shell::ListenerTable& listeners) {
  using namespace vestrano::shell;
  struct Visit {
    ListenerTable& listeners;
    std::string operator()(InvokeMessage& m) const {
      auto it = registry().find(m.command);
      if (it == registry().end()) return result_message(m.id, false, json_string("Command " + m.command + " not found"));
      auto [ok, value] = it->second(m.args);
      return result_message(m.id, ok, value);
    }
    std::string operator()(ListenMessage& m) const {
      // The table outlives a single input, so it can fill up in a long run; that is a normal
      // refusal and not a failure.
      if (listeners.add(m.id, m.event) == ListenerTable::Added::Full) {
        return result_message(m.id, false, json_string("too many listens"));
      }
      // Once the add was not refused, the table must report the event as listened to.
      if (!listeners.listens_to(m.event)) __builtin_trap();
      return result_message(m.id, true, "null");
    }
    std::string operator()(UnlistenMessage& m) const {
      listeners.remove(m.id);
      return result_message(m.id, true, "null");
    }
    std::string operator()(InvalidMessage& m) const {
      // Only an invalid message can lack an id, and then the answer is an error that carries none.
      return m.id ? result_message(*m.id, false, json_string(m.error)) : error_message(m.error);
    }
  };
  return std::visit(Visit{listeners}, message);
}

std::optional<std::string> id_of(const vestrano::shell::ClientMessage& message) {
  return std::visit(
      [](const auto& m) -> std::optional<std::string> {
        if constexpr (std::is_same_v<std::decay_t<decltype(m)>, vestrano::shell::InvalidMessage>) return m.id;
        else return m.id;
      },
      message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Kept between inputs, so later ones meet the listens that earlier ones left behind. A failure
  // may therefore need the inputs before it to show again.
  static vestrano::shell::ListenerTable listeners;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto message = vestrano::shell::read_client_message(text);
  // Copied before the message is handed on by non-const reference, so the check below compares
  // with the id as it was read.
  const auto id = id_of(message);
  const std::string reply = answer(message, listeners);
  // With exceptions turned off, a broken answer comes back as a discarded value, which the next
  // line traps on.
  auto parsed = nlohmann::json::parse(reply, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("t")) __builtin_trap();
  if (id) {
    // The id is held as JSON text, so both sides are compared as parsed values and a different
    // spelling of the same string is still equal.
    if (parsed["t"] != "result" || parsed["id"] != nlohmann::json::parse(*id, nullptr, false)) __builtin_trap();
    if (id->size() > vestrano::shell::max_message_id_bytes + 2 + 6 * vestrano::shell::max_message_id_bytes) __builtin_trap();
  } else if (parsed["t"] != "error") {
    __builtin_trap();
  }
  return 0;
}
