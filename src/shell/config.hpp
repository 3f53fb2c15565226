#pragma once
// The built-in configuration of the program: identity, the one window, the
// asset route's scope, the updater's settings and the loopback port.
#include <cstdint>
#include <optional>
#include <string>

#include "core/app_error.hpp"

namespace vestrano::shell {

struct WindowConfig {
  std::string label = "main";
  std::string title = "Vestrano";
  std::string url = "index.html";
  int width = 800;
  int height = 600;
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
  // The loopback port; web storage belongs to the origin, so it stays fixed.
  std::uint16_t port = 0;
};

// The default loopback port of the program.
inline constexpr std::uint16_t default_port = 47321;

// Builds the configuration. Settings of the build can be overridden by the
// environment: VESTRANO_UPDATE_ENDPOINT, VESTRANO_UPDATER_PUBKEY and
// VESTRANO_PORT (0 picks a free port, for tests). Fails for a version that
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
