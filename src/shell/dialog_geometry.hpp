#pragma once
// Where a dialog window goes on the screen: within the work area of its
// monitor (the monitor less its panels and docks) with its frame, so that
// its header and buttons are on the screen, and centred on the window it
// belongs to where that leaves it whole. Plain geometry, without GTK, so that
// a table of screens can test it.
#include <algorithm>
#include <optional>

namespace vestrano::shell {

struct ScreenRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// What a window's frame adds around what the program draws: the window
// manager's title bar and borders, or the shadow a window drawing its own
// header casts. Not known before the window is shown, and then at least the
// allowance below.
struct FrameExtra {
  int width = 0;
  int height = 0;
};
// A title bar and its borders as desktops draw them: room kept for them
// until the frame can be measured.
inline constexpr FrameExtra kFrameAllowance{16, 48};

// The rectangle of the window's frame and the size inside it: `wanted` (the
// size the dialog asks for) cut down to fit `work` with `extra` around it,
// centred on `parent` when there is one, else on the work area, and moved
// into the work area where the centre would leave a part of it outside.
struct DialogPlace {
  ScreenRect frame;
  int width = 0;   // inside the frame
  int height = 0;
  friend bool operator==(const DialogPlace&, const DialogPlace&) = default;
};

inline DialogPlace place_dialog(ScreenRect work, std::optional<ScreenRect> parent, int wanted_width,
                                int wanted_height, FrameExtra extra) {
  extra.width = std::max(extra.width, kFrameAllowance.width);
  extra.height = std::max(extra.height, kFrameAllowance.height);
  DialogPlace place;
  place.width = std::max(1, std::min(wanted_width, work.width - extra.width));
  place.height = std::max(1, std::min(wanted_height, work.height - extra.height));
  place.frame.width = place.width + extra.width;
  place.frame.height = place.height + extra.height;
  const ScreenRect around = parent && parent->width > 0 && parent->height > 0 ? *parent : work;
  const int x = around.x + (around.width - place.frame.width) / 2;
  const int y = around.y + (around.height - place.frame.height) / 2;
  // The top left last: on a work area smaller than the frame the header stays on it.
  place.frame.x = std::max(work.x, std::min(x, work.x + work.width - place.frame.width));
  place.frame.y = std::max(work.y, std::min(y, work.y + work.height - place.frame.height));
  return place;
}

}  // namespace vestrano::shell
