// The readers' search for a set of bytes: sixteen bytes at a time for a few
// bytes, a table for more; either finds what a byte-by-byte reading finds,
// wherever the byte stands against the sixteen-byte steps.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/secret_mask/mask_text.hpp"

namespace vestrano::masking {
namespace {

std::size_t first_of(std::string_view text, std::size_t at, std::string_view bytes) {
  for (; at < text.size(); ++at)
    if (bytes.find(text[at]) != std::string_view::npos) return at;
  return std::string_view::npos;
}

TEST(MaskText, AByteSetFindsWhatAReadingByteByByteFinds) {
  const std::string_view sets[] = {":", ":=", "\\%&", "{}\"", "<>!?", " \t\n\v\f\r\"'`,;()[]{}<>&\\"};
  for (const std::string_view bytes : sets) {
    const ByteSet set(bytes);
    for (std::size_t size = 0; size <= 70; ++size) {
      for (std::size_t place = 0; place <= size; ++place) {
        // No byte of the set, or one at `place`, or two (the first counts);
        // bytes past ASCII around them.
        std::string text(size, 'a');
        for (std::size_t i = 0; i < size; i += 7) text[i] = '\xC5';
        if (place < size) text[place] = bytes[place % bytes.size()];
        if (place + 17 < size) text[place + 17] = bytes.front();
        for (const std::size_t from : {std::size_t{0}, place, place + 1, size, size + 1, std::string_view::npos})
          ASSERT_EQ(set.find_in(text, from), first_of(text, from, bytes))
              << "set " << bytes << ", size " << size << ", place " << place << ", from " << from;
      }
    }
  }
}

}  // namespace
}  // namespace vestrano::masking
