#pragma once
// Memory for SQLite's page cache that is ready before the first read.

namespace vestrano::db {

// Installs, before SQLite initialises, an allocator that hands out blocks
// of a page's size from a region mapped and filled in at once (and grown by
// further slabs of a fixed reserve as more are needed; freed blocks are
// handed out again), and every other size (and pages beyond the reserve)
// from SQLite's usual allocator. Does nothing when SQLite has initialised
// already.
void install_page_memory();

}  // namespace vestrano::db
