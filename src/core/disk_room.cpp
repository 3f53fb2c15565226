#include "core/disk_room.hpp"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <map>
#include <mutex>
#include <utility>

namespace vestrano::disk {

namespace fs = std::filesystem;

namespace {

struct Held {
  fs::path folder;
  dev_t device = 0;
  std::uint64_t left = 0;
  bool keep_reserve = true;
};

// One table for the whole program: the claims of every writer, by id.
struct Ledger {
  std::mutex mutex;
  std::uint64_t last_id = 0;
  std::map<std::uint64_t, Held> claims;
  std::function<std::uint64_t(const fs::path&)> probe;  // tests only
};

Ledger& ledger() {
  static Ledger instance;
  return instance;
}

std::optional<dev_t> device_of(const fs::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return std::nullopt;
  return info.st_dev;
}

// With the ledger's mutex held.
std::uint64_t free_now(Ledger& l, const fs::path& folder) {
  if (l.probe) return l.probe(folder);
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return 0;
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

// What the claims on `device` other than `except` still hold; with the mutex held.
std::uint64_t claimed_by_others(const Ledger& l, dev_t device, std::uint64_t except) {
  std::uint64_t sum = 0;
  for (const auto& [id, held] : l.claims)
    if (id != except && held.device == device) sum += held.left;
  return sum;
}

// Whether `bytes` fit above the reserve and the others' claims.
bool fits(std::uint64_t free, std::uint64_t reserve, std::uint64_t others, std::uint64_t bytes) {
  if (free < reserve) return false;
  free -= reserve;
  if (free < others) return false;
  return bytes <= free - others;
}

}  // namespace

std::uint64_t free_bytes(const fs::path& folder) {
  auto& l = ledger();
  std::lock_guard lock(l.mutex);
  return free_now(l, folder);
}

bool same_disk(const fs::path& a, const fs::path& b) {
  const auto da = device_of(a);
  const auto db = device_of(b);
  return da && db && *da == *db;
}

std::optional<Claim> claim(const fs::path& folder, std::uint64_t length, bool keep_reserve) {
  const auto device = device_of(folder);
  if (!device) return std::nullopt;
  auto& l = ledger();
  std::lock_guard lock(l.mutex);
  const std::uint64_t reserve = keep_reserve ? kDiskReserve : 0;
  if (!fits(free_now(l, folder), reserve, claimed_by_others(l, *device, 0), length)) return std::nullopt;
  Claim made;
  made.id_ = ++l.last_id;
  l.claims.emplace(made.id_, Held{folder, *device, length, keep_reserve});
  return made;
}

Claim::Claim(Claim&& other) noexcept : id_(std::exchange(other.id_, 0)) {}

Claim& Claim::operator=(Claim&& other) noexcept {
  if (this != &other) {
    release();
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

Claim::~Claim() { release(); }

void Claim::release() {
  if (id_ == 0) return;
  auto& l = ledger();
  std::lock_guard lock(l.mutex);
  l.claims.erase(id_);
  id_ = 0;
}

bool Claim::room_for(std::uint64_t bytes) const {
  if (id_ == 0) return false;
  auto& l = ledger();
  std::lock_guard lock(l.mutex);
  const auto it = l.claims.find(id_);
  if (it == l.claims.end()) return false;
  const Held& held = it->second;
  const std::uint64_t reserve = held.keep_reserve ? kDiskReserve : 0;
  return fits(free_now(l, held.folder), reserve, claimed_by_others(l, held.device, id_), bytes);
}

void Claim::wrote(std::uint64_t bytes) {
  if (id_ == 0) return;
  auto& l = ledger();
  std::lock_guard lock(l.mutex);
  if (auto it = l.claims.find(id_); it != l.claims.end()) it->second.left -= std::min(it->second.left, bytes);
}

std::uint64_t Claim::left() const {
  if (id_ == 0) return 0;
  auto& l = ledger();
  std::lock_guard lock(l.mutex);
  const auto it = l.claims.find(id_);
  return it == l.claims.end() ? 0 : it->second.left;
}

void set_free_bytes_for_testing(std::function<std::uint64_t(const fs::path&)> probe) {
  auto& l = ledger();
  std::lock_guard lock(l.mutex);
  l.probe = std::move(probe);
}

}  // namespace vestrano::disk
