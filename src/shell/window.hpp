#pragma once
// The native window: a WebKitGTK view of the loopback origin. Addresses of
// other origins are handed to the opener instead of being shown.
#include <functional>
#include <memory>
#include <string>

#include "shell/config.hpp"
#include "shell/plugins.hpp"

namespace vestrano::shell {

struct WindowOptions {
  WindowConfig config;
  std::string start_url;  // the one-time launch address
  std::string origin;     // "http://127.0.0.1:<port>"
  std::filesystem::path web_data_dir;  // the web view's storage
  const Opener* opener = nullptr;
};

// Whether a graphical display can be opened (and GTK initialised).
bool display_available();

// Runs the GTK main loop on this thread. With `window` set, shows the window
// and returns when it is closed; without, runs until quit_main_loop().
// `on_ready` receives the window's control once it exists.
void run_main_loop(const WindowOptions* window, const std::function<void(std::shared_ptr<WindowControl>)>& on_ready);

// Ends run_main_loop; safe from any thread.
void quit_main_loop();

// Brings the window to the front and loads `url` in it (a second launch).
void present_window(const std::string& url);

// File dialogs through GTK's native chooser; they need run_main_loop.
std::shared_ptr<Dialogs> make_native_dialogs();

}  // namespace vestrano::shell
