// SQLite's blocks of a page's size come from the region filled in at start
// and from the slabs it grows by; every other size from the heap.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstring>
#include <set>
#include <vector>

#include "db/sqlite.hpp"

namespace vestrano::db {
namespace {

TEST(PageMemory, PageBlocksComeFromTheRegionAndEverySizeStaysUsable) {
  // The first connection installs the allocator.
  ASSERT_TRUE(Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY).has_value());

  // A page's block is a whole region block; a freed one is handed out again.
  void* page = sqlite3_malloc(4096 + 200);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(sqlite3_msize(page), 4096u + 512u);
  std::memset(page, 0x5a, 4096 + 200);
  sqlite3_free(page);
  void* again = sqlite3_malloc(4096 + 300);
  EXPECT_EQ(again, page);

  // Growing a region block moves it to the heap with its bytes; shrinking
  // keeps it where it is.
  std::memset(again, 0x33, 4096 + 300);
  EXPECT_EQ(sqlite3_realloc(again, 4096 + 400), again);
  void* grown = sqlite3_realloc(again, 20000);
  ASSERT_NE(grown, nullptr);
  EXPECT_NE(grown, again);
  EXPECT_GE(sqlite3_msize(grown), 20000u);
  for (int i = 0; i < 4096 + 300; ++i) ASSERT_EQ(static_cast<unsigned char*>(grown)[i], 0x33) << i;
  sqlite3_free(grown);

  // Other sizes are the heap's, as before.
  void* small = sqlite3_malloc(100);
  ASSERT_NE(small, nullptr);
  EXPECT_LT(sqlite3_msize(small), 4096u);
  sqlite3_free(small);

  // More pages than the first slab holds: all distinct, writable and whole
  // blocks; freed, they are handed out again rather than new memory.
  std::vector<void*> pages;
  for (int i = 0; i < 4000; ++i) {
    void* p = sqlite3_malloc(4096 + 200);
    ASSERT_NE(p, nullptr);
    std::memset(p, i & 0xff, 4096 + 200);
    pages.push_back(p);
  }
  for (std::size_t i = 0; i < pages.size(); ++i) {
    ASSERT_EQ(static_cast<unsigned char*>(pages[i])[4096 + 199], i & 0xff) << i;
    ASSERT_EQ(sqlite3_msize(pages[i]), 4096u + 512u) << i;
  }
  const std::set<void*> first(pages.begin(), pages.end());
  EXPECT_EQ(first.size(), pages.size());
  for (void* p : pages) sqlite3_free(p);
  std::vector<void*> again_pages;
  for (int i = 0; i < 4000; ++i) again_pages.push_back(sqlite3_malloc(4096 + 100));
  for (void* p : again_pages) EXPECT_TRUE(first.contains(p));
  for (void* p : again_pages) sqlite3_free(p);
}

TEST(PageMemory, PagesPastTheReserveComeFromTheHeap) {
  ASSERT_TRUE(Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY).has_value());
  // 345 MiB of blocks, and some more: the ones past the reserve are the
  // heap's (sized by it), the reserve's all whole blocks, every one usable.
  std::vector<void*> pages;
  int heap = 0;
  for (int i = 0; i < 1920 * 40 + 500; ++i) {
    void* p = sqlite3_malloc(4096 + 200);
    ASSERT_NE(p, nullptr);
    static_cast<unsigned char*>(p)[4096 + 199] = static_cast<unsigned char>(i);
    if (sqlite3_msize(p) != 4096u + 512u) ++heap;
    pages.push_back(p);
  }
  EXPECT_GE(heap, 500);
  EXPECT_LT(heap, 1920 + 500);  // other tests may hold blocks of the reserve
  for (std::size_t i = 0; i < pages.size(); ++i)
    ASSERT_EQ(static_cast<unsigned char*>(pages[i])[4096 + 199], static_cast<unsigned char>(i)) << i;
  for (void* p : pages) sqlite3_free(p);
}

}  // namespace
}  // namespace vestrano::db
