#include "invoice_xml/ubl/ubl_reader_engine.hpp"

#include <algorithm>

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

  // The children are read one after another, and the first look at each is
  // a wait for memory: ask for the start of the list at once.
  const auto* list = reinterpret_cast<const char*>(element.children.data());
  const std::size_t list_bytes = std::min<std::size_t>(element.children.size() * sizeof(XmlElement), 1024);
  for (std::size_t offset = 0; offset < list_bytes; offset += 64) __builtin_prefetch(list + offset);

  // A tree keeps each namespace once, and the tables name a handful: a pair
  // found equal once needs no second comparison of the texts.
  const std::string* known_tree_ns = nullptr;
  std::string_view known_field_ns;
  const auto matches = [&](const XmlElement& c, const FieldSpec& f) {
    if (c.name != f.name) return false;
    if (!c.namespace_uri) return f.ns.empty();
    const std::string* ns = &*c.namespace_uri;
    if (ns == known_tree_ns && f.ns.data() == known_field_ns.data() && f.ns.size() == known_field_ns.size()) {
      return true;
    }
    if (*ns != f.ns) return false;
    known_tree_ns = ns;
    known_field_ns = f.ns;
    return true;
  };

  ChildCursor cursor(element);
  const XmlElement* child = cursor.peek();
  std::uint32_t digest = child ? name_digest(child->name) : 0;
  for (const FieldSpec& field : fields) {
    // One match per field: most of a table's children are optional and
    // absent, and a digest that differs settles those without a call.
    if (child == nullptr || field.digest != digest || !matches(*child, field)) {
      if (field.may_be_absent) continue;
      return std::unexpected(error_expected_element(cursor, {field.name}));
    }
    if (auto read = field.read(cursor, field.member(record), field); !read) return read;
    child = cursor.peek();
    digest = child ? name_digest(child->name) : 0;
  }
  return finish(cursor);
}

}  // namespace vestrano::invoice_xml::ubl_engine
