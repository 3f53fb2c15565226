#pragma once
// Reading a file that a page or an archive named: outside input. The open
// never waits (a FIFO or a device is refused by its type before anything is
// read), the descriptor closes on exec, and nothing is read past a bound, so
// /dev/zero or a file that grows while it is read cannot fill the memory.
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/expected.hpp"

namespace vestrano {

struct FileRefusal {
  enum class Kind : std::uint8_t {
    Open,        // the file could not be opened (missing, no right …); `error` is errno
    NotRegular,  // a folder, a FIFO, a device, a socket
    TooLarge,    // larger than the bound the caller gave
    Read,        // reading failed; `error` is errno
  };
  Kind kind = Kind::Open;
  int error = 0;
};

// Whether a symbolic link at the path's end is followed. A file the program
// stored itself (a product photo) is opened with Refuse: a link put there
// would hand over whatever it points to (the secret store's key).
enum class FileLinks : std::uint8_t { Follow, Refuse };

class RegularFile {
 public:
  // Opens `path` read-only with O_NONBLOCK and O_CLOEXEC (and O_NOFOLLOW with
  // FileLinks::Refuse: a link is an Open refusal, ELOOP) and checks that it
  // is a regular file.
  static Expected<RegularFile, FileRefusal> open(const std::filesystem::path& path, FileLinks links = FileLinks::Follow);
  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&& other) noexcept;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  ~RegularFile();

  // The size when it was opened.
  std::uint64_t size() const { return size_; }
  // The descriptor, for reading the file as a stream; it stays the file's.
  int descriptor() const { return fd_; }
  // The first `count` bytes (fewer for a shorter file).
  Expected<std::string, FileRefusal> head(std::size_t count) const;
  // The whole file from its start; more than `limit` bytes (also a file that
  // grew past it since the open) is TooLarge, and nothing beyond limit + 1
  // bytes is ever read.
  Expected<std::string, FileRefusal> read_all(std::uint64_t limit) const;

 private:
  RegularFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// RegularFile::open, then read_all(limit).
Expected<std::string, FileRefusal> read_regular_file(const std::filesystem::path& path, std::uint64_t limit,
                                                     FileLinks links = FileLinks::Follow);

}  // namespace vestrano
