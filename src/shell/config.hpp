#pragma once
// The built-in configuration of the program: identity, the one window, the
// asset route's scope, the updater's settings and the loopback port.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/app_error.hpp"

namespace vestrano::shell {

struct WindowConfig {
  std::string label = "main";
  std::string title = "Vestrano";
  std::string url = "index.html";
  // The inner size the window asks for, in logical pixels: the lists and
  // forms are laid out for this width and fit down to 1024. On a smaller
  // monitor the window takes the monitor's work area instead (window_gtk.cpp).
  int width = 1280;
  int height = 800;
  bool center = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool fullscreen = false;
  bool maximized = false;
  bool visible = true;
  bool focus = true;
  bool zoom_hotkeys_enabled = false;
  bool incognito = false;
  bool drag_drop_enabled = true;
};

struct UpdaterConfig {
  // The update manifest's address (HTTPS only).
  std::string endpoint;
  // The base64 text of the public-key file that verifies update packages.
  std::string pubkey;
};

struct AppConfig {
  std::string product_name;
  std::string version;     // semantic version major.minor.patch
  std::string identifier;  // the name of the per-user directories
  WindowConfig window;
  UpdaterConfig updater;
  // The first loopback port, and how many ports from it may be taken. Web
  // storage belongs to the origin, so a data folder keeps its port across
  // launches (remembered in the folder); the next free port of the range is
  // taken only when another program holds it.
  std::uint16_t port = 0;
  std::uint16_t port_count = 1;
};

// The default loopback port of the program and the size of its range.
inline constexpr std::uint16_t default_port = 47321;
inline constexpr std::uint16_t default_port_count = 20;

// The ports to try, in order: the remembered one when it lies in the range,
// then the range from its start. Port 0 (any free port) is tried alone.
std::vector<std::uint16_t> port_candidates(std::uint16_t first, std::uint16_t count,
                                           std::optional<std::uint16_t> remembered);

// Builds the configuration. Settings of the build can be overridden by the
// environment: VESTRANO_UPDATE_ENDPOINT, VESTRANO_UPDATER_PUBKEY and
// VESTRANO_PORT (exactly that port; 0 picks a free port, for tests). Fails for a version that
// is not a semantic version, an updater endpoint that is not HTTPS, or a port
// that is not a number.
Result<AppConfig> create_app_config();

// Whether the updater may fetch `url`: HTTPS, or plain HTTP to a loopback
// host (tests and the local demo); never with user information.
bool is_allowed_update_url(std::string_view url);

// Whether `text` is major.minor.patch with decimal numbers.
bool is_semantic_version(std::string_view text);

// "Vestrano@1.2.21": the release of error reports.
const std::string& release_name();

}  // namespace vestrano::shell
