#pragma once
// One invocation of a command by the front end and its answer channel.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vestrano::shell {

struct Invocation {
  std::string command;
  // The arguments: normally one JSON object keyed by argument name.
  nlohmann::json args = nlohmann::json::object();
  // Set when the front end sent a raw byte body instead of JSON arguments.
  bool bytes_payload = false;
};

// Resolves or rejects the front end's pending call. Copies share one channel,
// and only the first answer is delivered; later ones are dropped. Answers
// travel as JSON text, so that records keep the order of their members.
class Reply {
 public:
  using Sink = std::function<void(bool ok, std::string json_text)>;
  Reply() = default;
  explicit Reply(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

  // Success with a JSON value already written as text.
  void resolve_text(std::string json_text) const { answer(true, std::move(json_text)); }
  template <class Json>
  void resolve(const Json& value) const {
    answer(true, value.dump(-1, ' ', false, Json::error_handler_t::replace));
  }
  // Failure: the text is sent as one JSON string.
  void reject(std::string_view failure_text) const {
    answer(false, nlohmann::json(std::string(failure_text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  bool answered() const { return state_ && state_->done.load(); }

 private:
  struct State {
    explicit State(Sink s) : sink(std::move(s)) {}
    Sink sink;
    std::atomic<bool> done{false};
  };
  void answer(bool ok, std::string text) const {
    if (!state_ || state_->done.exchange(true)) return;
    state_->sink(ok, std::move(text));
  }
  std::shared_ptr<State> state_;
};

// The program's handler of invocations that are not plug-in calls.
using InvokeHandler = std::function<void(Invocation, Reply)>;

}  // namespace vestrano::shell
