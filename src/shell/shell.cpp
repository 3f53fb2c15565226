/*
 * Routes the commands the page sends and wires the server, the transfer table and the plug-ins
 * together. The server passes an invocation to invoke, which sends names starting with "plugin:"
 * through the permission check into call_plugin and hands the others to the program's handler.
 * Dialogs and the opener may block, so they are posted to the blocking executor and answer from
 * there. The handler, the window and the updater can be replaced while calls run, so mutex_ guards
 * them and they are copied out before use. Posted work calls shared_from_this, so a shared_ptr
 * must own the Shell.
 */
#include "shell/shell.hpp"

#include <boost/asio/post.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/json/value_text.hpp"
#include "core/running_jobs.hpp"
#include "shell/permissions.hpp"

namespace vestrano::shell {
namespace asio = boost::asio;
using Json = nlohmann::json;

// Members are initialised in declaration order: opener_ reads options_.launcher, not the
// parameter, because options has been moved from by then.
Shell::Shell(asio::io_context& io, asio::any_io_executor blocking, ShellOptions options)
    : io_(io), blocking_(std::move(blocking)), options_(std::move(options)), opener_(options_.launcher) {
  // From here on dialogs is never null, so dialogs() and the dialog commands dereference it
  // without a check.
  if (!options_.dialogs) options_.dialogs = std::make_shared<NoDisplayDialogs>();
  ServerOptions server_options;
  server_options.ports = options_.ports.empty() ? std::vector<std::uint16_t>{options_.config.port} : options_.ports;
  server_options.files = options_.files;
  server_options.blocking = blocking_;
  server_options.map_config_json = options_.map_config_json;
  if (options_.paths) server_options.asset_scope = options_.paths->local_data;
  // Uploads from the page wait in a folder of their own under the local data.
  transfers_ = std::make_shared<Transfers>(options_.paths ? options_.paths->local_data / kUploadFolderName
                                                          : std::filesystem::temp_directory_path(),
                                           Transfers::kLifetime, options_.transfers_left_at_end);
  server_options.transfers = transfers_;
  // The lambda holds a plain this: shared_from_this cannot work inside the constructor, and a
  // shared pointer kept by the Shell's own server would stop the Shell from ever being destroyed.
  server_ = std::make_unique<LoopbackServer>(io_, std::move(server_options), [this](Invocation inv, Reply reply) {
    invoke(std::move(inv), std::move(reply));
  });
}

Shell::~Shell() { stop(); }

void Shell::set_invoke_handler(InvokeHandler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

void Shell::set_window(std::shared_ptr<WindowControl> window) {
  std::lock_guard lock(mutex_);
  window_ = std::move(window);
}

void Shell::set_updater(PluginHandler updater) {
  std::lock_guard lock(mutex_);
  updater_ = std::move(updater);
}

Result<std::uint16_t> Shell::start() { return server_->start(); }

void Shell::stop() {
  if (server_) server_->stop();
}

std::string Shell::issue_launch_url() { return server_->issue_launch_url(); }

void Shell::adopt_launch_code(std::string_view code) { server_->adopt_launch_code(code); }

std::string Shell::origin() const { return server_->origin(); }

asio::any_io_executor Shell::executor() { return io_.get_executor(); }

// Sends nothing when the name or the payload fails its check. The payload goes out as the text
// given. Success means the event was handed to the server, not that a page was listening.
Status Shell::emit(std::string_view event, std::string payload_json) {
  if (!is_valid_event_name(event)) {
    return fail(AppError::failure(ErrorKind::Shell, fmt::format("invalid event name: {}", event)));
  }
  if (!json::is_json_text(payload_json)) {
    return fail(AppError::failure(ErrorKind::Json, fmt::format("event {}: payload is not JSON", event)));
  }
  server_->emit(event, payload_json);
  return {};
}

void Shell::invoke(Invocation invocation, Reply reply) {
  if (invocation.command.starts_with("plugin:")) {
    // Every page that reaches us is one of our own (Host, Origin and the
    // session cookie are checked by the server); the one window is "main".
    if (check_plugin_call(invocation.command, main_window_label, true) == PluginAccess::Denied) {
      reply.reject(not_allowed_text(invocation.command));
      return;
    }
    call_plugin(invocation, reply);
    return;
  }
  // Copied under the lock and called after it is let go: a handler that called set_invoke_handler
  // or set_window with mutex_ held would block on itself, and a slow one would hold up other
  // calls.
  InvokeHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = handler_;
  }
  if (!handler) {
    reply.reject(not_found_text(invocation.command));
    return;
  }
  handler(std::move(invocation), std::move(reply));
}

namespace {

// A missing or non-array list gives no filters, entries that are not objects are skipped, and
// extensions that are not strings are dropped. For example [5,
// {"name":"CSV","extensions":["csv",7]}] gives one filter, CSV with csv.
std::vector<FileFilter> read_filters(const Json& options) {
  std::vector<FileFilter> out;
  auto it = options.find("filters");
  if (it == options.end() || !it->is_array()) return out;
  for (const auto& f : *it) {
    if (!f.is_object()) continue;
    FileFilter filter;
    filter.name = f.value("name", std::string());
    if (auto ext = f.find("extensions"); ext != f.end() && ext->is_array()) {
      for (const auto& e : *ext) {
        if (e.is_string()) filter.extensions.push_back(e.get<std::string>());
      }
    }
    out.push_back(std::move(filter));
  }
  return out;
}

std::optional<std::string> optional_text(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

void Shell::call_plugin(const Invocation& invocation, const Reply& reply) {
  const std::string& name = invocation.command;
  const Json& args = invocation.args.is_object() ? invocation.args : Json::object();
  // A copy, because the dialog task outlives this call. contains comes first because the const
  // operator[] needs the key to exist.
  const Json options = args.contains("options") && args["options"].is_object() ? args["options"] : Json::object();
  const auto& config = options_.config;

  if (name == "plugin:app|version") return reply.resolve(Json(config.version));
  if (name == "plugin:app|name") return reply.resolve(Json(config.product_name));
  if (name == "plugin:app|identifier") return reply.resolve(Json(config.identifier));

  // The posted task owns what it uses: self keeps the Shell alive, and the reply and the address
  // are copies, since the invocation may be gone by the time it runs. job is made at posting, so
  // it spans the wait in the queue as well as the run.
  if (name == "plugin:opener|open_url") {
    auto url = optional_text(args, "url");
    if (!url) return reply.reject("invalid args `url` for command `open_url`: missing required key url");
    // The opener waits for its program's answer: on the blocking pool.
    asio::post(blocking_, [this, self = shared_from_this(), reply, url = *url, job = RunningJob(name)] {
      auto opened = opener_.open_url(url);
      if (!opened) return reply.reject(opened.error().text());
      reply.resolve(Json(nullptr));
    });
    return;
  }
  if (name == "plugin:opener|reveal_item_in_dir") {
    auto path = optional_text(args, "path");
    if (!path) return reply.reject("invalid args `path` for command `reveal_item_in_dir`: missing required key path");
    asio::post(blocking_, [this, self = shared_from_this(), reply, path = *path, job = RunningJob(name)] {
      auto shown = opener_.reveal_item_in_dir(path);
      if (!shown) return reply.reject(shown.error().text());
      reply.resolve(Json(nullptr));
    });
    return;
  }
  // Whether the program can show file dialogs (it has a window): without,
  // files travel through the page (transfers.hpp).
  if (name == "plugin:dialog|available") return reply.resolve(Json(options_.dialogs->available()));
  if (name == "plugin:dialog|open" || name == "plugin:dialog|save") {
    bool open = name == "plugin:dialog|open";
    // Dialogs block until the user chooses: they run on the blocking pool.
    asio::post(blocking_, [this, self = shared_from_this(), reply, options, open, job = RunningJob(name)] {
      if (open) {
        OpenDialogOptions o;
        o.title = options.value("title", std::string());
        o.multiple = options.value("multiple", false);
        o.directory = options.value("directory", false);
        o.filters = read_filters(options);
        o.default_path = optional_text(options, "defaultPath");
        auto picked = options_.dialogs->pick(o);
        if (!picked) return reply.reject(picked.error().text());
        if (!*picked) return reply.resolve(Json(nullptr));
        // Commands take a local path back from the page only when this dialog gave it.
        if (!o.directory) transfers_->remember_chosen(**picked);
        // The shape follows the request, not the number picked: with multiple, one file gives
        // ["/a/b.csv"]; without it, the plain text "/a/b.csv", or null for an empty pick.
        if (o.multiple) return reply.resolve(Json(**picked));
        return reply.resolve((*picked)->empty() ? Json(nullptr) : Json((*picked)->front()));
      }
      SaveDialogOptions o;
      o.title = options.value("title", std::string());
      o.filters = read_filters(options);
      o.default_path = optional_text(options, "defaultPath");
      auto saved = options_.dialogs->save(o);
      if (!saved) return reply.reject(saved.error().text());
      if (!*saved) return reply.resolve(Json(nullptr));
      // Commands write to a path the page names only when this dialog gave it.
      transfers_->remember_saved(**saved);
      // Resolved only after the path is remembered, so that a command the page sends on this
      // answer already finds it in save_target.
      reply.resolve(Json(**saved));
    });
    return;
  }
  if (name == "plugin:window|set_fullscreen") {
    std::shared_ptr<WindowControl> window;
    {
      // The copied pointer keeps the window alive through the call below even if set_window
      // replaces it meanwhile.
      std::lock_guard lock(mutex_);
      window = window_;
    }
    if (!window) return reply.reject("no native window");
    auto value = args.find("value");
    if (value == args.end() || !value->is_boolean()) {
      return reply.reject("invalid args `value` for command `set_fullscreen`: expected a boolean");
    }
    auto done = window->set_fullscreen(value->get<bool>());
    if (!done) return reply.reject(done.error().text());
    return reply.resolve(Json(nullptr));
  }
  if (name == "plugin:error-report|envelope") {
    auto envelope = optional_text(args, "envelope");
    if (!envelope) return reply.reject("invalid args `envelope` for command `envelope`: missing required key envelope");
    if (!options_.report_envelope) return reply.reject("error reports are not available");
    // The callback returns nothing, so the null answer says that the envelope was handed over, not
    // that it was delivered.
    options_.report_envelope(*envelope);
    return reply.resolve(Json(nullptr));
  }
  if (name == "plugin:error-report|breadcrumb") {
    auto breadcrumb = args.find("breadcrumb");
    if (breadcrumb == args.end() || !breadcrumb->is_object()) {
      return reply.reject("invalid args `breadcrumb` for command `breadcrumb`: expected an object");
    }
    if (!options_.report_breadcrumb) return reply.reject("error reports are not available");
    options_.report_breadcrumb(*breadcrumb);
    return reply.resolve(Json(nullptr));
  }
  // The prefix is cut off, so "plugin:updater|check" arrives as "check". The operation and args
  // are valid only until call_plugin returns: a handler that answers later must copy them.
  if (constexpr std::string_view updater = "plugin:updater|"; name.starts_with(updater)) {
    PluginHandler handler;
    {
      std::lock_guard lock(mutex_);
      handler = updater_;
    }
    if (!handler) return reply.reject("the updater is not available");
    return handler(std::string_view(name).substr(updater.size()), args, reply);
  }
  if (name == "plugin:process|exit") {
    int code = 0;
    // A missing code or one that is not an integer counts as 0: {"code":3} exits with 3,
    // {"code":"3"} with 0.
    if (auto c = args.find("code"); c != args.end() && c->is_number_integer()) code = c->get<int>();
    reply.resolve(Json(nullptr));
    // The reply is already sent: exit fails only before start-up installed
    // the action, and then there is nobody left to tell.
    (void)process_.exit(code);
    return;
  }
  // Gives the address ahead of plugin:process|restart, which answers only on failure and so could
  // not hand it over.
  if (name == "plugin:process|prepare_restart") {
    // The address is relative: the next run serves the same origin.
    return reply.resolve(Json{{"launch", "/?launch=" + process_.prepare_handover()}});
  }
  if (name == "plugin:process|restart") {
    auto done = process_.restart();
    // Only a failed restart comes back here.
    if (!done) return reply.reject(done.error().text());
    return;
  }
  reply.reject(not_found_text(name));
}

}  // namespace vestrano::shell
