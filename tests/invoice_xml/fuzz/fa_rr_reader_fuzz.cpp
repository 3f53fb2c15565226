// libFuzzer entry: reads arbitrary bytes as an FA_RR document. Any input is
// read or refused with a message; the sanitizers catch everything else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "invoice_xml/fa_rr/fa_rr_reader.hpp"

using namespace vestrano::invoice_xml;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto document = read_fa_rr_document(text);
  if (!document && document.error().message.empty()) std::abort();
  return 0;
}
