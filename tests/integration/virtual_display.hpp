#pragma once
// A private X server for tests of the program's window: Xvfb, which picks a
// free display number itself and reports it through a pipe. The project's
// setup installs Xvfb; where it is missing, the constructor throws (and the
// test fails).
#include <sys/types.h>

#include <string>

namespace vestrano::testing {

class VirtualDisplay {
 public:
  VirtualDisplay();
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

 private:
  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace vestrano::testing
