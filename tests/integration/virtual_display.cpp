/*
 * Starts Xvfb as a child process, learns its display number through a pipe, and then inspects and
 * drives its windows as an ordinary X client. Each question about a window goes through
 * with_window, which opens a connection, finds the window by title, runs a callback and closes the
 * connection again. Only set_work_area keeps its connection, because the check window it creates
 * lives no longer than that. The destructor closes it and ends the child.
 */
#include "integration/virtual_display.hpp"

#include <X11/Xatom.h>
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

// A window that XQueryTree lists may be gone by the time it is asked about
// (a toolkit's short-lived windows). Xlib's default handler would end the test
// on that BadWindow; ignored, the query's own status says the window is gone.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// Calls `fn` with the shown top-level window titled `title`; false when none is.
template <class Fn>
bool with_window(const std::string& display, const std::string& title, Fn fn) {
  XSetErrorHandler(ignore_x_error);
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
  unsigned count = 0;
  bool found = false;
  // Lists only the root's direct children. That is enough here: no window manager runs that would
  // put top-level windows inside frames of its own.
  if (XQueryTree(d, root, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes attributes{};
      char* name = nullptr;
      // A window that exists but is not mapped does not count as shown. The title must match
      // exactly, and the first match ends the search.
      if (XGetWindowAttributes(d, children[i], &attributes) && attributes.map_state == IsViewable &&
          XFetchName(d, children[i], &name) && name && title == name) {
        fn(d, children[i]);
        found = true;
      }
      if (name) XFree(name);
    }
    if (children) XFree(children);
  }
  // Sends what `fn` left in Xlib's buffer, such as the event of ask_to_close.
  XFlush(d);
  XCloseDisplay(d);
  return found;
}

}  // namespace

VirtualDisplay::VirtualDisplay(ScreenSize screen) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both pipe ends close on exec; the copy made as descriptor 3 does not, so it is the one Xvfb
  // inherits and -displayfd names.
  posix_spawn_file_actions_adddup2(&actions, report[1], 3);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args{"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0",
                                std::to_string(screen.width) + "x" + std::to_string(screen.height) + "x24"};
  // The pointers lead into the strings of `args`, which must stay unchanged until the spawn.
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
  // The number may come in pieces, so only the newline shows it is whole: "1" could be the start
  // of "12".
  std::string number;
  const auto until = std::chrono::steady_clock::now() + kEventWait;
  while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
    pollfd p{report[0], POLLIN, 0};
    // Waits 100 ms at most, so that the time limit is looked at again.
    if (::poll(&p, 1, 100) <= 0) continue;
    char buffer[32];
    const ssize_t n = ::read(report[0], buffer, sizeof buffer);
    // 0 means that Xvfb ended without reporting: the parent has closed its own write end, so the
    // pipe is then at its end.
    if (n <= 0) break;
    number.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(report[0]);
  // A constructor that throws gets no destructor call, so the child is ended and reaped here.
  if (number.find('\n') == std::string::npos) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    throw std::runtime_error("Xvfb did not report its display within " + std::to_string(kEventWait.count()) + " s");
  }
  name_ = ":" + number.substr(0, number.find('\n'));
}

VirtualDisplay::~VirtualDisplay() {
  if (hints_) XCloseDisplay(hints_);
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

bool VirtualDisplay::shows(const std::string& title) const {
  return with_window(name_, title, [](Display*, Window) {});
}

bool VirtualDisplay::ask_to_close(const std::string& title) const {
  // True means that the request was sent, not that the window closed; the program decides that
  // itself.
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

std::optional<ScreenSize> VirtualDisplay::window_size(const std::string& title) const {
  std::optional<ScreenSize> size;
  with_window(name_, title, [&](Display* d, Window w) {
    XWindowAttributes attributes{};
    // The window may vanish after it was found; the size then stays empty.
    if (XGetWindowAttributes(d, w, &attributes)) size = ScreenSize{attributes.width, attributes.height};
  });
  return size;
}

std::optional<shell::ScreenRect> VirtualDisplay::window_place(const std::string& title) const {
  std::optional<shell::ScreenRect> place;
  with_window(name_, title, [&](Display* d, Window w) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(d, w, &attributes)) return;
    int x = 0, y = 0;
    Window child = 0;
    // The attributes give a position relative to the parent, so the window's own corner (0, 0) is
    // translated to the root's coordinates.
    if (!XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child)) return;
    place = shell::ScreenRect{x, y, attributes.width, attributes.height};
  });
  return place;
}

void VirtualDisplay::set_work_area(int x, int y, int width, int height) {
  if (!hints_) hints_ = XOpenDisplay(name_.c_str());
  if (!hints_) throw std::runtime_error("cannot open " + name_);
  Display* d = hints_;
  const Window root = DefaultRootWindow(d);
  // A toolkit reads the work area only from a window manager that says it
  // supports it: a check window naming itself, named by the root window too.
  Window check = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
  const Atom check_atom = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  const Atom work_area = XInternAtom(d, "_NET_WORKAREA", False);
  XChangeProperty(d, check, check_atom, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&check), 1);
  XChangeProperty(d, root, check_atom, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&check), 1);
  Atom supported[] = {work_area};
  XChangeProperty(d, root, XInternAtom(d, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(supported), 1);
  // Xlib reads format 32 data as an array of long, even where long has 64 bits, so int would not
  // do.
  long area[] = {x, y, width, height};
  XChangeProperty(d, root, work_area, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(area), 4);
  // Waits until the server has handled the requests, so a program started next sees the work area.
  XSync(d, False);
}

}  // namespace vestrano::testing
