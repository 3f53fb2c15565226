#pragma once
// What a walk over a peer's list, page by page, has read so far. A page that
// brings nothing not read before (the same page again, an offset or page
// number the peer does not move on, a total that keeps growing over the same
// rows, pages in a circle) would have the walk ask for ever: the walk ends
// there as failed, naming the list in one line. Rows a page repeats beside
// new ones (a list that shifted while it was read) are told apart by their
// keys, for the caller to take once. The bound is on repetition alone, never
// on the length of the list, so a real long list is read whole.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace vestrano::platforms {

class PageWalk {
 public:
  PageWalk() = default;
  // Over keys read before the walk (earlier walks of one listing).
  explicit PageWalk(std::set<std::string>& read) : read_(&read) {}
  PageWalk(const PageWalk&) = delete;
  PageWalk& operator=(const PageWalk&) = delete;

  // A new page of the list begins.
  void begin_page() {
    ++pages_;
    fresh_ = 0;
  }
  // Whether the row of `key` is read for the first time.
  bool first_time(std::string key) {
    if (!read_->insert(std::move(key)).second) return false;
    ++fresh_;
    return true;
  }
  // A row the walk cannot tell apart from others (one without its key):
  // it counts as new.
  void unkeyed() { ++fresh_; }
  // The page begun last brought no row not read before.
  bool page_repeats() const { return fresh_ == 0; }
  std::uint64_t pages() const { return pages_; }

 private:
  std::set<std::string> own_;
  std::set<std::string>* read_ = &own_;
  std::uint64_t pages_ = 0;
  std::uint64_t fresh_ = 0;
};

// The line of a walk that a page of rows read before ended, for the list
// named `list` (a path of the peer's API): "<list>: strona <n> przynosi
// tylko pozycje już odczytane — nie czytano dalej".
std::string repeated_page_text(std::string_view list, std::uint64_t page);

}  // namespace vestrano::platforms
