#include "core/descriptors.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <unistd.h>

#include <charconv>
#include <cstring>

namespace vestrano {
namespace {

// Calls `visit` with every open descriptor from 3 up but the listing's own.
template <class Visit>
void each_open_descriptor(Visit visit) {
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return;
  const int own = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    int fd = -1;
    const char* name = entry->d_name;
    auto [end, ec] = std::from_chars(name, name + std::strlen(name), fd);
    if (ec != std::errc() || *end != '\0' || fd < 3 || fd == own) continue;
    visit(fd);
  }
  ::closedir(dir);
}

}  // namespace

void mark_descriptors_close_on_exec() {
  // One call where the kernel has it (5.11); the listing otherwise.
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  each_open_descriptor([](int fd) {
    int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC)) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  });
}

std::vector<int> inheritable_descriptors() {
  std::vector<int> out;
  each_open_descriptor([&out](int fd) {
    int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC)) out.push_back(fd);
  });
  return out;
}

}  // namespace vestrano
