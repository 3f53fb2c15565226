// libFuzzer entry: runs the XML pull reader over arbitrary bytes until the end
// of input or its first fault, exercising attribute normalisation and the
// decoding of references, and checks the reader's own promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "invoice_xml/core/xml_reader.hpp"

using namespace vestrano::invoice_xml;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  XmlPullReader reader(text);
  XmlEvent event;
  std::size_t last_offset = 0;
  std::string scratch;
  for (std::size_t steps = 0; steps < 1'000'000; ++steps) {
    if (!reader.next(event)) {
      if (!reader.fault() || reader.fault()->offset > size) std::abort();
      return 0;
    }
    if (event.offset < last_offset || event.offset > size || reader.position() > size) std::abort();
    last_offset = event.offset;
    switch (event.kind) {
      case XmlEventKind::End:
        return 0;
      case XmlEventKind::Reference:
        if (event.name.starts_with('#')) (void)decode_character_reference(event.name, scratch);
        break;
      case XmlEventKind::StartTag:
      case XmlEventKind::EmptyTag:
        for (const auto& attribute : reader.attributes()) {
          (void)normalize_attribute_value(attribute.raw_value, scratch);
        }
        break;
      case XmlEventKind::Doctype:
        return 0;  // the tree builder stops here too
      default:
        break;
    }
  }
  std::abort();  // the reader must always advance
}
