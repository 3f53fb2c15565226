#include "commands/dispatcher.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <nlohmann/json.hpp>

#include "commands/catalogue.hpp"
#include "core/held_secrets.hpp"
#include "core/running_jobs.hpp"
#include "core/secret_mask.hpp"
#include "shell/permissions.hpp"

namespace vestrano::commands {

CommandOutcome ok_null() { return std::string("null"); }
CommandOutcome ok_text(std::string json_text) { return json_text; }
CommandOutcome ok_json(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
CommandOutcome ok_json(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

namespace {

[[noreturn]] void registration_fault(std::string_view name, std::string_view why) {
  std::fprintf(stderr, "command registration: %.*s: %.*s\n", static_cast<int>(name.size()), name.data(),
               static_cast<int>(why.size()), why.data());
  std::abort();
}

// The answer's text moves on to the connection: a page is not copied.
void answer(const shell::Reply& reply, CommandOutcome outcome) {
  if (outcome) reply.resolve_text(std::move(*outcome));
  else reply.reject(outcome.error());
}

}  // namespace

void CommandRegistry::add(std::string_view name, Body body, bool is_inline, bool replace) {
  const CommandSpec* spec = find_command(name);
  if (!spec) registration_fault(name, "not in the command catalogue");
  if ((spec->runs == Runs::Inline) != is_inline) registration_fault(name, "registered as the wrong kind (inline/task)");
  if (replace) bodies_.insert_or_assign(std::string(name), std::move(body));
  else if (!bodies_.emplace(std::string(name), std::move(body)).second) registration_fault(name, "registered twice");
}

void CommandRegistry::add_inline(std::string_view name, InlineBody body) {
  add(name, Body{std::move(body), {}}, true);
}

void CommandRegistry::add_task(std::string_view name, TaskBody body) { add(name, Body{{}, std::move(body)}, false); }

void CommandRegistry::put_inline(std::string_view name, InlineBody body) {
  add(name, Body{std::move(body), {}}, true, true);
}

void CommandRegistry::put_task(std::string_view name, TaskBody body) {
  add(name, Body{{}, std::move(body)}, false, true);
}

const CommandRegistry::Body* CommandRegistry::find(std::string_view name) const {
  auto it = bodies_.find(std::string(name));
  return it == bodies_.end() ? nullptr : &it->second;
}

namespace {

// Arguments that carry a key without a word the masking reads as a secret.
constexpr std::string_view kKeyArguments[] = {"clientKey", "partnerKey"};

// The credentials the seller typed into a command's arguments (a connect's
// key, a certificate's password), held for the masking until the command has
// answered: whatever a peer echoes of them on the way is masked by value.
class TypedCredentials {
 public:
  explicit TypedCredentials(const nlohmann::json& args) {
    if (!args.is_object()) return;
    for (const auto& [name, value] : args.items()) {
      if (!value.is_string() || !names_credential(name)) continue;
      const auto& text = value.get_ref<const std::string&>();
      held_.push_back(std::make_unique<HeldSecret>(text));
      // Connects send most keys trimmed.
      const std::size_t first = text.find_first_not_of(" \t\r\n");
      const std::size_t last = text.find_last_not_of(" \t\r\n");
      if (first != std::string::npos && (first > 0 || last + 1 < text.size()))
        held_.push_back(std::make_unique<HeldSecret>(std::string_view(text).substr(first, last + 1 - first)));
    }
  }

 private:
  static bool names_credential(std::string_view name) {
    return is_sensitive_key(name) || std::find(std::begin(kKeyArguments), std::end(kKeyArguments), name) !=
                                         std::end(kKeyArguments);
  }
  std::vector<std::unique_ptr<HeldSecret>> held_;
};

}  // namespace

Dispatcher::Dispatcher(std::shared_ptr<const CommandRegistry> registry, shell::AppHandlePtr app,
                       boost::asio::any_io_executor tasks, boost::asio::any_io_executor blocking,
                       BreadcrumbSink breadcrumb)
    : registry_(std::move(registry)),
      app_(std::move(app)),
      tasks_(std::move(tasks)),
      blocking_(std::move(blocking)),
      breadcrumb_(std::move(breadcrumb)) {}

void Dispatcher::invoke(shell::Invocation invocation, shell::Reply reply) {
  if (breadcrumb_) breadcrumb_(invocation.command);
  if (!dispatch(invocation, reply)) reply.reject(shell::not_found_text(invocation.command));
}

bool Dispatcher::dispatch(shell::Invocation& invocation, const shell::Reply& reply) {
  // Whole-name, byte-for-byte lookup; a name without a body is unknown.
  const CommandRegistry::Body* body = registry_->find(invocation.command);
  auto app = app_.lock();
  if (!body || !app) return false;
  auto typed = std::make_shared<const TypedCredentials>(invocation.args);
  CommandContext ctx{invocation.command, std::move(invocation), std::move(app)};
  // Counted until its answer: a stop that outlasts its grace names it.
  RunningJob job(ctx.command);
  if (body->inline_body) {
    boost::asio::post(blocking_, [registry = registry_, body, ctx = std::move(ctx), reply, job = std::move(job),
                                  typed = std::move(typed)]() mutable {
      CommandOutcome outcome;
      try {
        outcome = body->inline_body(ctx);
      } catch (const std::exception& e) {
        outcome = failure(e.what());
      }
      answer(reply, std::move(outcome));
    });
    return true;
  }
  boost::asio::co_spawn(tasks_, body->task_body(std::move(ctx)),
                        [reply, job = std::move(job), typed = std::move(typed)](std::exception_ptr error,
                                                                                 CommandOutcome outcome) {
                          if (error) {
                            try {
                              std::rethrow_exception(error);
                            } catch (const std::exception& e) {
                              outcome = failure(e.what());
                            } catch (...) {
                              outcome = failure("unexpected internal failure");
                            }
                          }
                          answer(reply, std::move(outcome));
                        });
  return true;
}

}  // namespace vestrano::commands
