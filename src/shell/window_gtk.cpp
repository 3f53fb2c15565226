#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <future>
#include <mutex>

#include "shell/window.hpp"

namespace vestrano::shell {
namespace {

std::atomic<bool> gtk_ready{false};
std::atomic<bool> loop_running{false};
GtkWidget* main_window = nullptr;      // touched on the GTK thread only
WebKitWebView* main_view = nullptr;    // touched on the GTK thread only
std::string own_origin;                // set before the loop runs

// Runs `fn` on the GTK thread and waits for its result.
template <class Fn>
auto on_gtk_thread(Fn fn) -> decltype(fn()) {
  using R = decltype(fn());
  std::packaged_task<R()> task(std::move(fn));
  auto future = task.get_future();
  g_main_context_invoke(
      nullptr,
      [](gpointer data) -> gboolean {
        (*static_cast<std::packaged_task<R()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      &task);
  return future.get();
}

bool same_origin(const char* uri) {
  std::string_view u(uri ? uri : "");
  return u.starts_with(own_origin) && (u.size() == own_origin.size() || u[own_origin.size()] == '/');
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  auto* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  auto* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && same_origin(uri)) return FALSE;
  if (uri && std::string_view(uri) == "about:blank") return FALSE;
  // Everything else goes to the system's handler (the opener's scope applies).
  auto* opener = static_cast<const Opener*>(data);
  if (opener && uri) (void)opener->open_url(uri);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

class GtkWindowControl final : public WindowControl {
 public:
  Status set_fullscreen(bool on) override {
    return on_gtk_thread([on]() -> Status {
      if (!main_window) return fail(AppError::failure(ErrorKind::Shell, "no native window"));
      if (on) gtk_window_fullscreen(GTK_WINDOW(main_window));
      else gtk_window_unfullscreen(GTK_WINDOW(main_window));
      return {};
    });
  }
};

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions) {
      std::string pattern = ext == "*" ? "*" : "*." + ext;
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

class GtkDialogs final : public Dialogs {
 public:
  Result<std::optional<std::vector<std::string>>> pick(const OpenDialogOptions& options) override {
    if (!loop_running) return fail(AppError::failure(ErrorKind::Dialog, "file dialogs need a display"));
    return on_gtk_thread([&]() -> Result<std::optional<std::vector<std::string>>> {
      auto action = options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
      GtkFileChooserNative* native = gtk_file_chooser_native_new(
          options.title.empty() ? nullptr : options.title.c_str(), main_window ? GTK_WINDOW(main_window) : nullptr,
          action, nullptr, nullptr);
      auto* chooser = GTK_FILE_CHOOSER(native);
      gtk_file_chooser_set_select_multiple(chooser, options.multiple);
      add_filters(chooser, options.filters);
      if (options.default_path) gtk_file_chooser_set_current_folder(chooser, options.default_path->c_str());
      std::optional<std::vector<std::string>> out;
      if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(native)) == GTK_RESPONSE_ACCEPT) {
        out.emplace();
        GSList* files = gtk_file_chooser_get_filenames(chooser);
        for (GSList* it = files; it; it = it->next) {
          out->emplace_back(static_cast<char*>(it->data));
          g_free(it->data);
        }
        g_slist_free(files);
      }
      g_object_unref(native);
      return out;
    });
  }

  Result<std::optional<std::string>> save(const SaveDialogOptions& options) override {
    if (!loop_running) return fail(AppError::failure(ErrorKind::Dialog, "file dialogs need a display"));
    return on_gtk_thread([&]() -> Result<std::optional<std::string>> {
      GtkFileChooserNative* native =
          gtk_file_chooser_native_new(options.title.empty() ? nullptr : options.title.c_str(),
                                      main_window ? GTK_WINDOW(main_window) : nullptr, GTK_FILE_CHOOSER_ACTION_SAVE,
                                      nullptr, nullptr);
      auto* chooser = GTK_FILE_CHOOSER(native);
      gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
      add_filters(chooser, options.filters);
      if (options.default_path) {
        std::filesystem::path p(*options.default_path);
        if (p.has_parent_path()) gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
        gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
      }
      std::optional<std::string> out;
      if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(native)) == GTK_RESPONSE_ACCEPT) {
        char* name = gtk_file_chooser_get_filename(chooser);
        if (name) out = std::string(name);
        g_free(name);
      }
      g_object_unref(native);
      return out;
    });
  }
};

}  // namespace

bool display_available() {
  static const bool available = [] {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return false;
    return gtk_init_check(nullptr, nullptr) == TRUE;
  }();
  gtk_ready = available;
  return available;
}

void run_main_loop(const WindowOptions* window, const std::function<void(std::shared_ptr<WindowControl>)>& on_ready) {
  if (!gtk_ready) return;
  if (window) {
    own_origin = window->origin;
    auto* manager = webkit_website_data_manager_new("base-data-directory", (window->web_data_dir / "data").c_str(),
                                                    "base-cache-directory", (window->web_data_dir / "cache").c_str(),
                                                    nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    main_view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
    WebKitSettings* settings = webkit_web_view_get_settings(main_view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    g_signal_connect(main_view, "decide-policy", G_CALLBACK(on_decide_policy), const_cast<Opener*>(window->opener));

    main_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(main_window), window->config.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(main_window), window->config.width, window->config.height);
    gtk_window_set_resizable(GTK_WINDOW(main_window), window->config.resizable);
    gtk_window_set_decorated(GTK_WINDOW(main_window), window->config.decorations);
    gtk_container_add(GTK_CONTAINER(main_window), GTK_WIDGET(main_view));
    g_signal_connect(main_window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) {
                       main_window = nullptr;
                       main_view = nullptr;
                       gtk_main_quit();
                     }),
                     nullptr);
    webkit_web_view_load_uri(main_view, window->start_url.c_str());
    gtk_widget_show_all(main_window);
    g_object_unref(manager);
    if (on_ready) on_ready(std::make_shared<GtkWindowControl>());
  }
  loop_running = true;
  gtk_main();
  loop_running = false;
}

void quit_main_loop() {
  if (!gtk_ready) return;
  g_main_context_invoke(
      nullptr,
      [](gpointer) -> gboolean {
        if (main_window) gtk_widget_destroy(main_window);
        else if (gtk_main_level() > 0) gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

void present_window(const std::string& url) {
  if (!gtk_ready) return;
  auto* copy = new std::string(url);
  g_main_context_invoke(
      nullptr,
      [](gpointer data) -> gboolean {
        std::unique_ptr<std::string> u(static_cast<std::string*>(data));
        if (main_view) webkit_web_view_load_uri(main_view, u->c_str());
        if (main_window) gtk_window_present(GTK_WINDOW(main_window));
        return G_SOURCE_REMOVE;
      },
      copy);
}

std::shared_ptr<Dialogs> make_native_dialogs() {
  if (!display_available()) return std::make_shared<NoDisplayDialogs>();
  return std::make_shared<GtkDialogs>();
}

}  // namespace vestrano::shell
