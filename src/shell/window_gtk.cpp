// The window module: WebKitGTK showing the loopback origin, and GTK's native
// file chooser. Loaded at run time (see window_loader.cpp).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <string_view>

#include "shell/window_module.h"

namespace {

std::atomic<bool> loop_running{false};
GtkWidget* main_window = nullptr;    // touched on the GTK thread only
WebKitWebView* main_view = nullptr;  // touched on the GTK thread only
std::string own_origin;              // set before the loop runs
VestranoWindowOptions options_copy{};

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

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  auto* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && same_origin(uri)) return FALSE;
  if (uri && std::string_view(uri) == "about:blank") return FALSE;
  // Everything else goes to the system's handler (the opener checks its scope).
  if (options_copy.open_url && uri) options_copy.open_url(options_copy.open_url_context, uri);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void add_filters(GtkFileChooser* chooser, const VestranoDialogRequest* request) {
  for (int i = 0; i < request->filter_count; ++i) {
    const auto& f = request->filters[i];
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name ? f.name : "");
    for (int e = 0; e < f.extension_count; ++e) {
      std::string ext = f.extensions[e];
      std::string pattern = ext == "*" ? "*" : "*." + ext;
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

int module_init() {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return 0;
  // GTK would take the whole locale from the environment (even when the
  // display then fails to open), and under pl_PL the C library reads and
  // writes numbers with a decimal comma. The numbers stay "C" for good; the
  // dialogs still speak the desktop's language and character set.
  gtk_disable_setlocale();
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_MESSAGES, "");
  return gtk_init_check(nullptr, nullptr) ? 1 : 0;
}

void module_run(const VestranoWindowOptions* options) {
  if (options) {
    options_copy = *options;
    own_origin = options->origin;
    auto data = std::filesystem::path(options->web_data_dir) / "data";
    auto cache = std::filesystem::path(options->web_data_dir) / "cache";
    auto* manager = webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory",
                                                    cache.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    main_view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
    WebKitSettings* settings = webkit_web_view_get_settings(main_view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    g_signal_connect(main_view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);

    main_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(main_window), options->title);
    gtk_window_set_default_size(GTK_WINDOW(main_window), options->width, options->height);
    gtk_window_set_resizable(GTK_WINDOW(main_window), options->resizable);
    gtk_window_set_decorated(GTK_WINDOW(main_window), options->decorations);
    gtk_container_add(GTK_CONTAINER(main_window), GTK_WIDGET(main_view));
    g_signal_connect(main_window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) {
                       main_window = nullptr;
                       main_view = nullptr;
                       gtk_main_quit();
                     }),
                     nullptr);
    webkit_web_view_load_uri(main_view, options->start_url);
    gtk_widget_show_all(main_window);
    g_object_unref(manager);
  }
  loop_running = true;
  gtk_main();
  loop_running = false;
}

void module_quit() {
  g_main_context_invoke(
      nullptr,
      [](gpointer) -> gboolean {
        if (main_window) gtk_widget_destroy(main_window);
        else if (gtk_main_level() > 0) gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

void module_present(const char* url) {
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

int module_set_fullscreen(int on) {
  return on_gtk_thread([on]() -> int {
    if (!main_window) return -1;
    if (on) gtk_window_fullscreen(GTK_WINDOW(main_window));
    else gtk_window_unfullscreen(GTK_WINDOW(main_window));
    return 0;
  });
}

int module_dialog(const VestranoDialogRequest* request, void (*add_path)(void*, const char*), void* context) {
  if (!loop_running) return -1;
  return on_gtk_thread([&]() -> int {
    auto action = request->save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                  : request->directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                       : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkFileChooserNative* native =
        gtk_file_chooser_native_new(request->title && *request->title ? request->title : nullptr,
                                    main_window ? GTK_WINDOW(main_window) : nullptr, action, nullptr, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(native);
    add_filters(chooser, request);
    if (request->save) {
      gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
      if (request->default_path) {
        std::filesystem::path p(request->default_path);
        if (p.has_parent_path()) gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
        gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
      }
    } else {
      gtk_file_chooser_set_select_multiple(chooser, request->multiple);
      if (request->default_path) gtk_file_chooser_set_current_folder(chooser, request->default_path);
    }
    int chosen = 0;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(native)) == GTK_RESPONSE_ACCEPT) {
      chosen = 1;
      GSList* files = gtk_file_chooser_get_filenames(chooser);
      for (GSList* it = files; it; it = it->next) {
        add_path(context, static_cast<char*>(it->data));
        g_free(it->data);
      }
      g_slist_free(files);
    }
    g_object_unref(native);
    return chosen;
  });
}

const VestranoWindowApi api{1, module_init, module_run, module_quit, module_present, module_set_fullscreen, module_dialog};

}  // namespace

extern "C" __attribute__((visibility("default"))) const VestranoWindowApi* vestrano_window_api(void) { return &api; }
