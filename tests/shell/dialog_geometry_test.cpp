// Where the file window goes on screens of every size.
#include <optional>

#include <gtest/gtest.h>

#include "shell/dialog_geometry.hpp"

namespace vestrano::shell {
namespace {

TEST(DialogGeometry, TheFrameLiesWithinTheWorkAreaWithItsHeaderOnIt) {
  struct Case {
    const char* name;
    ScreenRect work;
    std::optional<ScreenRect> parent;
    int wanted_width;
    int wanted_height;
    FrameExtra extra;
    DialogPlace expected;
  };
  const Case cases[] = {
      // The fault once seen: 1024x768 asked for on a 1024x768 screen, a shadow around it.
      {"a small screen, the dialog as large as the screen, a shadow of 72x54",
       {0, 0, 1024, 768}, ScreenRect{0, 0, 1024, 768}, 1024, 768, {72, 54}, {{0, 0, 1024, 768}, 952, 714}},
      {"a small screen with a panel at the bottom, a title bar of 30",
       {0, 0, 1024, 728}, ScreenRect{0, 0, 1024, 728}, 1024, 768, {2, 30}, {{0, 0, 1024, 728}, 1008, 680}},
      {"a panel at the top", {0, 32, 1366, 736}, ScreenRect{0, 32, 1366, 736}, 900, 600, {0, 0},
       {{225, 76, 916, 648}, 900, 600}},
      {"a large screen, centred on the program's window", {0, 0, 1920, 1080}, ScreenRect{320, 140, 1280, 800}, 800, 600,
       {20, 50}, {{550, 215, 820, 650}, 800, 600}},
      {"a parent partly off the screen: moved back in", {0, 0, 1280, 800}, ScreenRect{-600, -300, 1280, 800}, 800, 600,
       {16, 48}, {{0, 0, 816, 648}, 800, 600}},
      {"a parent at the far corner of the second monitor", {1920, 0, 1280, 1024}, ScreenRect{2800, 700, 600, 400}, 800,
       600, {16, 48}, {{2384, 376, 816, 648}, 800, 600}},
      {"no parent: the work area's centre", {0, 0, 1024, 768}, std::nullopt, 600, 400, {16, 48},
       {{204, 160, 616, 448}, 600, 400}},
      {"a frame not yet measured has the allowance", {0, 0, 1024, 768}, std::nullopt, 1024, 768, {0, 0},
       {{0, 0, 1024, 768}, 1008, 720}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto place = place_dialog(c.work, c.parent, c.wanted_width, c.wanted_height, c.extra);
    EXPECT_EQ(place, c.expected);
    // Whatever the case: the whole frame on the work area.
    EXPECT_GE(place.frame.x, c.work.x);
    EXPECT_GE(place.frame.y, c.work.y);
    EXPECT_LE(place.frame.x + place.frame.width, c.work.x + c.work.width);
    EXPECT_LE(place.frame.y + place.frame.height, c.work.y + c.work.height);
  }
}

// A work area too small for any dialog still shows the header at its top left.
TEST(DialogGeometry, AWorkAreaSmallerThanTheFrameKeepsTheHeaderOnIt) {
  const auto place = place_dialog({100, 50, 10, 10}, ScreenRect{0, 0, 800, 600}, 800, 600, {72, 54});
  EXPECT_EQ(place.frame.x, 100);
  EXPECT_EQ(place.frame.y, 50);
  EXPECT_EQ(place.width, 1);
  EXPECT_EQ(place.height, 1);
}

}  // namespace
}  // namespace vestrano::shell
