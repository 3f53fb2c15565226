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
// page cache pool, the region sets no limit on any one connection.
//
// A synchronisation batch lets its connection's cache grow to 256 MiB and
// frees those blocks again when it ends; from the heap, every block of a
// page's size (too big for the allocator's per-thread caches) cost a search
// of its free chunks when taken and a merge with its neighbours when freed,
// which added up to a tenth of a batch. So the region is the start of a
// reserve of address space that grows by slabs, each opened and filled in
// one call when the free blocks run out; freed blocks go back on the list
// for the next batch. Past the reserve, blocks come from the heap.
constexpr std::size_t kPageBlockMin = 4096 + 1;    // a 4 KiB page and its header...
constexpr std::size_t kPageBlock = 4096 + 512;     // ...fit one block
constexpr std::size_t kSlabBlocks = 1920;          // 8.6 MiB, the first of them filled in at start
constexpr std::size_t kReserveSlabs = 40;          // 345 MiB: a batch's cache and the pool's

struct PageRegion {
  std::mutex mutex;
  char* base = nullptr;
  char* end = nullptr;       // of the reserve
  char* filled = nullptr;    // the slabs mapped so far end here
  void* free = nullptr;      // the first free block; each free block holds the next
  sqlite3_mem_methods heap{};

  bool holds(const void* p) const { return p >= base && p < end; }
};

PageRegion region;

// Opens the next slab of the reserve, fills it in and puts its blocks on the
// free list (lowest first); false when the reserve is used up or the slab
// cannot be opened. The reserve stays mapped as it is whatever happens, so
// that no other mapping can land inside it.
bool add_slab() {
  if (region.filled == region.end) return false;
  const std::size_t bytes = kPageBlock * kSlabBlocks;
  if (::mprotect(region.filled, bytes, PROT_READ | PROT_WRITE) != 0) return false;
#ifdef MADV_POPULATE_WRITE
  // In one call where the kernel can (Linux 5.14); else page by page as the
  // list is built below.
  (void)::madvise(region.filled, bytes, MADV_POPULATE_WRITE);
#endif
  char* slab = region.filled;
  region.filled += bytes;
  for (std::size_t i = kSlabBlocks; i-- > 0;) {
    void* block = slab + i * kPageBlock;
    std::memcpy(block, &region.free, sizeof(void*));
    region.free = block;
  }
  return true;
}

void* region_malloc(int n) {
  if (n >= static_cast<int>(kPageBlockMin) && n <= static_cast<int>(kPageBlock)) {
    std::lock_guard lock(region.mutex);
    if (region.free || add_slab()) {
      void* block = region.free;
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
  // Address space only: a slab takes memory when it is opened.
  const std::size_t bytes = kPageBlock * kSlabBlocks * kReserveSlabs;
  void* reserved = ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (reserved == MAP_FAILED) return;
  region.base = region.filled = static_cast<char*>(reserved);
  region.end = region.base + bytes;
  sqlite3_mem_methods methods{region_malloc, region_free,    region_realloc, region_size,
                              region_roundup, region_init, region_shutdown, nullptr};
  if (!add_slab() || sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) != SQLITE_OK) {
    // SQLite is running on its own allocator already: the region stays unused.
    region.free = nullptr;
    region.base = region.end = region.filled = nullptr;
    ::munmap(reserved, bytes);
  }
}

}  // namespace vestrano::db
