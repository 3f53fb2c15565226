#pragma once
// The sizes the lists' readers switch their roads on: how far apart the rows
// whose keys a connection keeps lie, from how many candidates on a range is
// read another way, how much a connection keeps before it starts afresh.
// The program runs with the values below. Each connection carries its own
// copy (Connection::list_tunings), and the connections of a pool take the
// pool's at every checkout (set_list_tunings in db/pool.hpp), so that a test
// sets them small for its own database and reaches with a few hundred rows
// the roads that tens of thousands reach with these, without anything
// shared between databases or threads.
#include <cstddef>
#include <cstdint>

namespace vestrano::db {

struct ListTunings {
  // The orders list (orders/orders_list.cpp): a searched walk in the sort's
  // index gives up after this many index entries (and four for each row up
  // to the page's end), and the found orders are sorted instead; a search
  // that is not walked keeps its found ids in the list's order up to this
  // many of them; a connection keeps at most this many known rows of a list.
  std::uint64_t orders_walk_budget = 20000;
  std::uint64_t orders_sorted_kept = 5000;
  std::size_t orders_anchors_per_list = 4096;
  // The kept sort keys (or a day's edge, or a page's first row found in
  // them) take the place of a walk past this many rows (and four pages).
  std::uint64_t orders_far_rows = 200;
  // A search's kept found ids (orders/orders_found.cpp) are patched when at
  // most this many blocks of 256 ids changed since, in at most this many
  // runs of blocks.
  std::size_t orders_most_changed_blocks = 64;
  std::size_t orders_most_changed_runs = 16;
  // The searched counts a connection keeps (orders/orders_list_memory.cpp).
  std::size_t orders_counts_kept = 256;

  // The warehouse lists (warehouse/warehouse_pages.hpp): the row of every
  // this-many-th position is kept (in the known rows of the list's shape).
  std::uint64_t warehouse_page_key_step = 512;
  // A search's EAN range of at most this many candidates is read from the
  // EAN index (warehouse/warehouse_import.cpp); a wider one, also more than
  // a quarter of the list, is a broad range, paged from the title index.
  std::uint64_t warehouse_narrow_ean_range = 256;
  // The products and stock events pages (warehouse/warehouse_catalog.cpp,
  // warehouse/warehouse_events.cpp): a search that finds more products or
  // events than this many is broad, counted and paged over the filter's
  // index with its found ids as bits; a narrower one reads its found rows (a
  // few milliseconds for this many).
  std::size_t warehouse_broad_found = 2000;
  // A catalogue search's kept found products are patched after a change of
  // the full-text index when at most this many blocks of 256 product ids
  // changed since, in at most this many runs of blocks; else read whole.
  std::size_t warehouse_most_changed_blocks = 64;
  std::size_t warehouse_most_changed_runs = 16;

  // The shipments tab's order view (shipping/separate_shipments.cpp): a
  // search whose trigram candidates are more than this many is broad; its
  // page walks the view's date index checking the search on each row, its
  // counters check it on each entry of the status index (which carries the
  // searched text) and are kept while the data stays as it was. A broad
  // search's first call reads this many candidates before it knows it is
  // broad, so the bound stays low: a few thousand candidates are read and
  // checked in a few milliseconds, and any search past them costs one walk
  // of the status index.
  std::int64_t shipments_broad_candidates = 2000;
  // The separate view (shipments without an order): a search over at most
  // this many of them walks the view's index checking each row, without
  // reading its candidates first (a walk of a few thousand takes a few
  // milliseconds, as reading as many candidates does).
  std::int64_t shipments_separate_walked = 5000;
  // A broad search's kept counters are brought to the data by the shipments
  // changed since they were counted, when at most this many changed (each
  // checked twice: as it was and as it is); otherwise they are counted again.
  std::size_t shipments_patched_shipments = 1000;
  // A separate view search's kept found shipments are brought to the data
  // by reading again the shipments changed since they were read, when at
  // most this many changed (each read with its parcels by its id); otherwise
  // the search is read again whole.
  std::size_t shipments_separate_patched = 256;
  // How many searches' kept counters (and found shipments, page starts) the
  // pool keeps for its connections, each for a seller: one is a few
  // kilobytes at most (its found shipments, up to the broad bound, and 64
  // page starts), and a seller's broad or long searches are few at a time.
  std::size_t shipments_shared_searches = 32;
  // How long a page that finds no pool copy of a search waits (with its
  // connection given back to the pool) while another connection counts it,
  // or while the pool makes its most first counts at once, before it
  // counts on its own: a count of the largest list takes a small part of
  // it, so only a count held up by something else is passed by.
  std::int64_t shipments_shared_wait_ms = 2000;
  // How many first counts of searches (each a read of the status index or
  // of every indexed text, up to a few hundred milliseconds at 200,000
  // shipments) the pool's connections make at once; the first call of
  // another search waits, without a connection, for the oldest to end. Half
  // the pool: the other lists always find a connection.
  std::size_t shipments_shared_counting = 2;

  // The invoices list (invoices/invoices_page.cpp): a search reads the
  // invoices it finds under the page's filters, in the list's order, up to
  // one past this many; up to this many are its total and its pages. One
  // that finds more is broad: its total is the list's kept count less the
  // invoices outside its number's range, when at most this many are (else
  // the range is counted), both read from the number index alone. Reading
  // this many found invoices, or counting them in an index, takes about a
  // millisecond; gathering every found invoice of a broad search before
  // paging took a microsecond or more each.
  std::int64_t invoices_broad_found = 2000;
  // A broad search's page walks the sort's index checking the search on each
  // row (a read of the row) until the page is full; it gives up after this
  // many rows (and four for each row up to the page's end), and is not
  // started when the share found under the filters says it would, and the
  // page is read as a narrow search's.
  std::uint64_t invoices_walk_budget = 4000;

  // The returns page (returns/returns_page.cpp): a search whose trigram
  // candidates (of a term of three letters or more) are at most this many
  // reads them and sorts those that match. One with more, or a shorter
  // term, is broad: it is counted, and its page walked, over the status
  // tab's index, which carries the searched text, so that neither reads a
  // row of the table nor sorts what it found.
  std::int64_t returns_broad_candidates = 2000;

  // The known rows of the other lists (page_positions.hpp): at most this
  // many lists of one connection, this many rows of each.
  std::size_t page_position_shapes = 64;
  std::size_t page_position_rows = 256;
};

}  // namespace vestrano::db
