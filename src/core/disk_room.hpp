#pragma once
// The disk's reserve and the room of the big writers.
//
// The last kDiskReserve bytes of the disk of the local data belong to the
// database and its log: a product save or an order's status must never meet
// a disk that a backup or an upload filled. Every writer of a big file (an
// upload from the page, a warehouse backup's export) writes only above the
// reserve, and writers at once never count the same free bytes twice: each
// holds a claim on the room it still means to write, which the others'
// checks leave to it. A claim shrinks by what its writer wrote (those bytes
// are off the free room now) and goes when the writer ends.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace vestrano::disk {

// Room for the database's own writes (a checkpoint of its log, a busy day of
// orders) that no big writer takes.
inline constexpr std::uint64_t kDiskReserve = std::uint64_t{256} << 20;

// The bytes free for an unprivileged writer on the disk of `folder`; none
// known is taken as none free.
std::uint64_t free_bytes(const std::filesystem::path& folder);

// A writer's claim on the room of one disk; an empty claim holds nothing and
// refuses every write.
class Claim {
 public:
  Claim() = default;
  Claim(Claim&& other) noexcept;
  Claim& operator=(Claim&& other) noexcept;
  ~Claim();
  Claim(const Claim&) = delete;
  Claim& operator=(const Claim&) = delete;

  // Whether `bytes` more may be written now: the disk's free room, less the
  // reserve and what the other writers still claim, holds them (also past
  // what this claim declared: a writer that learns its size as it goes).
  bool room_for(std::uint64_t bytes) const;
  // `bytes` reached the disk: they leave the claim.
  void wrote(std::uint64_t bytes);
  // What the claim still holds.
  std::uint64_t left() const;

 private:
  friend std::optional<Claim> claim(const std::filesystem::path&, std::uint64_t, bool);
  void release();
  std::uint64_t id_ = 0;  // 0: empty
};

// A claim on `length` bytes on the disk of `folder` (which must exist): none
// when the free room, less the reserve and the other claims on that disk,
// is smaller. `keep_reserve` false: a disk other than the local data's,
// where only the claims count.
std::optional<Claim> claim(const std::filesystem::path& folder, std::uint64_t length, bool keep_reserve = true);

// Whether `a` and `b` lie on the same disk (both must exist); unknown is no.
bool same_disk(const std::filesystem::path& a, const std::filesystem::path& b);

// Tests only: the free bytes every check sees for a folder, in place of the
// disk's own (a small disk whose room the test sets); none restores.
void set_free_bytes_for_testing(std::function<std::uint64_t(const std::filesystem::path&)> probe);

}  // namespace vestrano::disk
