#include "invoice_xml/core/xml_tree.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "invoice_xml/core/xml_reader.hpp"

namespace vestrano::invoice_xml {

namespace {

// Blocks of tree memory kept by a thread for its next tree: reading a large
// document takes megabytes, and memory given back to the allocator and taken
// again costs a page fault for every page of it. Builds with AddressSanitizer
// keep nothing, so that a view into a released tree is still reported.
// Whether this thread's cache still exists: a tree released after it (by a
// destructor that runs at the thread's end) frees its blocks instead.
thread_local bool block_cache_alive = false;

class BlockCache {
 public:
  BlockCache() { block_cache_alive = true; }
  BlockCache(const BlockCache&) = delete;
  BlockCache& operator=(const BlockCache&) = delete;
  ~BlockCache() { block_cache_alive = false; }

  static constexpr std::size_t kBlockSize = std::size_t{64} << 10;
#if defined(__SANITIZE_ADDRESS__)
  static constexpr std::size_t kKeptBlocks = 0;
#else
  static constexpr std::size_t kKeptBlocks = 64;  // 4 MB
#endif

  std::unique_ptr<std::byte[]> take_block() {
    if (blocks_.empty()) return std::make_unique_for_overwrite<std::byte[]>(kBlockSize);
    auto block = std::move(blocks_.back());
    blocks_.pop_back();
    return block;
  }
  void give_block(std::unique_ptr<std::byte[]> block) {
    if (blocks_.size() < kKeptBlocks) blocks_.push_back(std::move(block));
  }

 private:
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
};

thread_local BlockCache block_cache;

}  // namespace

// The memory of one tree: blocks from which the nodes, the child and attribute
// lists, the texts and one copy of each name are taken in order, the texts of
// an element next to its node. Nothing is freed before the whole tree is, so a
// tree of any depth is released at once.
class XmlTreeStorage {
 public:
  // A tree that starts small (a copy of one element) takes blocks of its own
  // from `first_block` bytes up, before the blocks a thread keeps.
  explicit XmlTreeStorage(std::size_t first_block = BlockCache::kBlockSize) : next_small_(first_block) {}
  XmlTreeStorage(const XmlTreeStorage&) = delete;
  XmlTreeStorage& operator=(const XmlTreeStorage&) = delete;
  ~XmlTreeStorage() {
    if (!block_cache_alive) return;
    for (auto& block : blocks_) block_cache.give_block(std::move(block));
  }

  template <class T>
  T* allocate_array(std::size_t count) {
    return static_cast<T*>(allocate(count * sizeof(T), alignof(T)));
  }

  std::string_view copy(std::string_view text) {
    if (text.empty()) return {};
    return copy_nonempty(text);
  }

  // The shared copy of a local name: a document repeats a few dozen names,
  // so each is kept once and the copies readers compare stay in the cache.
  std::string_view intern_name(std::string_view name) {
    if (names_.empty() || (name_count_ + 1) * 2 > names_.size()) grow_names();
    const std::size_t mask = names_.size() - 1;
    for (std::size_t i = name_hash(name) & mask;; i = (i + 1) & mask) {
      std::string_view& slot = names_[i];
      if (slot.data() == nullptr) {
        ++name_count_;
        return slot = copy_nonempty(name);
      }
      if (slot == name) return slot;
    }
  }

  // The shared name of a namespace: a document uses a handful, each kept once.
  const std::string* intern_namespace(std::string_view uri) {
    if (last_namespace_ && *last_namespace_ == uri) return last_namespace_;
    for (const auto& known : namespaces_) {
      if (*known == uri) return last_namespace_ = known.get();
    }
    return last_namespace_ = namespaces_.emplace_back(std::make_unique<const std::string>(uri)).get();
  }

 private:
  void* allocate(std::size_t size, std::size_t align) {
    if (size + aligned_offset(cursor_, align) > left_) {
      const std::size_t needed = size + align;
      if (needed > BlockCache::kBlockSize / 4) {
        // A long list or text has a block of its own; the current block stays.
        std::byte* block = own_blocks_.emplace_back(std::make_unique_for_overwrite<std::byte[]>(needed)).get();
        return block + aligned_offset(block, align);
      }
      if (next_small_ < BlockCache::kBlockSize) {
        const std::size_t block = std::max(next_small_, needed);
        next_small_ *= 2;
        cursor_ = own_blocks_.emplace_back(std::make_unique_for_overwrite<std::byte[]>(block)).get();
        left_ = block;
      } else {
        cursor_ = blocks_.emplace_back(block_cache.take_block()).get();
        left_ = BlockCache::kBlockSize;
      }
    }
    const std::size_t skip = aligned_offset(cursor_, align);
    std::byte* out = cursor_ + skip;
    cursor_ = out + size;
    left_ -= skip + size;
    return out;
  }

  // A copy whose view is never null, even for an empty text.
  std::string_view copy_nonempty(std::string_view text) {
    char* out = allocate_array<char>(std::max<std::size_t>(text.size(), 1));
    if (!text.empty()) std::memcpy(out, text.data(), text.size());
    return {out, text.size()};
  }

  void grow_names() {
    std::vector<std::string_view> old(std::max<std::size_t>(names_.size() * 2, 64));
    old.swap(names_);
    name_count_ = 0;
    const std::size_t mask = names_.size() - 1;
    for (const std::string_view name : old) {
      if (name.data() == nullptr) continue;
      std::size_t i = name_hash(name) & mask;
      while (names_[i].data() != nullptr) i = (i + 1) & mask;
      names_[i] = name;
      ++name_count_;
    }
  }

  static std::size_t name_hash(std::string_view name) {
    std::size_t hash = name.size();
    for (const char c : name) hash = hash * 31 + static_cast<unsigned char>(c);
    return hash;
  }

  static std::size_t aligned_offset(const std::byte* p, std::size_t align) {
    return static_cast<std::size_t>(-reinterpret_cast<std::uintptr_t>(p) & (align - 1));
  }

  std::vector<std::unique_ptr<std::byte[]>> blocks_;      // of BlockCache::kBlockSize bytes
  std::vector<std::unique_ptr<std::byte[]>> own_blocks_;  // other sizes, released with the tree
  std::byte* cursor_ = nullptr;
  std::size_t left_ = 0;
  std::size_t next_small_;
  std::vector<std::unique_ptr<const std::string>> namespaces_;
  const std::string* last_namespace_ = nullptr;
  std::vector<std::string_view> names_;  // open addressing; a null view is a free slot
  std::size_t name_count_ = 0;
};

void XmlTreeStorageRelease::operator()(XmlTreeStorage* storage) const noexcept { delete storage; }

using XmlTreeStorageOwner = std::unique_ptr<XmlTreeStorage, XmlTreeStorageRelease>;

// Gives a finished root the memory of its tree.
class XmlTreeAccess {
 public:
  static void adopt(XmlElement& root, XmlTreeStorageOwner storage) { root.storage_ = std::move(storage); }
};

namespace {

bool is_tree_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool all_space(std::string_view text) { return std::all_of(text.begin(), text.end(), is_tree_space); }

std::string_view local_part(std::string_view qname) {
  const auto colon = std::find(qname.begin(), qname.end(), ':');
  return colon == qname.end() ? qname : qname.substr(static_cast<std::size_t>(colon - qname.begin()) + 1);
}

// Appends a text run with XML end-of-line handling: CR LF and a lone CR become LF.
void append_text_run(std::string& out, std::string_view run) {
  std::size_t start = 0;
  for (;;) {
    // Runs are short (mostly the line breaks between tags): no library call.
    const auto cr = static_cast<std::size_t>(std::find(run.begin() + static_cast<std::ptrdiff_t>(start), run.end(), '\r') - run.begin());
    if (cr == run.size()) {
      out.append(run.substr(start));
      return;
    }
    out.append(run.substr(start, cr - start));
    out.push_back('\n');
    start = cr + 1;
    if (start < run.size() && run[start] == '\n') ++start;
  }
}

// True when an attribute value is its own normalised form: nothing to replace
// and nothing to refuse.
bool attribute_value_is_plain(std::string_view raw) {
  return std::none_of(raw.begin(), raw.end(),
                      [](char c) { return c == '\t' || c == '\n' || c == '\r' || c == '&' || c == '<'; });
}

class TreeBuilder {
 public:
  explicit TreeBuilder(std::string_view text)
      : text_(text), reader_(text), storage_(new XmlTreeStorage()) {}

  CodecResult<XmlElement> build() {
    for (;;) {
      count_lines_to(reader_.position());
      if (!reader_.next(event_)) return std::unexpected(reader_fault(*reader_.fault()));
      const XmlEvent* event = &event_;
      switch (event->kind) {
        case XmlEventKind::StartTag:
          if (auto error = open_element(event->name)) return std::unexpected(std::move(*error));
          break;
        case XmlEventKind::EmptyTag:
          if (auto error = open_element(event->name)) return std::unexpected(std::move(*error));
          if (auto error = close_innermost()) return std::unexpected(std::move(*error));
          break;
        case XmlEventKind::EndTag:
          if (open_.empty()) {
            return std::unexpected(CodecError::make("znacznik zamykający bez otwierającego", line_));
          }
          if (auto error = close_innermost()) return std::unexpected(std::move(*error));
          break;
        case XmlEventKind::Text:
          if (!open_.empty()) {
            add_text_run(event->content);
          } else if (!all_space(event->content)) {
            return std::unexpected(outside_root_error(event->content));
          }
          break;
        case XmlEventKind::CData:
          if (!open_.empty()) {
            add_text(event->content);
          } else if (!all_space(event->content)) {
            return std::unexpected(outside_root_error(event->content));
          }
          break;
        case XmlEventKind::Reference: {
          std::string resolved;
          if (event->name.starts_with('#')) {
            std::string error;
            const auto cp = decode_character_reference(event->name, error);
            if (!cp) {
              return std::unexpected(
                  CodecError::make(fmt::format("niepoprawne odwołanie do znaku: {}", error), line_));
            }
            append_utf8(resolved, *cp);
          } else if (const auto ch = predefined_entity(event->name)) {
            resolved.push_back(*ch);
          } else {
            return std::unexpected(
                CodecError::make(fmt::format("nieobsługiwana encja &{};", event->name), line_));
          }
          if (!open_.empty()) {
            text_to_scratch(open_.back()).append(resolved);
          } else if (!all_space(resolved)) {
            return std::unexpected(CodecError::make("tekst poza elementem głównym", line_));
          }
          break;
        }
        case XmlEventKind::Comment:
        case XmlEventKind::Declaration:
        case XmlEventKind::ProcessingInstruction:
          break;
        case XmlEventKind::Doctype:
          return std::unexpected(
              CodecError::make("dokument z deklaracją DTD nie jest obsługiwany", line_));
        case XmlEventKind::End:
          if (!open_.empty()) {
            return std::unexpected(CodecError::make("dokument kończy się przed zamknięciem elementów", line_));
          }
          if (!root_) return std::unexpected(CodecError::make("dokument nie zawiera elementu głównego"));
          XmlTreeAccess::adopt(*root_, std::move(storage_));
          return std::move(*root_);
      }
    }
  }

 private:
  struct OpenElement {
    XmlElement element;
    std::size_t first_child = 0;  // where its children begin in staged_
    // Its text: while it is one piece of the document, that piece; once it
    // is more (or differs from the document), the part of scratch_ from
    // scratch_start on. Copied into the tree when it closes.
    std::string_view piece;
    std::size_t scratch_start = 0;
    bool in_scratch = false;
  };

  // Moves the line counter forward to `position`, counting line feeds once.
  void count_lines_to(std::size_t position) {
    if (position <= counted_) return;
    const auto feeds = static_cast<std::uint64_t>(
        std::count(text_.data() + counted_, text_.data() + position, '\n'));
    const std::uint64_t total = std::uint64_t{line_} + feeds;
    line_ = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(total, std::numeric_limits<std::uint32_t>::max()));
    counted_ = position;
  }

  CodecError reader_fault(const XmlFault& fault) {
    // An attribute fault belongs to its element's line: the line of the tag.
    if (fault.kind == XmlFaultKind::AttributeList) {
      return CodecError::make(fmt::format("niepoprawny atrybut: {}", fault.description), line_);
    }
    if (fault.kind == XmlFaultKind::AttributeValue) {
      return CodecError::make(fmt::format("niepoprawna wartość atrybutu: {}", fault.description), line_);
    }
    count_lines_to(fault.offset);
    return CodecError::make(fmt::format("niepoprawny XML: {}", fault.description), line_);
  }

  CodecError outside_root_error(std::string_view content) {
    // The line where the offending data begins: the run's line plus the line
    // feeds of its leading white space.
    const auto first = std::find_if_not(content.begin(), content.end(), is_tree_space);
    const auto feeds = std::count(content.begin(), first, '\n');
    return CodecError::make("tekst poza elementem głównym",
                            line_ + static_cast<std::uint32_t>(feeds));
  }

  // The innermost element's text, moved to scratch_ to be appended to.
  std::string& text_to_scratch(OpenElement& open) {
    if (!open.in_scratch) {
      // Every inner element has given its part of scratch_ back.
      open.in_scratch = true;
      open.scratch_start = scratch_.size();
      scratch_.append(open.piece);
    }
    return scratch_;
  }

  // A piece of the innermost element's text that stands in the document as is.
  void add_text(std::string_view piece) {
    if (piece.empty()) return;
    OpenElement& open = open_.back();
    if (!open.in_scratch && open.piece.empty()) {
      open.piece = piece;
      return;
    }
    text_to_scratch(open).append(piece);
  }

  void add_text_run(std::string_view run) {
    if (std::find(run.begin(), run.end(), '\r') == run.end()) {
      add_text(run);
      return;
    }
    append_text_run(text_to_scratch(open_.back()), run);
  }

  // Opens an element of the current start or empty tag.
  std::optional<CodecError> open_element(std::string_view qname) {
    OpenElement& open = open_.emplace_back();
    open.first_child = staged_.size();
    XmlElement& element = open.element;
    element.name = storage_->intern_name(local_part(qname));
    element.line = line_;
    if (const auto ns = reader_.element_namespace()) {
      element.namespace_uri = XmlNamespaceUri(storage_->intern_namespace(*ns));
    }
    const auto attributes = reader_.attributes();
    if (attributes.empty()) return std::nullopt;
    auto* out = storage_->allocate_array<XmlAttribute>(attributes.size());
    for (std::size_t i = 0; i < attributes.size(); ++i) {
      const XmlTagAttribute& attribute = attributes[i];
      std::string_view value;
      if (attribute_value_is_plain(attribute.raw_value)) {
        value = storage_->copy(attribute.raw_value);
      } else {
        if (auto error = normalize_attribute_value(attribute.raw_value, attribute_value_)) {
          return CodecError::make(fmt::format("niepoprawna wartość atrybutu: {}", *error), line_);
        }
        value = storage_->copy(attribute_value_);
      }
      XmlNamespaceUri ns;
      if (attribute.namespace_uri) ns = XmlNamespaceUri(storage_->intern_namespace(*attribute.namespace_uri));
      new (&out[i]) XmlAttribute{storage_->intern_name(attribute.local_name), value, ns};
    }
    element.attributes = XmlNodeList<XmlAttribute>(out, attributes.size());
    return std::nullopt;
  }

  // Closes the innermost element: its text and its children, staged while it
  // was open, move into the tree's memory.
  std::optional<CodecError> close_innermost() {
    OpenElement& open = open_.back();
    XmlElement element = std::move(open.element);
    const std::size_t child_count = staged_.size() - open.first_child;
    std::string_view text = open.piece;
    if (open.in_scratch) {
      text = std::string_view(scratch_).substr(open.scratch_start);
    }
    if (child_count > 0 && all_space(text)) text = {};
    element.text = storage_->copy(text);
    if (open.in_scratch) scratch_.resize(open.scratch_start);
    if (child_count > 0) {
      auto* children = storage_->allocate_array<XmlElement>(child_count);
      for (std::size_t i = 0; i < child_count; ++i) {
        new (&children[i]) XmlElement(std::move(staged_[open.first_child + i]));
      }
      staged_.resize(open.first_child);
      element.children = XmlNodeList<XmlElement>(children, child_count);
    }
    open_.pop_back();
    if (!open_.empty()) {
      staged_.push_back(std::move(element));
      return std::nullopt;
    }
    if (!root_) {
      root_ = std::move(element);
      return std::nullopt;
    }
    return CodecError::make("drugi element główny", line_);
  }

  std::string_view text_;
  XmlPullReader reader_;
  XmlTreeStorageOwner storage_;
  XmlEvent event_;
  std::vector<OpenElement> open_;
  // The finished children of the open elements, innermost last.
  std::vector<XmlElement> staged_;
  // The texts of the open elements that are not single pieces of the
  // document, innermost last.
  std::string scratch_;
  std::string attribute_value_;
  std::optional<XmlElement> root_;
  std::uint32_t line_ = 1;
  std::size_t counted_ = 0;
};

}  // namespace

const XmlAttribute* XmlElement::find_attribute(std::string_view local_name) const {
  for (const auto& attribute : attributes) {
    if (attribute.name == local_name && !attribute.namespace_uri) return &attribute;
  }
  return nullptr;
}

XmlElement copy_xml_element(const XmlElement& element) {
  XmlTreeStorageOwner storage(new XmlTreeStorage(1024));
  // Copies one element without its children and sets out its child list,
  // which the caller fills.
  const auto shallow = [&storage](const XmlElement& from, XmlElement& to) {
    to.name = storage->copy(from.name);
    to.text = storage->copy(from.text);
    to.line = from.line;
    if (from.namespace_uri) to.namespace_uri = XmlNamespaceUri(storage->intern_namespace(*from.namespace_uri));
    if (!from.attributes.empty()) {
      auto* attributes = storage->allocate_array<XmlAttribute>(from.attributes.size());
      for (std::size_t i = 0; i < from.attributes.size(); ++i) {
        const XmlAttribute& a = from.attributes[i];
        XmlNamespaceUri ns;
        if (a.namespace_uri) ns = XmlNamespaceUri(storage->intern_namespace(*a.namespace_uri));
        new (&attributes[i]) XmlAttribute{storage->copy(a.name), storage->copy(a.value), ns};
      }
      to.attributes = XmlNodeList<XmlAttribute>(attributes, from.attributes.size());
    }
    XmlElement* children = nullptr;
    if (!from.children.empty()) {
      children = storage->allocate_array<XmlElement>(from.children.size());
      for (std::size_t i = 0; i < from.children.size(); ++i) new (&children[i]) XmlElement();
      to.children = XmlNodeList<XmlElement>(children, from.children.size());
    }
    return children;
  };
  XmlElement root;
  // Pairs of a source element and the children of its copy still to fill.
  std::vector<std::pair<const XmlElement*, XmlElement*>> pending;
  if (XmlElement* children = shallow(element, root)) pending.emplace_back(&element, children);
  while (!pending.empty()) {
    auto [from, to] = pending.back();
    pending.pop_back();
    for (std::size_t i = 0; i < from->children.size(); ++i) {
      if (XmlElement* children = shallow(from->children[i], to[i])) pending.emplace_back(&from->children[i], children);
    }
  }
  XmlTreeAccess::adopt(root, std::move(storage));
  return root;
}

namespace {

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// The encoding a document says it is in: UTF-16 from its first bytes, or the
// encoding pseudo-attribute of its XML declaration; nullopt when it names none.
std::optional<std::string> declared_encoding(std::string_view text) {
  if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF") ||
      (text.size() >= 2 && (text[0] == '\0' || text[1] == '\0'))) {
    return std::string("UTF-16");
  }
  if (!text.starts_with("<?xml")) return std::nullopt;
  const auto close = text.find("?>");
  const std::string_view declaration = text.substr(0, close);
  const auto key = declaration.find("encoding");
  if (key == std::string_view::npos) return std::nullopt;
  std::size_t i = key + 8;
  while (i < declaration.size() && (declaration[i] == ' ' || declaration[i] == '\t' || declaration[i] == '\r' ||
                                    declaration[i] == '\n' || declaration[i] == '=')) {
    ++i;
  }
  if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\'')) return std::nullopt;
  const char quote = declaration[i];
  const auto end = declaration.find(quote, i + 1);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(declaration.substr(i + 1, end - i - 1));
}

}  // namespace

CodecResult<XmlElement> read_xml_document(std::string_view text) {
  // A UTF-8 byte order mark is dropped; lines count from the byte after it.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // Only UTF-8 is read (ASCII is a part of it): a document in another
  // encoding is refused by name, before its bytes are judged as UTF-8.
  if (const auto encoding = declared_encoding(text);
      encoding && !equals_ignoring_ascii_case(*encoding, "UTF-8") && !equals_ignoring_ascii_case(*encoding, "US-ASCII")) {
    return std::unexpected(CodecError::make(
        fmt::format("dokument w kodowaniu „{}”: czytane są tylko dokumenty w kodowaniu UTF-8", *encoding), 1));
  }
  return TreeBuilder(text).build();
}

}  // namespace vestrano::invoice_xml
