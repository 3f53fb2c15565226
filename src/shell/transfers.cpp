/*
 * Keeps the files that pass between the page and the program in one map from a random token to an
 * entry, and removes those it owns when their time runs out. A download enters through offer and
 * is read back with offered; an upload goes through begin_upload and finish_upload, then uploaded
 * or named_file, until release. mutex_ guards the map, the dialogs' paths and the change counter,
 * and files are deleted only after it is let go. A sweeper thread sleeps until the earliest expiry
 * and is woken when a new one is set.
 */
#include "shell/transfers.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <system_error>

#include <fmt/format.h>

#include "core/ids.hpp"

namespace vestrano::shell {

namespace fs = std::filesystem;

namespace {

// Tests only: a step run before each file the table removes (a slow disk).
std::mutex removal_pause_mutex;
std::function<void()> removal_pause_step;

std::string new_token() {
  const std::string bytes = random_bytes(32);
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) hex += fmt::format("{:02x}", c);
  return hex;
}

// The names the table gives uploads, the only ones the upload folder's
// sweep removes.
constexpr std::string_view kUploadNamePrefix = "upload-";
constexpr std::string_view kUploadNameSuffix = ".part";
// left_at_end and list_upload_folder share this test: a large upload that the table's end leaves
// behind must be one that the next start's listing picks up.
bool is_upload_file_name(std::string_view name) {
  return name.starts_with(kUploadNamePrefix) && name.ends_with(kUploadNameSuffix);
}

}  // namespace

bool is_transfer_token(std::string_view token) {
  if (token.size() != 64) return false;
  for (char c : token)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// The thread starts inside the initialiser list and may lock mutex_ and read entries_ at once, so
// sweeper_ must stay declared after everything sweep uses.
Transfers::Transfers(fs::path upload_folder, std::chrono::steady_clock::duration lifetime, TransfersLeftAtEnd left_at_end)
    : upload_folder_(std::move(upload_folder)),
      lifetime_(lifetime),
      left_at_end_(std::move(left_at_end)),
      sweeper_([this](std::stop_token stop) { sweep(std::move(stop)); }) {}

// The sweeper is joined first, so it deletes nothing while the rest is collected. Unfinished
// uploads are in the map too and go the same way; files the table does not own stay.
Transfers::~Transfers() {
  sweeper_.request_stop();
  if (sweeper_.joinable()) sweeper_.join();
  std::vector<fs::path> files;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [token, entry] : entries_)
      if (entry.file.owned && !left_at_end(entry.file.path)) files.push_back(entry.file.path);
    entries_.clear();
  }
  remove_files(files);
}

// Compares paths as text, without following links, and matches only files directly in a folder.
// With the default limit a file of 67108864 bytes stays and one of 67108863 goes. An unreadable
// size gives false, so the file is removed at once.
bool Transfers::left_at_end(const fs::path& file) const {
  // The upload folder's sweep takes only the names the table gives uploads.
  const auto folder = file.parent_path().lexically_normal();
  bool swept = folder == upload_folder_.lexically_normal() && is_upload_file_name(file.filename().string());
  for (const auto& other : left_at_end_.folders) swept = swept || folder == other.lexically_normal();
  if (!swept) return false;
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  return !ec && size >= left_at_end_.from_bytes;
}

void Transfers::sweep(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    if (auto gone = purge_expired(); !gone.empty()) {
      lock.unlock();
      remove_files(gone);
      lock.lock();
      continue;
    }
    // Read under the lock that guards the map, so an expiry set after this point makes the wait's
    // condition true and is not missed. A wake with nothing expired only works out the next time
    // again.
    const auto seen = changes_;
    auto next = std::chrono::steady_clock::time_point::max();
    for (const auto& [token, entry] : entries_) next = std::min(next, entry.expires);
    // An upload still arriving has no expiry: its finish wakes this.
    if (next == std::chrono::steady_clock::time_point::max())
      changed_.wait(lock, stop, [&] { return changes_ != seen; });
    else
      changed_.wait_until(lock, stop, next, [&] { return changes_ != seen; });
  }
}

// Callers must not hold mutex_, since a deletion can be slow. Errors are dropped: the entry is
// already gone, so a file that resists stays on disk without a token.
void Transfers::remove_files(const std::vector<fs::path>& files) {
  std::function<void()> pause;
  {
    std::lock_guard lock(removal_pause_mutex);
    pause = removal_pause_step;
  }
  for (const auto& path : files) {
    if (pause) pause();
    std::error_code ignored;
    fs::remove(path, ignored);
  }
}

// An entry expiring exactly now is taken out, matching offered and uploaded, which refuse it at
// that same moment.
std::vector<fs::path> Transfers::purge_expired() {
  std::vector<fs::path> files;
  const auto now = std::chrono::steady_clock::now();
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.expires > now) {
      ++it;
      continue;
    }
    if (it->second.file.owned) files.push_back(it->second.file.path);
    it = entries_.erase(it);
  }
  return files;
}

// None means nothing to delete: an unknown token, a download when only uploads were asked for, or
// a file the table does not own, whose entry is erased all the same. Finding and erasing under one
// lock keeps two callers from both getting the file.
std::optional<fs::path> Transfers::take_out(std::string_view token, bool uploads_only) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(token);
  if (it == entries_.end() || (uploads_only && !it->second.upload)) return std::nullopt;
  std::optional<fs::path> file;
  if (it->second.file.owned) file = it->second.file.path;
  entries_.erase(it);
  return file;
}

Result<std::string> Transfers::offer(OfferedFile file) {
  std::string token = new_token();
  std::vector<fs::path> gone;
  {
    std::lock_guard lock(mutex_);
    gone = purge_expired();
    entries_.emplace(token, Entry{std::move(file), std::chrono::steady_clock::now() + lifetime_});
    ++changes_;
    changed_.notify_all();
  }
  remove_files(gone);
  return std::string(transfer_route_prefix) + token;
}

// An upload's token is refused, so it cannot serve to download the file again. The expiry is
// tested here too because the sweeper may not have come round yet.
std::optional<OfferedFile> Transfers::offered(std::string_view token) {
  std::lock_guard lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  auto it = entries_.find(token);
  if (it == entries_.end() || it->second.upload || it->second.expires <= now) return std::nullopt;
  return it->second.file;
}

Result<std::pair<std::string, fs::path>> Transfers::begin_upload(std::string original_name) {
  std::error_code ec;
  fs::create_directories(upload_folder_, ec);
  if (ec) return fail(AppError::io_failure(upload_folder_.string(), ec));
  std::string token = new_token();
  // The name is the program's own: nothing of the page's file name reaches the path.
  fs::path path = upload_folder_ / fmt::format("{}{}{}", kUploadNamePrefix, new_uuid_v4(), kUploadNameSuffix);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int code = errno;
    return fail(AppError::io_failure(path.string(), code));
  }
  ::close(fd);
  // No expiry while the body arrives: its lifetime starts at its last byte.
  Entry entry{OfferedFile{path, std::move(original_name), "application/octet-stream", true, true},
              std::chrono::steady_clock::time_point::max(), true, false};
  std::lock_guard lock(mutex_);
  // changes_ is left alone: an expiry of max cannot bring the sweeper's next wake forward.
  entries_.emplace(token, std::move(entry));
  return std::pair{std::move(token), std::move(path)};
}

// Sets the expiry the upload has lacked so far: with 30 minutes, one finished at 12:00 is refused
// from 12:30. The sweeper must be woken, or it could sleep past that time.
bool Transfers::finish_upload(const std::string& token) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(token);
  if (it == entries_.end() || !it->second.upload) return false;
  it->second.finished = true;
  it->second.expires = std::chrono::steady_clock::now() + lifetime_;
  ++changes_;
  changed_.notify_all();
  return true;
}

void Transfers::drop_upload(const std::string& token) {
  if (ending_.load()) return;  // the table's end decides
  if (auto file = take_out(token, true)) remove_files({*file});
}

std::optional<fs::path> Transfers::uploaded(std::string_view token) {
  std::lock_guard lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  auto it = entries_.find(token);
  if (it == entries_.end() || !it->second.upload || !it->second.finished || it->second.expires <= now)
    return std::nullopt;
  return it->second.file.path;
}

// Neither finished nor expires is asked. An upload sent as "backups/a.zip" gives a.zip; one whose
// entry is gone falls through and gives back "upload:" and its token.
std::string Transfers::seller_file_name(std::string_view name) {
  if (name.starts_with(kUploadedFilePrefix)) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(name.substr(kUploadedFilePrefix.size()));
    if (it != entries_.end() && it->second.upload && !it->second.file.file_name.empty())
      return fs::path(it->second.file.file_name).filename().string();
  }
  return fs::path(name).filename().string();
}

// The set answers lookups and the deque keeps the age, so both must hold the same paths. A path
// given again keeps its old place, and the 4097th distinct path pushes out the first.
void Transfers::GivenPaths::add(const std::string& path) {
  if (path.empty() || path.starts_with(kUploadedFilePrefix) || !paths.insert(path).second) return;
  order.push_back(path);
  if (order.size() > kChosenPathLimit) {
    paths.erase(order.front());
    order.pop_front();
  }
}

void Transfers::remember_chosen(const std::vector<std::string>& paths) {
  std::lock_guard lock(mutex_);
  for (const auto& path : paths) chosen_.add(path);
}

void Transfers::remember_saved(const std::string& path) {
  std::lock_guard lock(mutex_);
  saved_.add(path);
}

// uploaded locks mutex_ itself, so the lock here is taken only after the upload branch. A chosen
// path must come back letter for letter: after "/a/b", "/a/./b" is refused.
Expected<fs::path, Transfers::NamedFileRefusal> Transfers::named_file(std::string_view name) {
  if (name.starts_with(kUploadedFilePrefix)) {
    auto file = uploaded(name.substr(kUploadedFilePrefix.size()));
    if (!file) return std::unexpected(NamedFileRefusal::UploadGone);
    return std::move(*file);
  }
  std::lock_guard lock(mutex_);
  if (!chosen_.paths.contains(name)) return std::unexpected(NamedFileRefusal::NotChosen);
  return fs::path(name);
}

void Transfers::release(std::string_view name) {
  if (!name.starts_with(kUploadedFilePrefix) || ending_.load()) return;  // the table's end decides
  // Off the table's lock: the file of gigabytes goes while other transfers go on.
  if (auto file = take_out(name.substr(kUploadedFilePrefix.size()), true)) remove_files({*file});
}

Result<std::vector<fs::path>> list_upload_folder(const fs::path& upload_folder) {
  std::vector<fs::path> left;
  std::error_code ec;
  fs::directory_iterator it(upload_folder, ec);
  if (ec == std::errc::no_such_file_or_directory) return left;
  if (ec) return fail(AppError::io_failure(upload_folder.string(), ec));
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return fail(AppError::io_failure(upload_folder.string(), ec));
    if (is_upload_file_name(it->path().filename().string())) left.push_back(it->path());
  }
  return left;
}

// An early stop answers the count so far as a success. A file already gone is neither counted nor
// a failure. With two files removed and one refused, the answer is that error, not 2.
Result<std::size_t> remove_upload_files(const std::vector<fs::path>& files, const std::function<bool()>& stop) {
  std::size_t removed = 0;
  std::optional<AppError> first_failure;
  for (const auto& path : files) {
    if (stop && stop()) break;
    std::error_code removal;
    if (fs::remove(path, removal)) ++removed;
    if (removal && !first_failure) first_failure = AppError::io_failure(path.string(), removal);
  }
  if (first_failure) return fail(std::move(*first_failure));
  return removed;
}

Result<std::size_t> sweep_upload_folder(const fs::path& upload_folder) {
  auto left = list_upload_folder(upload_folder);
  if (!left) return fail(left.error());
  return remove_upload_files(*left);
}

std::optional<fs::path> Transfers::save_target(std::string_view name) {
  std::lock_guard lock(mutex_);
  if (!saved_.paths.contains(name)) return std::nullopt;
  return fs::path(name);
}

void set_transfer_removal_pause_for_testing(std::function<void()> pause) {
  std::lock_guard lock(removal_pause_mutex);
  removal_pause_step = std::move(pause);
}

}  // namespace vestrano::shell
