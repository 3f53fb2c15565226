#include "invoice_xml/ubl/ubl_reader_engine.hpp"

#include <fmt/format.h>

namespace vestrano::invoice_xml::ubl_engine {

CodecResult<void> read_fields(const XmlElement& element, void* record, std::span<const FieldSpec> fields) {
  thread_local int depth = 0;
  if (depth >= kMaxAggregateDepth) {
    return std::unexpected(CodecError::make(
        fmt::format("zagnieżdżenie elementów głębsze niż {} poziomów", kMaxAggregateDepth), element.line));
  }
  struct Level {
    int& depth;
    explicit Level(int& d) : depth(++d) {}
    ~Level() { --depth; }
  } level(depth);

  ChildCursor cursor(element);
  for (const FieldSpec& field : fields) {
    // One match per field: most of a table's children are optional and
    // absent, and a name that differs settles those without a call.
    const XmlElement* child = cursor.peek();
    if (child == nullptr || !element_is(*child, field.ns, field.name)) {
      if (field.may_be_absent) continue;
      return std::unexpected(error_expected_element(cursor, {field.name}));
    }
    if (auto read = field.read(cursor, field.member(record), field); !read) return read;
  }
  return finish(cursor);
}

}  // namespace vestrano::invoice_xml::ubl_engine
