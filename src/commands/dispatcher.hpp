#pragma once
// The command glue: the registry of command bodies and the dispatcher that
// answers the front end's invocations.
//
// Registering a body (done once, at start-up, before the first invocation):
//
//   registry.add_task("get_profile", [](CommandContext ctx) -> Task<CommandOutcome> {
//     auto db = ctx.state<Db>("database");
//     if (!db) co_return std::unexpected(db.error());
//     ...
//     co_return ok_json(nlohmann::json{...});   // or ok_text(json::write_text(record))
//   });
//
// Arguments are read with read_arg<T>(ctx, "key") (commands/args.hpp) in the
// order of the command's parameters; the first failure is the answer. A name
// is registered only when its body exists: until then the dispatcher answers
// "Command <name> not found". add_inline/add_task refuse (abort) a name that is
// not in the catalogue, one of the other kind, or one registered twice.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include <boost/asio/any_io_executor.hpp>
#include <fmt/format.h>
#include <nlohmann/json_fwd.hpp>

#include "core/async.hpp"
#include "core/expected.hpp"
#include "shell/app_handle.hpp"
#include "shell/invoke.hpp"

namespace vestrano::commands {

// A command's answer: its result written as JSON text, or its failure text.
using CommandOutcome = Expected<std::string, std::string>;

CommandOutcome ok_null();
CommandOutcome ok_text(std::string json_text);
CommandOutcome ok_json(const nlohmann::json& value);
CommandOutcome ok_json(const nlohmann::ordered_json& value);
inline std::unexpected<std::string> failure(std::string text) { return std::unexpected(std::move(text)); }

// What a body receives: the invocation and the application handle.
struct CommandContext {
  std::string command;
  shell::Invocation invocation;
  shell::AppHandlePtr app;

  // The registered managed state of type T, or the failure text naming the
  // parameter and this command.
  template <class T>
  Expected<std::shared_ptr<T>, std::string> state(std::string_view param) const {
    if (auto value = app->state().try_get<T>()) return value;
    return std::unexpected(fmt::format(
        "state not managed for field `{}` on command `{}`; it must be registered before the command is used", param,
        command));
  }
};

using InlineBody = std::function<CommandOutcome(CommandContext&)>;
using TaskBody = std::function<Task<CommandOutcome>(CommandContext)>;

class CommandRegistry {
 public:
  void add_inline(std::string_view name, InlineBody body);
  void add_task(std::string_view name, TaskBody body);
  // Puts a body in place of the one registered under the name, or adds it; the
  // catalogue and kind checks still hold. Tests use it to drive the dispatcher
  // with stand-in bodies whatever the program has registered by then.
  void put_inline(std::string_view name, InlineBody body);
  void put_task(std::string_view name, TaskBody body);
  bool has(std::string_view name) const { return bodies_.contains(std::string(name)); }
  std::size_t size() const { return bodies_.size(); }

  struct Body {
    InlineBody inline_body;
    TaskBody task_body;
  };
  const Body* find(std::string_view name) const;

 private:
  void add(std::string_view name, Body body, bool is_inline, bool replace = false);
  std::unordered_map<std::string, Body> bodies_;
};

// Records one "command" breadcrumb for error reports.
using BreadcrumbSink = std::function<void(std::string_view command)>;

class Dispatcher {
 public:
  // Task commands run on `tasks`; inline commands run at once on `blocking`,
  // so that a body waiting for a pooled connection never holds an I/O thread.
  Dispatcher(std::shared_ptr<const CommandRegistry> registry, shell::AppHandlePtr app,
             boost::asio::any_io_executor tasks, boost::asio::any_io_executor blocking,
             BreadcrumbSink breadcrumb = {});

  // The invoke handler: a breadcrumb for every invocation, then dispatch; an
  // unknown name is rejected with "Command <name> not found".
  void invoke(shell::Invocation invocation, shell::Reply reply);

  // Answers or starts a known command; false (nothing done) for an unknown one.
  bool dispatch(shell::Invocation& invocation, const shell::Reply& reply);

 private:
  std::shared_ptr<const CommandRegistry> registry_;
  // Weak: the shell holds the dispatcher through its invoke handler.
  std::weak_ptr<shell::AppHandle> app_;
  boost::asio::any_io_executor tasks_;
  boost::asio::any_io_executor blocking_;
  BreadcrumbSink breadcrumb_;
};

}  // namespace vestrano::commands
