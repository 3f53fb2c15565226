// libFuzzer entry: reads arbitrary bytes as an FA(3) document. Whatever the
// reader accepts is written back; a document that writes must read again into
// a model that writes to the very same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "invoice_xml/fa3/fa3_reader.hpp"
#include "invoice_xml/fa3/fa3_writer.hpp"

using namespace vestrano::invoice_xml;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto document = fa3::read_fa3_document(text);
  if (!document) {
    if (document.error().message.empty()) std::abort();
    return 0;
  }
  auto written = fa3::write_fa3_document(*document);
  if (!written) {
    if (written.error().path.empty() || written.error().path.front() != "Faktura") std::abort();
    return 0;
  }
  auto again = fa3::read_fa3_document(*written);
  if (!again) std::abort();
  auto rewritten = fa3::write_fa3_document(*again);
  if (!rewritten || *rewritten != *written) std::abort();
  return 0;
}
