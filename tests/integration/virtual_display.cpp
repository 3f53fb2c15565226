#include "integration/virtual_display.hpp"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "event_wait.hpp"

namespace vestrano::testing {
namespace {

// Calls `fn` with the shown top-level window titled `title`; false when none is.
template <class Fn>
bool with_window(const std::string& display, const std::string& title, Fn fn) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
  unsigned count = 0;
  bool found = false;
  if (XQueryTree(d, root, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes attributes{};
      char* name = nullptr;
      if (XGetWindowAttributes(d, children[i], &attributes) && attributes.map_state == IsViewable &&
          XFetchName(d, children[i], &name) && name && title == name) {
        fn(d, children[i]);
        found = true;
      }
      if (name) XFree(name);
    }
    if (children) XFree(children);
  }
  XFlush(d);
  XCloseDisplay(d);
  return found;
}

}  // namespace

VirtualDisplay::VirtualDisplay() {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, report[1], 3);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args{"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1280x800x24"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(report[1]);
  if (rc != 0) {
    ::close(report[0]);
    throw std::runtime_error("Xvfb: " + std::string(std::strerror(rc)) + " (scripts/setup installs it)");
  }
  std::string number;
  const auto until = std::chrono::steady_clock::now() + kEventWait;
  while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
    pollfd p{report[0], POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buffer[32];
    const ssize_t n = ::read(report[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(report[0]);
  if (number.find('\n') == std::string::npos) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    throw std::runtime_error("Xvfb did not report its display within " + std::to_string(kEventWait.count()) + " s");
  }
  name_ = ":" + number.substr(0, number.find('\n'));
}

VirtualDisplay::~VirtualDisplay() {
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

bool VirtualDisplay::shows(const std::string& title) const {
  return with_window(name_, title, [](Display*, Window) {});
}

bool VirtualDisplay::ask_to_close(const std::string& title) const {
  return with_window(name_, title, [](Display* d, Window w) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &event);
  });
}

}  // namespace vestrano::testing
