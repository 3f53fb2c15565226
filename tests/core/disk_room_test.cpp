// The disk's reserve and the claims of the writers of big files.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/disk_room.hpp"

namespace vestrano::disk {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// A disk with `free` bytes free, whatever is written.
class FixedFree : public ::testing::Test {
 protected:
  void SetUp() override {
    set_free_bytes_for_testing([this](const fs::path&) { return free_; });
  }
  void TearDown() override { set_free_bytes_for_testing({}); }
  std::uint64_t free_ = kDiskReserve + 10 * kMiB;
  fs::path folder_ = fs::temp_directory_path();
};

TEST_F(FixedFree, AClaimTakesTheRoomAboveTheReserveAndNoByteMore) {
  struct Case {
    const char* what;
    std::uint64_t free, length;
    bool keep_reserve, granted;
  } cases[] = {
      {"the whole room", kDiskReserve + 10 * kMiB, 10 * kMiB, true, true},
      {"a byte past it", kDiskReserve + 10 * kMiB, 10 * kMiB + 1, true, false},
      {"nothing on a disk at its reserve", kDiskReserve, 0, true, true},
      {"nothing on a disk below it", kDiskReserve - 1, 0, true, false},
      {"another disk keeps no reserve", 10 * kMiB, 10 * kMiB, false, true},
      {"nor takes more than it has", 10 * kMiB, 10 * kMiB + 1, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    free_ = c.free;
    EXPECT_EQ(claim(folder_, c.length, c.keep_reserve).has_value(), c.granted);
  }
}

// Two writers at once never count the same free bytes: the second sees the
// first's claim, which shrinks as the first writes and goes when it ends.
TEST_F(FixedFree, ASecondClaimSeesWhatTheFirstStillHolds) {
  auto first = claim(folder_, 6 * kMiB);
  ASSERT_TRUE(first.has_value());
  EXPECT_FALSE(claim(folder_, 4 * kMiB + 1).has_value());
  auto second = claim(folder_, 4 * kMiB);
  ASSERT_TRUE(second.has_value());
  // Each may write what it claimed and not more.
  EXPECT_TRUE(first->room_for(6 * kMiB));
  EXPECT_FALSE(first->room_for(6 * kMiB + 1));
  EXPECT_TRUE(second->room_for(4 * kMiB));
  EXPECT_FALSE(second->room_for(4 * kMiB + 1));

  // The first wrote 2 MiB: they left its claim and the disk's free room alike.
  first->wrote(2 * kMiB);
  free_ -= 2 * kMiB;
  EXPECT_EQ(first->left(), 4 * kMiB);
  EXPECT_TRUE(first->room_for(4 * kMiB));
  EXPECT_FALSE(second->room_for(4 * kMiB + 1));

  // Gone, its claim frees the room it had not written.
  first.reset();
  EXPECT_TRUE(second->room_for(8 * kMiB));
  EXPECT_FALSE(second->room_for(8 * kMiB + 1));
  // Moved, a claim is still one.
  Claim moved = std::move(*second);
  EXPECT_FALSE(second->room_for(1));
  EXPECT_EQ(moved.left(), 4 * kMiB);
  EXPECT_FALSE(claim(folder_, 4 * kMiB + 1).has_value());
}

TEST(DiskRoom, AFolderThatIsNotThereGivesNoClaim) {
  EXPECT_FALSE(claim(fs::temp_directory_path() / "vestrano-no-such-folder" / "x", 0).has_value());
  EXPECT_TRUE(same_disk(fs::temp_directory_path(), fs::temp_directory_path()));
  EXPECT_FALSE(same_disk(fs::temp_directory_path(), fs::temp_directory_path() / "vestrano-no-such-folder"));
}

}  // namespace
}  // namespace vestrano::disk
