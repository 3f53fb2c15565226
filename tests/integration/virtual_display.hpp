#pragma once
// A private X server for tests of the program's window: Xvfb, which picks a
// free display number itself and reports it through a pipe. The project's
// setup installs Xvfb; where it is missing, the constructor throws (and the
// test fails).
#include <sys/types.h>

#include <optional>
#include <string>

#include "shell/dialog_geometry.hpp"

struct _XDisplay;

namespace vestrano::testing {

struct ScreenSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const ScreenSize&, const ScreenSize&) = default;
};

class VirtualDisplay {
 public:
  explicit VirtualDisplay(ScreenSize screen = {1280, 800});
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // ":<number>", for DISPLAY.
  const std::string& name() const { return name_; }
  // Whether a top-level window titled `title` is shown.
  bool shows(const std::string& title) const;
  // Asks the shown window titled `title` to close, as a window manager does
  // for a click on its close button; false when there is none.
  bool ask_to_close(const std::string& title) const;
  // The size of the shown window titled `title`; none when there is none.
  std::optional<ScreenSize> window_size(const std::string& title) const;
  // Where the shown window titled `title` is (its top left from the
  // screen's, and its size); none when there is none.
  std::optional<shell::ScreenRect> window_place(const std::string& title) const;
  // Makes the screen report a work area smaller than itself, as a desktop
  // with a panel does: a stand-in window manager announces the work area
  // through the desktop's window-manager hints, for as long as this display
  // lives.
  void set_work_area(int x, int y, int width, int height);

 private:
  pid_t pid_ = -1;
  std::string name_;
  _XDisplay* hints_ = nullptr;  // the stand-in window manager's connection
};

}  // namespace vestrano::testing
