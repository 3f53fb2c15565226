/*
 * Opens a file, checks its type on the open descriptor and reads it in bounded steps. RegularFile
 * owns the descriptor and closes it when destroyed. Reads use pread with explicit offsets, so head
 * and read_all start at byte 0 in whatever order they are called and leave the descriptor's own
 * position alone.
 */
#include "core/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace vestrano {

namespace {

// Reads from `offset` into `out` until `want` bytes are there or the file ends.
Expected<void, FileRefusal> pread_into(int fd, std::string& out, std::uint64_t want) {
  // The string's size is also the next file offset. A `want` of 2,500,000 takes steps of
  // 1,048,576, 1,048,576 and 402,848 bytes when no read falls short.
  constexpr std::size_t kChunk = 1 << 20;
  while (out.size() < want) {
    const std::size_t start = out.size();
    const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, want - start));
    out.resize(start + step);
    const auto n = ::pread(fd, out.data() + start, step, static_cast<off_t>(start));
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      // Drops the unfilled tail; otherwise the retry would start past bytes never read.
      out.resize(start);
      continue;
    }
    if (n < 0) {
      const int error = errno;
      return std::unexpected(FileRefusal{FileRefusal::Kind::Read, error});
    }
    out.resize(start + static_cast<std::size_t>(n));
    if (n == 0) break;
  }
  return {};
}

}  // namespace

Expected<RegularFile, FileRefusal> RegularFile::open(const std::filesystem::path& path, FileLinks links) {
  const int no_follow = links == FileLinks::Refuse ? O_NOFOLLOW : 0;
  // Without O_NONBLOCK, opening a FIFO would wait for a writer before the type check below could
  // refuse it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | no_follow);
  if (fd < 0) {
    const int error = errno;
    return std::unexpected(FileRefusal{FileRefusal::Kind::Open, error});
  }
  // Takes ownership before the checks, so each early return below closes the descriptor.
  RegularFile file(fd, 0);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    return std::unexpected(FileRefusal{FileRefusal::Kind::Read, error});
  }
  if (!S_ISREG(info.st_mode)) return std::unexpected(FileRefusal{FileRefusal::Kind::NotRegular, 0});
  file.size_ = static_cast<std::uint64_t>(info.st_size);
  return file;
}

// The source is left with -1, which its destructor skips, so the descriptor is closed once.
RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
  }
  return *this;
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

Expected<std::string, FileRefusal> RegularFile::head(std::size_t count) const {
  std::string out;
  auto read = pread_into(fd_, out, count);
  if (!read) return std::unexpected(read.error());
  return out;
}

Expected<std::string, FileRefusal> RegularFile::read_all(std::uint64_t limit) const {
  if (size_ > limit) return std::unexpected(FileRefusal{FileRefusal::Kind::TooLarge, 0});
  std::string out;
  out.reserve(static_cast<std::size_t>(size_));
  // Asks for one byte over the limit to notice growth: with limit 10 and a file grown from 8 to 15
  // bytes, 11 are read and refused.
  auto read = pread_into(fd_, out, limit + 1);
  if (!read) return std::unexpected(read.error());
  if (out.size() > limit) return std::unexpected(FileRefusal{FileRefusal::Kind::TooLarge, 0});
  return out;
}

Expected<std::string, FileRefusal> read_regular_file(const std::filesystem::path& path, std::uint64_t limit,
                                                     FileLinks links) {
  auto file = RegularFile::open(path, links);
  if (!file) return std::unexpected(file.error());
  return file->read_all(limit);
}

}  // namespace vestrano
