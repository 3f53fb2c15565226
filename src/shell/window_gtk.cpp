// The window module: WebKitGTK showing the loopback origin, and GTK's native
// file chooser. Loaded at run time (see window_loader.cpp).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/dialog_geometry.hpp"
#include "shell/window_module.h"

namespace {

GtkWidget* main_window = nullptr;    // touched on the GTK thread only
WebKitWebView* main_view = nullptr;  // touched on the GTK thread only
std::string own_origin;              // set before the loop runs
VestranoWindowOptions options_copy{};
// Whether the window is there, for callers on other threads.
std::atomic<bool> window_shown{false};

// A file dialog asked for by another thread, which waits for `answer`. The
// GTK thread never waits for the chooser in a loop of its own: the dialog
// answers through its "response" signal, and the end of the loop answers
// every dialog still open, so that no caller outlives the window.
struct PendingDialog {
  std::string title;
  bool multiple = false;
  bool directory = false;
  bool save = false;
  std::vector<std::pair<std::string, std::vector<std::string>>> filters;
  std::optional<std::string> default_path;
  GtkFileChooserNative* native = nullptr;  // GTK thread only
  std::vector<std::string> paths;          // written before `answer` is set
  bool settled = false;                    // guarded by calls_mutex
  std::promise<int> answer;                // 1 chosen, 0 cancelled, -1 no loop
};

std::mutex calls_mutex;
bool loop_running = false;                               // guarded by calls_mutex
std::vector<std::shared_ptr<PendingDialog>> open_dialogs;  // guarded by calls_mutex

// Queues `fn` for the GTK loop, which runs it on its own thread. Never runs
// it at once, as g_main_context_invoke would on a thread that finds the loop's
// context free (before the loop starts or after it ended): GTK is touched on
// the loop's thread only. What is queued after the loop ended never runs.
void post_to_loop(GSourceFunc fn, gpointer data) { g_idle_add_full(G_PRIORITY_DEFAULT, fn, data, nullptr); }

bool is_settled(const PendingDialog& dialog) {
  std::lock_guard lock(calls_mutex);
  return dialog.settled;
}

// Gives the waiting caller its answer, once.
bool settle(const std::shared_ptr<PendingDialog>& dialog, int answer) {
  {
    std::lock_guard lock(calls_mutex);
    if (dialog->settled) return false;
    dialog->settled = true;
    std::erase(open_dialogs, dialog);
  }
  dialog->answer.set_value(answer);
  return true;
}

// On the GTK thread: the chooser goes away (its answer is given already).
void drop_chooser(PendingDialog& dialog) {
  if (!dialog.native) return;
  GtkFileChooserNative* native = std::exchange(dialog.native, nullptr);
  gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(native));
  g_object_unref(native);
}

// On the GTK thread: every dialog still open counts as cancelled (the
// window closes, nobody is left to choose).
void cancel_open_dialogs() {
  std::vector<std::shared_ptr<PendingDialog>> open;
  {
    std::lock_guard lock(calls_mutex);
    open = open_dialogs;
  }
  for (auto& dialog : open) {
    settle(dialog, 0);
    drop_chooser(*dialog);
  }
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

void add_filters(GtkFileChooser* chooser, const PendingDialog& dialog) {
  for (const auto& [name, extensions] : dialog.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, name.c_str());
    for (const auto& ext : extensions) {
      std::string pattern = ext == "*" ? "*" : "*." + ext;
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// The monitor the window will open on: the one under the pointer (where
// window managers place a new window), else the primary one, else the first.
GdkMonitor* opening_monitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return nullptr;
  if (GdkSeat* seat = gdk_display_get_default_seat(display)) {
    if (GdkDevice* pointer = gdk_seat_get_pointer(seat)) {
      int x = 0, y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      if (GdkMonitor* under = gdk_display_get_monitor_at_point(display, x, y)) return under;
    }
  }
  if (GdkMonitor* primary = gdk_display_get_primary_monitor(display)) return primary;
  return gdk_display_get_n_monitors(display) > 0 ? gdk_display_get_monitor(display, 0) : nullptr;
}

// The size the window opens at: the configured one, but never more than the
// work area of its monitor (the monitor less the panels and docks), so that
// no part of the page lies off the screen. A window cut down this way is
// also maximised: only the window manager knows how tall its title bar is,
// and a maximised window fits the work area with it.
struct OpeningSize {
  int width = 0;
  int height = 0;
  bool maximize = false;
};

OpeningSize opening_size(int width, int height) {
  OpeningSize size{width, height, false};
  GdkMonitor* monitor = opening_monitor();
  if (!monitor) return size;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  if (area.width <= 0 || area.height <= 0) return size;
  if (size.width > area.width || size.height > area.height) {
    size.width = std::min(size.width, area.width);
    size.height = std::min(size.height, area.height);
    size.maximize = true;
  }
  return size;
}

// The frame of a shown window on the screen, or none before it is realised.
std::optional<GdkRectangle> frame_of(GtkWindow* window) {
  GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(window));
  if (!shown) return std::nullopt;
  GdkRectangle frame{};
  gdk_window_get_frame_extents(shown, &frame);
  if (frame.width <= 0 || frame.height <= 0) return std::nullopt;
  return frame;
}

// Holds one chooser within the work area with its frame, centred on the
// program's window (vestrano::shell::place_dialog).
void fit_chooser(GtkWindow* chooser, const GdkRectangle& area) {
  using vestrano::shell::ScreenRect;
  int width = 0, height = 0;
  gtk_window_get_size(chooser, &width, &height);
  vestrano::shell::FrameExtra extra{};
  if (const auto frame = frame_of(chooser)) extra = {frame->width - width, frame->height - height};
  std::optional<ScreenRect> parent;
  if (main_window)
    if (const auto frame = frame_of(GTK_WINDOW(main_window))) parent = ScreenRect{frame->x, frame->y, frame->width, frame->height};
  const auto place = vestrano::shell::place_dialog(ScreenRect{area.x, area.y, area.width, area.height}, parent, width,
                                                   height, extra);
  GdkGeometry hints{};
  hints.max_width = area.width - std::max(extra.width, vestrano::shell::kFrameAllowance.width);
  hints.max_height = area.height - std::max(extra.height, vestrano::shell::kFrameAllowance.height);
  gtk_window_set_geometry_hints(chooser, nullptr, &hints, GDK_HINT_MAX_SIZE);
  if (place.width != width || place.height != height) gtk_window_resize(chooser, place.width, place.height);
  // The frame's top left: where GTK and the window managers put a window
  // moved with the default (north-west) gravity.
  gtk_window_move(chooser, place.frame.x, place.frame.y);
}

// The chooser GTK shows in the program's own process (where no desktop
// portal shows one) opens at the size it saved last or at one reckoned from
// the font, whatever the screen, and centred on the program's window with
// its frame: on a small one its header and buttons would lie off it. It is
// held within the work area of its monitor with its frame, once shown and
// again when its frame is there to measure (mapped), also when it resizes
// itself later.
void fit_choosers_to_work_area() {
  GdkMonitor* monitor = opening_monitor();
  if (!monitor) return;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  if (area.width <= 0 || area.height <= 0) return;
  GList* windows = gtk_window_list_toplevels();
  for (GList* it = windows; it; it = it->next) {
    if (!GTK_IS_FILE_CHOOSER_DIALOG(it->data)) continue;
    GtkWindow* chooser = GTK_WINDOW(it->data);
    fit_chooser(chooser, area);
    if (!g_object_get_data(G_OBJECT(chooser), "vestrano-fitted")) {
      g_object_set_data(G_OBJECT(chooser), "vestrano-fitted", GINT_TO_POINTER(1));
      g_signal_connect(chooser, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                         fit_choosers_to_work_area();
                         return FALSE;
                       }),
                       nullptr);
    }
  }
  g_list_free(windows);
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
    const OpeningSize size = opening_size(options->width, options->height);
    gtk_window_set_default_size(GTK_WINDOW(main_window), size.width, size.height);
    gtk_window_set_resizable(GTK_WINDOW(main_window), options->resizable);
    if (size.maximize && options->resizable) gtk_window_maximize(GTK_WINDOW(main_window));
    gtk_window_set_decorated(GTK_WINDOW(main_window), options->decorations);
    gtk_container_add(GTK_CONTAINER(main_window), GTK_WIDGET(main_view));
    g_signal_connect(main_window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) {
                       window_shown = false;
                       main_window = nullptr;
                       main_view = nullptr;
                       gtk_main_quit();
                     }),
                     nullptr);
    webkit_web_view_load_uri(main_view, options->start_url);
    gtk_widget_show_all(main_window);
    window_shown = true;
    g_object_unref(manager);
  }
  {
    std::lock_guard lock(calls_mutex);
    loop_running = true;
  }
  gtk_main();
  {
    // From here no call reaches this thread: the ones still to come are
    // refused at once, and a dialog still open is answered as cancelled.
    std::lock_guard lock(calls_mutex);
    loop_running = false;
  }
  window_shown = false;
  cancel_open_dialogs();
}

void module_quit() {
  post_to_loop(
      [](gpointer) -> gboolean {
        cancel_open_dialogs();
        if (main_window) gtk_widget_destroy(main_window);
        else if (gtk_main_level() > 0) gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

void module_present(const char* url) {
  auto* copy = new std::string(url);
  post_to_loop(
      [](gpointer data) -> gboolean {
        std::unique_ptr<std::string> u(static_cast<std::string*>(data));
        if (main_view) webkit_web_view_load_uri(main_view, u->c_str());
        if (main_window) gtk_window_present(GTK_WINDOW(main_window));
        return G_SOURCE_REMOVE;
      },
      copy);
}

// Answers at once: the caller (an I/O thread of the program) never waits
// for the GTK loop, which may have ended already.
int module_set_fullscreen(int on) {
  if (!window_shown) return -1;
  post_to_loop(
      [](gpointer data) -> gboolean {
        if (main_window) {
          if (GPOINTER_TO_INT(data)) gtk_window_fullscreen(GTK_WINDOW(main_window));
          else gtk_window_unfullscreen(GTK_WINDOW(main_window));
        }
        return G_SOURCE_REMOVE;
      },
      GINT_TO_POINTER(on ? 1 : 0));
  return 0;
}

void on_dialog_response(GtkNativeDialog*, gint response, gpointer data) {
  auto dialog = *static_cast<std::shared_ptr<PendingDialog>*>(data);
  if (is_settled(*dialog)) return;  // answered by the close; the chooser goes with it
  int chosen = 0;
  if (response == GTK_RESPONSE_ACCEPT) {
    chosen = 1;
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog->native));
    for (GSList* it = files; it; it = it->next) {
      dialog->paths.emplace_back(static_cast<char*>(it->data));
      g_free(it->data);
    }
    g_slist_free(files);
  }
  settle(dialog, chosen);
  drop_chooser(*dialog);
}

// On the GTK thread: shows the chooser; its answer comes through "response".
gboolean show_dialog(gpointer data) {
  std::unique_ptr<std::shared_ptr<PendingDialog>> held(static_cast<std::shared_ptr<PendingDialog>*>(data));
  auto& dialog = **held;
  if (is_settled(dialog)) return G_SOURCE_REMOVE;
  auto action = dialog.save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                : dialog.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                   : GTK_FILE_CHOOSER_ACTION_OPEN;
  dialog.native = gtk_file_chooser_native_new(dialog.title.empty() ? nullptr : dialog.title.c_str(),
                                              main_window ? GTK_WINDOW(main_window) : nullptr, action, nullptr, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog.native);
  add_filters(chooser, dialog);
  if (dialog.save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (dialog.default_path) {
      std::filesystem::path p(*dialog.default_path);
      if (p.has_parent_path()) gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
      gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
    }
  } else {
    gtk_file_chooser_set_select_multiple(chooser, dialog.multiple);
    if (dialog.default_path) gtk_file_chooser_set_current_folder(chooser, dialog.default_path->c_str());
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog.native), TRUE);
  g_signal_connect_data(dialog.native, "response", G_CALLBACK(on_dialog_response), held.release(),
                        [](gpointer d, GClosure*) { delete static_cast<std::shared_ptr<PendingDialog>*>(d); },
                        GConnectFlags{});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog.native));
  fit_choosers_to_work_area();
  return G_SOURCE_REMOVE;
}

int module_dialog(const VestranoDialogRequest* request, void (*add_path)(void*, const char*), void* context) {
  auto dialog = std::make_shared<PendingDialog>();
  dialog->title = request->title ? request->title : "";
  dialog->multiple = request->multiple;
  dialog->directory = request->directory;
  dialog->save = request->save;
  for (int i = 0; i < request->filter_count; ++i) {
    const auto& f = request->filters[i];
    auto& [name, extensions] = dialog->filters.emplace_back(f.name ? f.name : "", std::vector<std::string>{});
    for (int e = 0; e < f.extension_count; ++e) extensions.emplace_back(f.extensions[e]);
  }
  if (request->default_path) dialog->default_path = request->default_path;
  auto answer = dialog->answer.get_future();
  {
    std::lock_guard lock(calls_mutex);
    if (!loop_running) return -1;
    open_dialogs.push_back(dialog);
  }
  post_to_loop(show_dialog, new std::shared_ptr<PendingDialog>(dialog));
  const int chosen = answer.get();
  if (chosen == 1) {
    for (const auto& path : dialog->paths) add_path(context, path.c_str());
  }
  return chosen;
}

const VestranoWindowApi api{1, module_init, module_run, module_quit, module_present, module_set_fullscreen, module_dialog};

}  // namespace

extern "C" __attribute__((visibility("default"))) const VestranoWindowApi* vestrano_window_api(void) { return &api; }
