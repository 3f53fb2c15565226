#include "commands/dispatcher.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "commands/args.hpp"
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

bool names_credential(std::string_view name) {
  return is_sensitive_key(name) ||
         std::find(std::begin(kKeyArguments), std::end(kKeyArguments), name) != std::end(kKeyArguments);
}

// The text arguments the command declares whose names name a credential, in
// the order declared: connect_erli's apiKey (text) and connect_ksef's
// keyPassword (optional text) are; a path, a record or a number is none.
std::vector<std::string_view> credential_arguments(const CommandSpec& spec) {
  std::vector<std::string_view> out;
  std::string_view params = spec.params;
  while (!params.empty()) {
    const std::size_t end = std::min(params.find("; "), params.size());
    const std::string_view param = params.substr(0, end);
    params.remove_prefix(std::min(end + 2, params.size()));
    if (!param.starts_with('"')) continue;
    const std::size_t close = param.find('"', 1);
    if (close == std::string_view::npos) continue;
    const std::string_view name = param.substr(1, close - 1);
    const std::string_view kind = param.substr(close + 1);
    if ((kind == ": text" || kind == ": optional text") && names_credential(name)) out.push_back(name);
  }
  return out;
}

// The credentials the seller typed into a command's arguments (a connect's
// key, a certificate's password), held for the masking until the command has
// answered: whatever a peer echoes of them on the way is masked by value.
// Only the arguments the command takes are held, all as one change of the
// held set; one longer than a credential can be refuses the command.
class TypedCredentials {
 public:
  TypedCredentials(const CommandSpec& spec, const nlohmann::json& args) {
    if (!args.is_object()) return;
    std::vector<std::string> values;
    for (const std::string_view name : credential_arguments(spec)) {
      const auto it = args.find(std::string(name));
      if (it == args.end() || !it->is_string()) continue;
      const auto& text = it->get_ref<const std::string&>();
      if (text.size() > kTypedCredentialMaxBytes) {
        refusal_ = invalid_args_text(name, spec.name,
                                     fmt::format("a credential is at most {} bytes, this one has {}",
                                                 kTypedCredentialMaxBytes, text.size()));
        return;
      }
      values.push_back(text);
      // Connects send most keys trimmed.
      const std::size_t first = text.find_first_not_of(" \t\r\n");
      const std::size_t last = text.find_last_not_of(" \t\r\n");
      if (first != std::string::npos && (first > 0 || last + 1 < text.size()))
        values.push_back(text.substr(first, last + 1 - first));
    }
    if (!values.empty()) held_.emplace(values);
  }

  // The command's refusal when an argument is past the bound.
  const std::optional<std::string>& refusal() const { return refusal_; }

 private:
  std::optional<HeldSecrets> held_;
  std::optional<std::string> refusal_;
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
  const CommandSpec* spec = find_command(invocation.command);
  if (!spec) return false;
  auto typed = std::make_shared<const TypedCredentials>(*spec, invocation.args);
  if (typed->refusal()) {
    reply.reject(*typed->refusal());
    return true;
  }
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
