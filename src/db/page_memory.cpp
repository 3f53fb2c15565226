#include "db/page_memory.hpp"

#include <sqlite3.h>
#include <sys/mman.h>

#include <cstddef>
#include <cstring>
#include <mutex>

namespace vestrano::db {
namespace {

// Memory new to the process costs a page fault on its first touch (some
// 15 µs on a virtual machine), and a command on a cold connection reads
// hundreds of database pages, each into a block of the page cache: the first
// search after a start spent more time on faults than on the search. A
// region filled in by one mapping call (2 ms for 8.6 MiB, against 25 ms
// touched block by block) serves those blocks instead. Unlike SQLite's own
// page cache pool, the region sets no limit: beyond it, blocks come from the
// heap and every connection's cache grows to its size as before.
constexpr std::size_t kPageBlockMin = 4096 + 1;    // a 4 KiB page and its header...
constexpr std::size_t kPageBlock = 4096 + 512;     // ...fit one block
constexpr std::size_t kPageBlocks = 1920;           // 8.6 MiB

struct PageRegion {
  std::mutex mutex;
  char* base = nullptr;
  char* end = nullptr;
  void* free = nullptr;  // the first free block; each free block holds the next
  sqlite3_mem_methods heap{};

  bool holds(const void* p) const { return p >= base && p < end; }
};

PageRegion region;

void* region_malloc(int n) {
  if (n >= static_cast<int>(kPageBlockMin) && n <= static_cast<int>(kPageBlock)) {
    std::lock_guard lock(region.mutex);
    if (void* block = region.free) {
      std::memcpy(&region.free, block, sizeof(void*));
      return block;
    }
  }
  return region.heap.xMalloc(n);
}

void region_free(void* p) {
  if (region.holds(p)) {
    std::lock_guard lock(region.mutex);
    std::memcpy(p, &region.free, sizeof(void*));
    region.free = p;
    return;
  }
  region.heap.xFree(p);
}

int region_size(void* p) {
  if (region.holds(p)) return static_cast<int>(kPageBlock);
  return region.heap.xSize(p);
}

void* region_realloc(void* p, int n) {
  if (!region.holds(p)) return region.heap.xRealloc(p, n);
  if (n <= static_cast<int>(kPageBlock)) return p;
  void* moved = region.heap.xMalloc(n);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, p, kPageBlock);
  region_free(p);
  return moved;
}

int region_roundup(int n) { return region.heap.xRoundup(n); }
int region_init(void*) { return region.heap.xInit(region.heap.pAppData); }
void region_shutdown(void*) { region.heap.xShutdown(region.heap.pAppData); }

}  // namespace

void install_page_memory() {
  if (sqlite3_config(SQLITE_CONFIG_GETMALLOC, &region.heap) != SQLITE_OK) return;
  const std::size_t bytes = kPageBlock * kPageBlocks;
  void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (mapped == MAP_FAILED) return;
  region.base = static_cast<char*>(mapped);
  region.end = region.base + bytes;
  for (std::size_t i = kPageBlocks; i-- > 0;) region_free(region.base + i * kPageBlock);
  sqlite3_mem_methods methods{region_malloc, region_free,    region_realloc, region_size,
                              region_roundup, region_init, region_shutdown, nullptr};
  if (sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) != SQLITE_OK) {
    // SQLite is running on its own allocator already: the region stays unused.
    region.free = nullptr;
    region.base = region.end = nullptr;
    ::munmap(mapped, bytes);
  }
}

}  // namespace vestrano::db
