#include "core/held_secrets.hpp"

#include <malloc.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/secret_mask/mask_escapes.hpp"
#include "core/secret_mask/mask_text.hpp"

namespace vestrano {
// Apart from the rest of the core, whose files share one unit in a unity build.
namespace held_values {
namespace {

// ---------------------------------------------------------------------------
// How a value is searched. A text is read in layers: the text as it stands,
// then each layer its escapes hide (JSON's backslash escapes and \u of any
// character, HTML's and XML's character references, percent-encoding), one
// decoded from the other and read only around its escapes (elsewhere it is
// the layer above), and in each layer the runs of base64 decoded and read in
// the same way. Every layer is searched for the
// values as written, with ASCII case folded and the format characters a
// writer slips into a word (the soft hyphen, the zero-width space and
// joiners, the word joiner, the byte order mark) passed over; so the forms a
// value comes back in are read from the text, not listed beforehand, and a
// value costs the search its own bytes once. A find is masked at the span of
// the text it was decoded from (a base64 run holding one is masked whole).

// Layers of escapes read at most: JSON within JSON three times over, within
// percent-encoding twice and once more in a reference, with room to spare.
constexpr int kMaxLayers = 8;
// Every kind of escape, a backslash before a quote too: a value is read
// whatever structure it stands in.
constexpr unsigned kDecoded = masking::kAllEscapes | masking::kBackslashBeforeQuote;
// The most bytes one character takes written as escapes ("\uD83D\uDE00" for
// one past the basic plane), which bounds how far around an escape a find
// through it reaches.
constexpr std::size_t kEscapedBytesMost = 12;

// Below this many bytes a value made of letters alone is searched in the
// case it was written in: such a value may be a word or two of the texts
// around it ("Zamowienie", "Administrator"), and folding its case would mask
// the word wherever a message writes it capitalised or in capitals. Any value
// with a digit or a mark in it (a token, a key, a session's code) is folded
// from the least length held: no word of prose is spelled so in any case.
constexpr std::size_t kFoldedWordMinBytes = 16;

// A run of base64 is decoded from this many characters (the base64 of the
// shortest value held); a run at the end of a cut text from one group, and
// it takes the cut when at least a group's worth of bytes (three) decoded
// from it begins a value: fewer bytes match the head of some value by chance.
constexpr std::size_t kBase64RunMin = 11;
constexpr std::size_t kBase64CutMinBytes = 3;

// A run of base64 that begins with words joined by "+" (a form's spaces) is
// read from after each of at most this many of them as well.
constexpr std::size_t kPlusJoinedWordsMost = 4;

// A base64 run continues on the next line where its line is whole groups of
// at least this many characters (MIME's 76, PEM's 64).
constexpr std::size_t kBase64LineMin = 16;

constexpr unsigned char fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// The length of the format character at `at`, or 0. Asked at every byte a
// search takes, so that most bytes are told by their first test inline.
inline std::size_t format_char_at(std::string_view s, std::size_t at) {
  const auto b = static_cast<unsigned char>(s[at]);
  if (b != 0xC2 && b != 0xE2 && b != 0xEF) [[likely]] return 0;
  const auto byte = [&](std::size_t k) { return at + k < s.size() ? static_cast<unsigned char>(s[at + k]) : 0; };
  if (b == 0xC2) return byte(1) == 0xAD ? 2 : 0;  // soft hyphen
  if (b == 0xEF) return byte(1) == 0xBB && byte(2) == 0xBF ? 3 : 0;  // byte order mark
  if (byte(1) == 0x80 && byte(2) >= 0x8B && byte(2) <= 0x8D) return 3;  // zero-width space, non-joiner, joiner
  if (byte(1) == 0x81 && byte(2) == 0xA0) return 3;                     // word joiner
  return 0;
}

// Whether s[at..] is the head of a format character that the end of `s`
// cut short ("\xE2\x80" of a zero-width space): a cut text's last bytes,
// which may have been one.
bool cut_format_char_at(std::string_view s, std::size_t at) {
  const std::string_view rest = s.substr(at);
  for (const std::string_view head : {"\xC2", "\xE2", "\xE2\x80", "\xE2\x81", "\xEF", "\xEF\xBB"})
    if (rest == head) return true;
  return false;
}

// A form of a value as the search holds it: its bytes with the format
// characters left out and folded; an `exact` one (a word below the folding's
// length) is found only where the text writes it as `written`.
struct Form {
  std::string text;
  std::string written;  // the bytes an exact form is compared with
  bool exact = false;
};

bool folds(std::string_view value) {
  if (value.size() >= kFoldedWordMinBytes) return true;
  for (const char c : value)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80)) return true;
  return false;
}

void add_forms(std::string_view value, std::vector<Form>& out) {
  std::string bare;
  for (std::size_t i = 0; i < value.size();) {
    if (const std::size_t skip = format_char_at(value, i)) {
      i += skip;
      continue;
    }
    bare.push_back(value[i++]);
  }
  if (bare.size() < 2) return;
  const bool exact = !folds(bare);
  const auto add = [&](std::string written) {
    Form form;
    form.text = written;
    for (char& c : form.text) c = static_cast<char>(fold(static_cast<unsigned char>(c)));
    form.exact = exact;
    if (exact) form.written = std::move(written);
    out.push_back(std::move(form));
  };
  // A form's encoding writes a space as "+", which no layer decodes (a "+"
  // stands for itself in most texts).
  if (bare.find(' ') != std::string::npos) {
    std::string plus = bare;
    std::replace(plus.begin(), plus.end(), ' ', '+');
    add(std::move(plus));
  }
  add(std::move(bare));
}

// The pieces a value is searched in: itself, or, past the piece size, its
// consecutive pieces with the last one ending at the value's end.
std::vector<std::string_view> pieces_of(std::string_view value) {
  if (value.size() <= kHeldSecretPieceBytes) return {value};
  std::vector<std::string_view> out;
  for (std::size_t at = 0; at + kHeldSecretPieceBytes < value.size(); at += kHeldSecretPieceBytes)
    out.push_back(value.substr(at, kHeldSecretPieceBytes));
  out.push_back(value.substr(value.size() - kHeldSecretPieceBytes));
  return out;
}

// ---------------------------------------------------------------------------
// Every form of every held value in one Aho-Corasick automaton over folded
// bytes: one step per byte of a text (the failure links cost no more than the
// steps taken), so that the number of values does not multiply the cost of a
// text.

struct Automaton {
  // Node n's edges are edge_byte/edge_to[edge_begin[n] .. edge_begin[n + 1]),
  // sorted by byte; the root's are also in `root`, one per byte.
  std::vector<std::uint32_t> edge_begin;
  std::vector<unsigned char> edge_byte;
  std::vector<std::uint32_t> edge_to;
  std::vector<std::uint32_t> fail;
  // The longest folded form that ends at the node (its own, or one its
  // failure chain ends in); 0 for none.
  std::vector<std::uint32_t> match;
  std::vector<std::uint32_t> depth;
  // Exact forms: those ending at node n are exact_form[exact_begin[n] ..
  // exact_begin[n + 1]); exact_link[n] is the nearest node of n's failure
  // chain (n itself included) where one ends, 0 for none.
  std::vector<std::uint32_t> exact_begin;
  std::vector<std::uint32_t> exact_form;
  std::vector<std::uint32_t> exact_link;
  std::vector<std::string> exact_written;
  std::array<std::uint32_t, 256> root{};
  // The first two bytes of every form in either case (every form is longer
  // than two), and a first byte before the lead byte of a format character:
  // a pair that is none begins no form, and its first byte is passed over.
  std::bitset<65536> begins;
  std::size_t longest = 0;
  // The shortest form: a text of fewer bytes holds none.
  std::size_t shortest = 0;
  std::size_t bytes = 0;  // what the automaton takes of memory
  // The bytes some form holds (folded, as the forms are).
  std::bitset<256> held_bytes;
  // Derived from the trie and its failure links, for an automaton of at most
  // kDenseStepsMost steps: the step from each node on each class of bytes,
  // steps[node * classes + byte_class[c]], failure links followed already
  // (class 0, the bytes no form holds, leads to the root). A text's search
  // then takes one read a byte where it follows a value, as an echoed
  // credential makes it do for every byte it holds.
  std::array<std::uint16_t, 256> byte_class{};
  std::size_t classes = 0;
  std::vector<std::uint32_t> steps;

  // The bytes a form begins with, in either case, where they are few (a
  // value or two held): a text is passed over sixteen bytes at a time to the
  // next of them, where the pairs are read a byte at a time. 0 where there
  // are more.
  std::array<char, masking::kListedBytesMost> first_bytes{};
  std::size_t first_count = 0;

  bool pair_begins_form(unsigned char first, unsigned char second) const {
    return begins[(std::size_t{first} << 8) | second];
  }

  std::uint32_t child(std::uint32_t node, unsigned char c) const {
    if (node == 0) return root[c];
    const auto begin = edge_byte.begin() + edge_begin[node];
    const auto end = edge_byte.begin() + edge_begin[node + 1];
    const auto it = std::lower_bound(begin, end, c);
    return it != end && *it == c ? edge_to[static_cast<std::size_t>(it - edge_byte.begin())] : 0;
  }

  std::uint32_t step(std::uint32_t node, unsigned char c) const {
    if (!steps.empty()) return steps[node * classes + byte_class[c]];
    return linked_step(node, c);
  }

  // The step read from the trie, by failure links.
  std::uint32_t linked_step(std::uint32_t node, unsigned char c) const {
    while (node != 0) {
      if (const std::uint32_t next = child(node, c)) return next;
      node = fail[node];
    }
    return root[c];
  }
};

// The dense table of steps takes at most this many entries (256 KiB): a
// set of a few credentials takes some thousands; a set near the most that is
// held steps by its links instead.
constexpr std::size_t kDenseStepsMost = 64 * 1024;

// `automaton`'s table of steps, from its trie and failure links; `order` is
// every node but the root, each after the node its failure link names.
void build_steps(Automaton& automaton, const std::vector<std::uint32_t>& order) {
  std::size_t classes = 1;
  for (const unsigned char c : automaton.edge_byte)
    if (automaton.byte_class[c] == 0) automaton.byte_class[c] = static_cast<std::uint16_t>(classes++);
  const std::size_t nodes = automaton.fail.size();
  if (nodes * classes > kDenseStepsMost) {
    automaton.byte_class = {};
    return;
  }
  std::vector<unsigned char> representative(classes, 0);
  for (std::size_t c = 0; c < 256; ++c)
    if (automaton.byte_class[c] != 0) representative[automaton.byte_class[c]] = static_cast<unsigned char>(c);
  std::vector<std::uint32_t> steps(nodes * classes, 0);
  for (std::size_t k = 1; k < classes; ++k) steps[k] = automaton.root[representative[k]];
  for (const std::uint32_t node : order) {
    const std::uint32_t* fallback = steps.data() + automaton.fail[node] * classes;
    std::uint32_t* row = steps.data() + node * classes;
    for (std::size_t k = 1; k < classes; ++k) {
      const std::uint32_t next = automaton.child(node, representative[k]);
      row[k] = next != 0 ? next : fallback[k];
    }
  }
  automaton.classes = classes;
  automaton.steps = std::move(steps);
}

std::shared_ptr<const Automaton> build_automaton(const std::vector<std::string>& values) {
  std::vector<Form> forms;
  for (const std::string& value : values)
    for (std::string_view piece : pieces_of(value)) add_forms(piece, forms);

  // The trie, its children as sibling lists in flat arrays: a node costs a
  // few words, with no allocation of its own.
  std::vector<std::uint32_t> first_child(1, 0), next_sibling(1, 0), depth(1, 0), match(1, 0);
  std::vector<unsigned char> byte_of(1, 0);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> exact_ends;  // node, form
  auto out = std::make_shared<Automaton>();
  const auto find_next = [&](std::uint32_t node, unsigned char c) -> std::uint32_t {
    for (std::uint32_t k = first_child[node]; k != 0; k = next_sibling[k])
      if (byte_of[k] == c) return k;
    return 0;
  };
  for (const Form& form : forms) {
    std::uint32_t node = 0;
    for (const char ch : form.text) {
      const auto c = static_cast<unsigned char>(ch);
      std::uint32_t next = find_next(node, c);
      if (next == 0) {
        next = static_cast<std::uint32_t>(byte_of.size());
        byte_of.push_back(c);
        depth.push_back(depth[node] + 1);
        match.push_back(0);
        first_child.push_back(0);
        next_sibling.push_back(first_child[node]);
        first_child[node] = next;
      }
      node = next;
    }
    const auto length = static_cast<std::uint32_t>(form.text.size());
    out->longest = std::max<std::size_t>(out->longest, length);
    out->shortest = out->shortest == 0 ? length : std::min<std::size_t>(out->shortest, length);
    if (form.exact) {
      exact_ends.emplace_back(node, static_cast<std::uint32_t>(out->exact_written.size()));
      out->exact_written.push_back(form.written);
    } else {
      match[node] = std::max(match[node], length);
    }
  }

  const std::size_t count = byte_of.size();
  for (std::size_t node = 1; node < count; ++node) out->held_bytes.set(byte_of[node]);
  out->fail.assign(count, 0);
  std::vector<bool> has_exact(count, false);
  for (const auto& [node, form] : exact_ends) has_exact[node] = true;
  out->exact_link.assign(count, 0);
  // Failure links in breadth-first order, so that a node's link is known
  // before its children's.
  std::vector<std::uint32_t> queue;
  queue.reserve(count);
  for (std::uint32_t k = first_child[0]; k != 0; k = next_sibling[k]) {
    queue.push_back(k);
    if (has_exact[k]) out->exact_link[k] = k;
  }
  for (std::size_t at = 0; at < queue.size(); ++at) {
    const std::uint32_t node = queue[at];
    for (std::uint32_t to = first_child[node]; to != 0; to = next_sibling[to]) {
      std::uint32_t f = out->fail[node];
      std::uint32_t target = 0;
      while (true) {
        target = find_next(f, byte_of[to]);
        if (target != 0 || f == 0) break;
        f = out->fail[f];
      }
      out->fail[to] = target == to ? 0 : target;
      match[to] = std::max(match[to], match[out->fail[to]]);
      out->exact_link[to] = has_exact[to] ? to : out->exact_link[out->fail[to]];
      queue.push_back(to);
    }
  }
  // The pairs as the text may write them, in either case.
  const auto cases = [](unsigned char c) {
    return std::array<unsigned char, 2>{c, c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c};
  };
  std::bitset<256> firsts;
  for (std::uint32_t k = first_child[0]; k != 0; k = next_sibling[k]) {
    const unsigned char first = byte_of[k];
    out->root[first] = k;
    for (const unsigned char written : cases(first)) firsts.set(written);
    for (const unsigned char written : cases(first)) {
      for (std::uint32_t s = first_child[k]; s != 0; s = next_sibling[s])
        for (const unsigned char second : cases(byte_of[s])) out->begins.set((std::size_t{written} << 8) | second);
      // A format character may stand between the first two bytes.
      for (const unsigned char lead : {0xC2, 0xE2, 0xEF}) out->begins.set((std::size_t{written} << 8) | lead);
    }
  }
  if (firsts.count() <= out->first_bytes.size())
    for (std::size_t c = 0; c < 256; ++c)
      if (firsts[c]) out->first_bytes[out->first_count++] = static_cast<char>(c);
  // Children sorted by byte, in flat arrays.
  out->edge_begin.reserve(count + 1);
  out->edge_byte.reserve(count - 1);
  out->edge_to.reserve(count - 1);
  std::vector<std::pair<unsigned char, std::uint32_t>> children;
  for (std::size_t node = 0; node < count; ++node) {
    children.clear();
    for (std::uint32_t k = first_child[node]; k != 0; k = next_sibling[k]) children.emplace_back(byte_of[k], k);
    std::sort(children.begin(), children.end());
    out->edge_begin.push_back(static_cast<std::uint32_t>(out->edge_byte.size()));
    for (const auto& [byte, to] : children) {
      out->edge_byte.push_back(byte);
      out->edge_to.push_back(to);
    }
  }
  out->edge_begin.push_back(static_cast<std::uint32_t>(out->edge_byte.size()));
  build_steps(*out, queue);
  std::sort(exact_ends.begin(), exact_ends.end());
  out->exact_begin.assign(count + 1, 0);
  for (const auto& [node, form] : exact_ends) ++out->exact_begin[node + 1];
  for (std::size_t node = 0; node < count; ++node) out->exact_begin[node + 1] += out->exact_begin[node];
  for (const auto& [node, form] : exact_ends) out->exact_form.push_back(form);
  out->match = std::move(match);
  out->depth = std::move(depth);
  std::size_t written = 0;
  for (const std::string& text : out->exact_written) written += text.capacity();
  out->bytes = sizeof(Automaton) + written +
               sizeof(std::uint32_t) * (out->edge_begin.capacity() + out->edge_to.capacity() + out->fail.capacity() +
                                        out->match.capacity() + out->depth.capacity() + out->exact_begin.capacity() +
                                        out->exact_form.capacity() + out->exact_link.capacity()) +
               out->edge_byte.capacity() + sizeof(std::uint32_t) * out->steps.capacity();
  return out;
}

// ---------------------------------------------------------------------------
// The search of one layer.

struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// What one layer's search found: spans of the layer, and where the head of a
// value the layer ends in begins (the layer's size when it ends in none).
struct LayerFinds {
  std::vector<Span> spans;
  std::size_t head = 0;
};

// The positions of the bytes the automaton took since it left its root, the
// last `longest` of them: a find's first byte is where the text has it, with
// the format characters passed over inside it.
class TakenBytes {
 public:
  explicit TakenBytes(std::size_t longest, std::size_t text_size) {
    std::size_t size = 1;
    while (size < std::min(longest, text_size) + 1) size <<= 1;
    // A layer is searched for each run of base64 and each window of escapes
    // in it, most of them short: their positions fit the object's own array.
    if (size > kept_.size()) {
      long_.resize(size);
      at_ = long_.data();
    }
    mask_ = size - 1;
  }
  TakenBytes(const TakenBytes&) = delete;
  TakenBytes& operator=(const TakenBytes&) = delete;
  void take(std::size_t position) { at_[count_++ & mask_] = position; }
  // The position of the byte taken `back` bytes ago (1 the last one).
  std::size_t before(std::size_t back) const { return at_[(count_ - back) & mask_]; }

 private:
  std::array<std::size_t, 128> kept_;
  std::vector<std::size_t> long_;
  std::size_t* at_ = kept_.data();
  std::size_t mask_ = 0;
  std::size_t count_ = 0;
};

// The first byte of `text` at or after `at` that some form begins with (in
// either case), or the text's size; for an automaton that lists them. No
// byte passed over begins a pair that begins a form, nor is the head of a
// form at the text's end.
std::size_t next_first_byte(const Automaton& automaton, std::string_view text, std::size_t at) {
  const std::size_t found = masking::find_listed_byte(text, at, automaton.first_bytes.data(), automaton.first_count);
  return found == std::string_view::npos ? text.size() : found;
}

LayerFinds search_layer(const Automaton& automaton, std::string_view text) {
  LayerFinds finds;
  std::uint32_t node = 0;
  TakenBytes taken(automaton.longest, text.size());
  const auto begins_at = [&](std::size_t at) {
    return automaton.pair_begins_form(static_cast<unsigned char>(text[at]), static_cast<unsigned char>(text[at + 1]));
  };
  // Whether the exact form `form`, folded, ends at the last byte taken, as
  // written.
  const auto written_here = [&](std::uint32_t form) {
    const std::string& written = automaton.exact_written[form];
    for (std::size_t k = 0; k < written.size(); ++k)
      if (text[taken.before(written.size() - k)] != written[k]) return false;
    return true;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Bytes that begin no form leave the automaton at its root: most of a
    // text is passed over here, told by the pair they begin (the last byte
    // by itself, for the head of a form the text ends in).
    if (node == 0) {
      if (automaton.first_count != 0) {
        // From one byte a form begins with to the next, sixteen bytes at a
        // time where the forms begin with a few bytes (most texts hold none
        // of most of them), to the pair that begins one.
        while ((i = next_first_byte(automaton, text, i)) + 1 < text.size() && !begins_at(i)) ++i;
      } else {
        // Four pairs at a time, then the pair that begins one.
        while (i + 4 < text.size() && !(begins_at(i) | begins_at(i + 1) | begins_at(i + 2) | begins_at(i + 3))) i += 4;
        while (i + 1 < text.size() && !begins_at(i)) ++i;
      }
      if (i + 1 == text.size() && automaton.root[fold(static_cast<unsigned char>(text[i]))] == 0) ++i;
      if (i == text.size()) break;
    }
    if (const std::size_t skip = format_char_at(text, i)) {
      i += skip - 1;
      continue;
    }
    // So is one the text's end cut short: a value's head before it is the
    // head the text ends in.
    if (node != 0 && text.size() - i <= 2 && cut_format_char_at(text, i)) break;
    node = automaton.step(node, fold(static_cast<unsigned char>(text[i])));
    if (node == 0) continue;
    taken.take(i);
    std::size_t length = automaton.match[node];
    for (std::uint32_t at = automaton.exact_link[node]; at != 0;
         at = automaton.exact_link[automaton.fail[at]]) {
      for (std::uint32_t k = automaton.exact_begin[at]; k < automaton.exact_begin[at + 1]; ++k)
        if (automaton.depth[at] > length && written_here(automaton.exact_form[k])) length = automaton.depth[at];
    }
    if (length == 0) continue;
    Span span{taken.before(length), i + 1};
    while (!finds.spans.empty() && span.begin <= finds.spans.back().end) {
      span.begin = std::min(span.begin, finds.spans.back().begin);
      span.end = std::max(span.end, finds.spans.back().end);
      finds.spans.pop_back();
    }
    finds.spans.push_back(span);
  }
  finds.head = node == 0 ? text.size() : taken.before(automaton.depth[node]);
  if (!finds.spans.empty() && finds.spans.back().end == text.size())
    finds.head = std::min(finds.head, finds.spans.back().begin);
  return finds;
}

// ---------------------------------------------------------------------------
// Base64 runs.

constexpr std::array<std::int8_t, 256> base64_values() {
  std::array<std::int8_t, 256> out{};
  for (auto& v : out) v = -1;
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int k = 0; k < 64; ++k) out[static_cast<unsigned char>(alphabet[k])] = static_cast<std::int8_t>(k);
  out['-'] = 62;  // the URL-safe alphabet's
  out['_'] = 63;
  return out;
}
constexpr std::array<std::int8_t, 256> kBase64Value = base64_values();

bool is_base64_char(char c) { return kBase64Value[static_cast<unsigned char>(c)] >= 0; }

std::size_t line_end_at(std::string_view text, std::size_t at) {
  if (at < text.size() && text[at] == '\n') return 1;
  if (at + 1 < text.size() && text[at] == '\r' && text[at + 1] == '\n') return 2;
  return 0;
}

// A run of base64: where it begins and ends (its fill included), how many
// characters it has, whether it has both cases (a run of one case is a
// word, a number or a hexadecimal id) and whether it holds a "+".
struct Base64Run {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t characters = 0;
  bool mixed = false;
  bool plus = false;
};

// What a byte is to a run of base64: one of its characters, which case, and a "+".
enum : unsigned char { kBase64Char = 1, kUpperChar = 2, kLowerChar = 4, kPlusChar = 8 };
constexpr std::array<unsigned char, 256> base64_classes() {
  std::array<unsigned char, 256> out{};
  for (std::size_t c = 0; c < 256; ++c) {
    if (kBase64Value[c] >= 0) out[c] |= kBase64Char;
    if (c >= 'A' && c <= 'Z') out[c] |= kUpperChar;
    if (c >= 'a' && c <= 'z') out[c] |= kLowerChar;
    if (c == '+') out[c] |= kPlusChar;
  }
  return out;
}
constexpr std::array<unsigned char, 256> kBase64Class = base64_classes();

// The run that begins at `at`, which holds a base64 character.
Base64Run base64_run(std::string_view text, std::size_t at) {
  Base64Run run;
  run.begin = at;
  unsigned char seen = 0;
  while (true) {
    const std::size_t line_start = at;
    while (at < text.size()) {
      const unsigned char kind = kBase64Class[static_cast<unsigned char>(text[at])];
      if (!(kind & kBase64Char)) break;
      seen |= kind;
      ++at;
    }
    const std::size_t line = at - line_start;
    run.characters += line;
    const std::size_t line_end = line_end_at(text, at);
    // The next line goes on with the run where it begins with a character
    // of the standard alphabet: a line of "-" begins a boundary or an armour.
    if (line_end == 0 || line < kBase64LineMin || line % 4 != 0 || at + line_end >= text.size() ||
        !is_base64_char(text[at + line_end]) || text[at + line_end] == '-' || text[at + line_end] == '_')
      break;
    at += line_end;
  }
  while (at < text.size() && text[at] == '=') ++at;
  run.end = at;
  run.mixed = (seen & kUpperChar) && (seen & kLowerChar);
  run.plus = (seen & kPlusChar) != 0;
  return run;
}

// The bytes a run decodes to, read as text, in `out`: false where they are not (a
// control character other than white space, a byte UTF-8 does not allow
// where it stands), told from the first such byte on. A value is held as
// text, and a run that decodes to anything else (a word, an id, a file's
// bytes) holds none; most such runs are told from their first group. The
// last character may be cut short where the text was (`cut`).
bool base64_text(std::string_view text, const Base64Run& run, bool cut, std::string& out) {
  out.clear();
  std::uint32_t bits = 0;
  int count = 0;
  int continuing = 0;  // continuation bytes the character still needs
  const auto take = [&](unsigned char b) {
    if (continuing > 0) {
      if ((b & 0xC0) != 0x80) return false;
      --continuing;
    } else if (b < 0x80) {
      if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') return false;
    } else if (b >= 0xC2 && b <= 0xF4) {
      continuing = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
    } else {
      return false;
    }
    out.push_back(static_cast<char>(b));
    return true;
  };
  for (std::size_t at = run.begin; at < run.end; ++at) {
    const std::int8_t value = kBase64Value[static_cast<unsigned char>(text[at])];
    if (value < 0) continue;  // a line end or the fill
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    if (++count == 4) {
      if (!take(static_cast<unsigned char>(bits >> 16)) || !take(static_cast<unsigned char>(bits >> 8)) ||
          !take(static_cast<unsigned char>(bits)))
        return false;
      if (out.size() == 3) out.reserve(run.characters / 4 * 3 + 2);
      bits = 0;
      count = 0;
    }
  }
  if (count >= 2 && !take(static_cast<unsigned char>(bits >> (6 * count - 8)))) return false;
  if (count == 3 && !take(static_cast<unsigned char>(bits >> 2))) return false;
  return continuing == 0 || cut;
}

// How many bytes `characters` characters of base64 decode to.
constexpr std::size_t base64_bytes(std::size_t characters) {
  const std::size_t rest = characters % 4;
  return characters / 4 * 3 + (rest >= 2 ? rest - 1 : 0);
}

// ---------------------------------------------------------------------------
// The layers of a text.

struct Finds {
  std::vector<Span> spans;  // in order, apart: what the masking replaces
  std::size_t cut = 0;      // held_secret_cut's answer, where it was asked
  // Where it was asked, the spans of the text read as cut short too (a value
  // whose last bytes the end left out, decoded as far as it goes), merged
  // with `spans`: they only move the cut, never the masking.
  std::vector<Span> as_cut;
};

// `spans` in order, those that meet or touch joined, in place. They come as
// a few runs each in order (a layer's own finds, its base64 runs', each
// layer's below), which are merged as they stand rather than sorted.
void merge_spans(std::vector<Span>& spans) {
  const auto before = [](const Span& a, const Span& b) { return a.begin != b.begin ? a.begin < b.begin : a.end > b.end; };
  const auto descent = std::is_sorted_until(spans.begin(), spans.end(), before);
  std::vector<std::size_t> runs;
  if (descent != spans.end()) {
    runs = {0, static_cast<std::size_t>(descent - spans.begin())};
    for (std::size_t i = runs.back() + 1; i < spans.size(); ++i)
      if (before(spans[i], spans[i - 1])) runs.push_back(i);
  }
  while (runs.size() > 1) {
    std::vector<std::size_t> merged;
    for (std::size_t k = 0; k < runs.size(); k += 2) {
      merged.push_back(runs[k]);
      if (k + 1 == runs.size()) break;
      const std::size_t end = k + 2 < runs.size() ? runs[k + 2] : spans.size();
      std::inplace_merge(spans.begin() + static_cast<std::ptrdiff_t>(runs[k]),
                         spans.begin() + static_cast<std::ptrdiff_t>(runs[k + 1]),
                         spans.begin() + static_cast<std::ptrdiff_t>(end), before);
    }
    runs = std::move(merged);
  }
  std::size_t kept = 0;
  for (const Span& span : spans) {
    if (kept > 0 && span.begin <= spans[kept - 1].end) spans[kept - 1].end = std::max(spans[kept - 1].end, span.end);
    else spans[kept++] = span;
  }
  spans.resize(kept);
}

// Whether `escape` is the JSON escape of a high surrogate ("\uD800" to
// "\uDBFF"): the first half of a character past the basic plane.
bool high_surrogate_escape(std::string_view escape) {
  const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  return escape.size() == 6 && escape[0] == '\\' && escape[1] == 'u' && (escape[2] | 0x20) == 'd' &&
         std::string_view("89abAB").find(escape[3]) != std::string_view::npos && hex(escape[4]) && hex(escape[5]);
}

// Where an escape the text's end cut short begins (a backslash, "\u" and
// fewer than four digits, "%" and fewer than two, "&" and a reference
// without its ";"), or the text's size. A high surrogate's escape left
// without its low half (before such an escape, or at the end) stands for no
// character yet, and goes with it.
std::size_t cut_escape_at(std::string_view text) {
  // Only the last twelve bytes can hold it: the rest is not looked at.
  const std::size_t from = text.size() > 12 ? text.size() - 12 : 0;
  std::size_t at = text.size();
  if (const std::size_t found = text.substr(from).find_last_of("\\%&"); found != std::string_view::npos) {
    const std::size_t mark = from + found;
    const std::string_view tail = text.substr(mark);
    const auto all_of = [](std::string_view s, auto&& pred) { return std::all_of(s.begin(), s.end(), pred); };
    const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    const auto name = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '#'; };
    if ((tail[0] == '\\' && (tail.size() == 1 || (tail[1] == 'u' && tail.size() < 6 && all_of(tail.substr(2), hex)))) ||
        (tail[0] == '%' && tail.size() < 3 && all_of(tail.substr(1), hex)) ||
        (tail[0] == '&' && all_of(tail.substr(1), name)))
      at = mark;
  }
  if (at >= 6 && high_surrogate_escape(text.substr(at - 6, 6))) return at - 6;
  return at;
}

// The kind of the escape a mark begins.
unsigned escape_kind(char mark) {
  return mark == '\\' ? masking::kBackslashEscapes
         : mark == '%' ? masking::kPercentEscapes
                       : masking::kReferenceEscapes;
}

// Whether a byte may stand in a run of base64: one of its characters, its
// fill or a line end, which a run may go on across. Any other byte ends a
// run wherever it stands.
bool may_stand_in_run(char c) { return is_base64_char(c) || c == '=' || c == '\r' || c == '\n'; }

// The bytes of a decoded layer's window that its escapes were decoded to
// (the view's escapes the window holds, in order, with the window's offset
// in the view): the rest of the window is the layer above as it stands.
struct DecodedBytes {
  std::span<const masking::DecodedView::Escaped> escapes;
  std::size_t window_begin = 0;
};

class Reader {
 public:
  explicit Reader(const Automaton& automaton) : automaton_(automaton) {}

  // Every find in `text` and its layers, as spans of `text`; with `cut`, the
  // place a cut text must end at as well, read in the same pass. The spans
  // are the same either way. `depth` is the layer `text` is; for a window of
  // a decoded layer, `decoded` says where it differs from the layer it was
  // decoded from (none for the text itself).
  Finds read(std::string_view text, bool with_base64, bool want_cut, int depth = 0,
             const DecodedBytes* decoded = nullptr) {
    Finds out;
    out.cut = text.size();
    const auto add_as_cut = [&](Span span) {
      if (want_cut && span.end > span.begin) out.as_cut.push_back(span);
    };
    const auto add = [&](Span span) {
      if (span.end <= span.begin) return;
      out.spans.push_back(span);
      add_as_cut(span);
    };
    const auto cut_at = [&](std::size_t at, std::string_view) { out.cut = std::min(out.cut, at); };
    const LayerFinds found = search_layer(automaton_, text);
    for (const Span& span : found.spans) add(span);
    if (want_cut) {
      out.cut = std::min(out.cut, found.head);
      // The text's end may cut an escape short: the text then ends in a
      // value's head before it.
      const std::size_t escape = cut_escape_at(text);
      if (escape < text.size()) {
        const std::size_t head = search_layer(automaton_, text.substr(0, escape)).head;
        if (head < escape) out.cut = std::min(out.cut, head);
      }
    }
    if (with_base64) read_base64(text, want_cut, decoded, add, add_as_cut, cut_at);
    masking::DecodedView view;
    unsigned kinds = 0;
    if (depth + 1 < kMaxLayers && masking::decode_view(text, view, kDecoded, &kinds)) {
      // A layer of escapes of one kind beside marks of another kind written
      // as themselves (an XML text holding a backslash, a JSON string a
      // "%41") is read once more with only each kind decoded.
      if (kinds != masking::kBackslashEscapes && kinds != masking::kPercentEscapes &&
          kinds != masking::kReferenceEscapes)
        for (const unsigned kind :
             {masking::kBackslashEscapes, masking::kPercentEscapes, masking::kReferenceEscapes}) {
          if (!(kinds & kind)) continue;
          masking::DecodedView& alone = alone_;
          decoded_alone(text, view, kind, alone);
          masking::DecodedView::Cursor cursor(alone);
          for (const Span& span : search_layer(automaton_, alone.text).spans)
            add(Span{cursor.text_begin(span.begin), cursor.text_end(span.end)});
        }
      // The layer below is read only around its escapes: elsewhere it is
      // the text itself, read already. Its finds come in its order.
      masking::DecodedView::Cursor cursor(view);
      const auto escape_from = [&](std::size_t at) {
        return static_cast<std::size_t>(
            std::partition_point(view.escapes.begin(), view.escapes.end(),
                                 [at](const masking::DecodedView::Escaped& e) { return e.view_at < at; }) -
            view.escapes.begin());
      };
      for (const auto& [begin, end] : windows(view)) {
        const std::string_view window = std::string_view(view.text).substr(begin, end - begin);
        const bool last = want_cut && end == view.text.size();
        const std::size_t first = escape_from(begin);
        const DecodedBytes here{std::span(view.escapes).subspan(first, escape_from(end) - first), begin};
        const Finds inner = read(window, with_base64, last, depth + 1, &here);
        const auto outer = [&](const Span& span) {
          return Span{cursor.text_begin(begin + span.begin), cursor.text_end(begin + span.end)};
        };
        for (const Span& span : inner.spans) add(outer(span));
        for (const Span& span : inner.as_cut) add_as_cut(outer(span));
        if (inner.cut < window.size()) out.cut = std::min(out.cut, cursor.text_begin(begin + inner.cut));
      }
    }
    merge_spans(out.spans);
    if (want_cut) {
      merge_spans(out.as_cut);
      if (!out.as_cut.empty() && out.as_cut.back().end == text.size())
        out.cut = std::min(out.cut, out.as_cut.back().begin);
      // A cut inside a find takes the find whole: its part before the cut
      // would not be found again and would stay as written (a value whose
      // head is also its tail, followed by more of its head).
      const auto after = std::upper_bound(out.as_cut.begin(), out.as_cut.end(), out.cut,
                                          [](std::size_t at, const Span& span) { return at < span.end; });
      if (after != out.as_cut.end() && after->begin < out.cut) out.cut = after->begin;
    }
    return out;
  }

 private:
  // `text` with only its escapes of `kind` decoded, in `out`: read from the
  // decoding of every kind, `view`, where decoding the text once more would
  // cost as much again. The decoding of one kind stops at the marks the
  // decoding of all does (no escape holds another's mark inside it, and a
  // pair of backslashes is taken whole either way, as an escape or as
  // written), and decodes each of its kind to the same bytes; every other
  // escape it leaves as the text writes it.
  static void decoded_alone(std::string_view text, const masking::DecodedView& view, unsigned kind,
                            masking::DecodedView& out) {
    out.text.clear();
    out.escapes.clear();
    out.text.reserve(text.size());
    std::size_t copied = 0;  // the text's bytes copied so far
    for (const masking::DecodedView::Escaped& e : view.escapes) {
      if (escape_kind(text[e.text_at]) != kind) continue;
      out.text.append(text.substr(copied, e.text_at - copied));
      const std::size_t at = out.text.size();
      out.text.append(view.text, e.view_at, e.view_length);
      out.escapes.push_back({at, e.view_length, e.text_at, e.text_length});
      copied = e.text_at + e.text_length;
    }
    out.text.append(text.substr(copied));
  }

  // The stretches of a decoded layer to read: each escape with what a find
  // through it may hold around it (the longest form, written as escapes of
  // any layer above: twelve bytes a character at most), widened to the
  // whole runs of base64 it touches, stretches that meet joined.
  std::vector<std::pair<std::size_t, std::size_t>> windows(const masking::DecodedView& view) const {
    const std::string_view text = view.text;
    const std::size_t margin = automaton_.longest * kEscapedBytesMost;
    const auto in_run = [&](std::size_t at) { return may_stand_in_run(text[at]); };
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (const masking::DecodedView::Escaped& e : view.escapes) {
      std::size_t begin = e.view_at > margin ? e.view_at - margin : 0;
      std::size_t end = std::min(text.size(), e.view_at + e.view_length + margin);
      if (!out.empty() && begin <= out.back().second) {
        out.back().second = std::max(out.back().second, end);
        continue;
      }
      out.emplace_back(begin, end);
    }
    std::vector<std::pair<std::size_t, std::size_t>> joined;
    for (auto [begin, end] : out) {
      const std::size_t floor = joined.empty() ? 0 : joined.back().second;
      while (begin > floor && in_run(begin - 1)) --begin;
      while (end < text.size() && in_run(end)) ++end;
      if (!joined.empty() && begin <= joined.back().second) joined.back().second = std::max(joined.back().second, end);
      else joined.emplace_back(begin, end);
    }
    return joined;
  }

  // Each run of base64 in the layer decoded and read with its layers: a run
  // that holds a value is masked whole, and one the cut text ends in, that
  // decodes to a value's head (or holds one, read as cut), goes with the cut.
  // A run that the layer above holds as it stands, with the bytes that bound
  // it, was read there to the same spans and is passed over.
  template <class Add, class AddAsCut, class CutAt>
  void read_base64(std::string_view layer, bool want_cut, const DecodedBytes* from_above, Add& add,
                   AddAsCut& add_as_cut, CutAt& cut_at) {
    // One string for every run's bytes in turn (their reading reads no base64).
    std::string decoded;
    std::size_t next_escape = 0;
    const auto read_above = [&](const Base64Run& run) {
      if (!from_above || run.begin == 0 || run.end >= layer.size() || may_stand_in_run(layer[run.begin - 1]) ||
          may_stand_in_run(layer[run.end]))
        return false;
      const std::span<const masking::DecodedView::Escaped> escapes = from_above->escapes;
      const std::size_t from = from_above->window_begin + run.begin - 1;
      const std::size_t to = from_above->window_begin + run.end + 1;
      while (next_escape < escapes.size() && escapes[next_escape].view_at + escapes[next_escape].view_length <= from)
        ++next_escape;
      return next_escape == escapes.size() || escapes[next_escape].view_at >= to;
    };
    // In a decoded layer, the stretch from a byte that stands in no run to
    // the last such byte before the next escape holds only bytes the layer
    // above writes as they stand, between the same two bounds; no run crosses
    // either bound (nor does one end at the layer's end inside it), so the
    // runs inside are the above layer's runs of the same bytes, read there
    // (or, by the same rule, further up) to the same spans. The reading goes
    // on from the second bound.
    std::size_t escape_ahead = 0;
    const auto past_stretch = [&](std::size_t at) {
      const std::span<const masking::DecodedView::Escaped> escapes = from_above->escapes;
      while (escape_ahead < escapes.size() &&
             escapes[escape_ahead].view_at + escapes[escape_ahead].view_length <= from_above->window_begin + at)
        ++escape_ahead;
      const std::size_t next = escape_ahead < escapes.size()
                                   ? std::min(layer.size(), escapes[escape_ahead].view_at - from_above->window_begin)
                                   : layer.size();
      std::size_t bound = next;
      while (bound > at + 1 && may_stand_in_run(layer[bound - 1])) --bound;
      return bound > at + 1 ? bound - 1 : at;
    };
    for (std::size_t at = 0; at < layer.size();) {
      if (!(kBase64Class[static_cast<unsigned char>(layer[at])] & kBase64Char)) {
        if (from_above && !may_stand_in_run(layer[at])) at = past_stretch(at);
        ++at;
        continue;
      }
      // A run of one line that no reading of runs reads (most of a text's
      // words: too few bytes for any form, or of one case) is passed over
      // where it stands: no line and no fill goes on with it, it is not the
      // run a cut text ends in (none is asked for, or a byte follows it),
      // and none read from after its words is longer or of more cases.
      std::size_t line = at;
      unsigned char seen = 0;
      for (; line < layer.size(); ++line) {
        const unsigned char kind = kBase64Class[static_cast<unsigned char>(layer[line])];
        if (!(kind & kBase64Char)) break;
        seen |= kind;
      }
      const bool mixed = (seen & kUpperChar) && (seen & kLowerChar);
      if ((line < layer.size() ? !may_stand_in_run(layer[line]) : !want_cut) &&
          (line - at < kBase64RunMin || !mixed || base64_bytes(line - at) < automaton_.shortest)) {
        at = line;
        continue;
      }
      const Base64Run run = base64_run(layer, at);
      at = run.end;
      if (read_above(run)) continue;
      read_run(layer, run, want_cut, decoded, add, add_as_cut, cut_at);
      // A form's encoding writes a space as "+", a character of base64: a
      // run that begins with words joined so ("Basic+…") is read from after
      // each of its first words as well.
      std::size_t word = run.begin;
      for (std::size_t words = 0; run.plus && words < kPlusJoinedWordsMost; ++words) {
        std::size_t end = word;
        while (end < run.end && (kBase64Class[static_cast<unsigned char>(layer[end])] & (kUpperChar | kLowerChar)))
          ++end;
        if (end == word || end + 1 >= run.end || layer[end] != '+') break;
        word = end + 1;
        if (is_base64_char(layer[word]))
          read_run(layer, base64_run(layer, word), want_cut, decoded, add, add_as_cut, cut_at);
      }
    }
  }

  // One run: read where it holds a value, and, where the cut text ends in
  // it, read once more as cut short, for the cut alone.
  template <class Add, class AddAsCut, class CutAt>
  void read_run(std::string_view layer, const Base64Run& run, bool want_cut, std::string& decoded, Add& add,
                AddAsCut& add_as_cut, CutAt& cut_at) {
    const Span whole{run.begin, run.end};
    // A run that decodes to fewer bytes than the shortest form holds none
    // (the layers of its escapes are shorter still): most runs of a text
    // (its words, a header's name) are told so from their length, before
    // any is decoded.
    if (run.characters >= kBase64RunMin && run.mixed && base64_bytes(run.characters) >= automaton_.shortest &&
        base64_text(layer, run, false, decoded) && !read(decoded, false, false).spans.empty())
      add(whole);
    if (!want_cut || run.end != layer.size() || run.characters < 4) return;
    if (!base64_text(layer, run, true, decoded)) return;
    const Finds inner = read(decoded, false, true);
    if (!inner.as_cut.empty()) add_as_cut(whole);
    if (inner.cut + kBase64CutMinBytes <= decoded.size()) cut_at(run.begin, layer);
  }

  const Automaton& automaton_;
  // The layer of one kind of escapes, one string for each in turn (its
  // reading reads no layer below it).
  masking::DecodedView alone_;
};

Finds find_all(const Automaton& automaton, std::string_view text, bool want_cut) {
  Reader reader(automaton);
  return reader.read(text, true, want_cut);
}

// Bytes every layer reads as themselves: no escape holds one (an escape is
// a backslash, "%" or "&" with quotes, "/", ";", "#", letters or digits), nor
// a run of base64 or a line of one. Where no form holds one either, nothing
// found reaches across it in any layer (a layer writes it as it stands, and
// an escape, a run and a find stop before it), every search stands at its
// root after it, and the decoding of the text after it is the decoding of
// what the whole text has there.
constexpr std::array<bool, 256> parting_bytes() {
  std::array<bool, 256> out{};
  for (const char c : std::string_view(" ,:{}[]<>()")) out[static_cast<unsigned char>(c)] = true;
  return out;
}
constexpr std::array<bool, 256> kPartingByte = parting_bytes();

// Where the reading that places a cut begins: after the last byte of `text`
// that parts every reading and that no form of a held value holds. What
// stands before it can hold no head the text ends in, nor a find that
// reaches the end, so the cut is read from what follows it alone; 0 where
// the text has none.
std::size_t cut_reading_start(const Automaton& automaton, std::string_view text) {
  for (std::size_t at = text.size(); at > 0; --at) {
    const auto c = static_cast<unsigned char>(text[at - 1]);
    if (kPartingByte[c] && !automaton.held_bytes[c]) return at;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// The set of held values.

class Registry {
 public:
  // Holds each value under its holder (a value out of bounds releases its
  // holder), as one change of the set.
  void hold(const std::vector<std::pair<std::string, std::string>>& held) {
    std::unique_lock lock(mutex_);
    bool changed = false;
    for (const auto& [holder, value] : held) {
      auto it = holders_.find(holder);
      if (value.size() < kHeldSecretMinBytes || value.size() > kHeldSecretBytes) {
        if (it != holders_.end()) {
          changed |= forget_locked(it->second.value);
          holders_.erase(it);
        }
        continue;
      }
      if (it != holders_.end() && it->second.value == value) continue;
      if (it != holders_.end()) {
        changed |= forget_locked(it->second.value);
        holders_.erase(it);
      }
      changed |= count_locked(value);
      holders_.emplace(holder, Entry{value, next_order_++});
      bytes_ += value.size();
      while (holders_.size() > kHeldSecretHolders || bytes_ > kHeldSecretBytes) {
        auto oldest = std::min_element(holders_.begin(), holders_.end(), [](const auto& a, const auto& b) {
          return a.second.order < b.second.order;
        });
        changed |= forget_locked(oldest->second.value);
        holders_.erase(oldest);
      }
    }
    if (changed) rebuild(lock);
  }

  template <class Pred>
  void release(Pred&& released) {
    std::unique_lock lock(mutex_);
    bool changed = false;
    for (auto it = holders_.begin(); it != holders_.end();) {
      if (!released(it->first)) {
        ++it;
        continue;
      }
      changed |= forget_locked(it->second.value);
      it = holders_.erase(it);
    }
    if (changed) rebuild(lock);
  }

  bool held(std::string_view value) {
    std::lock_guard lock(mutex_);
    return values_.contains(std::string(value));
  }

  std::shared_ptr<const Automaton> automaton() {
    std::lock_guard lock(mutex_);
    return automaton_;
  }

  std::uint64_t generation() {
    std::lock_guard lock(mutex_);
    return installed_generation_;
  }

  std::uint64_t builds() const { return builds_.load(); }

 private:
  struct Entry {
    std::string value;
    std::uint64_t order = 0;
  };

  // Whether the set of distinct values grew.
  bool count_locked(std::string_view value) { return ++values_[std::string(value)] == 1; }
  // Whether it shrank.
  bool forget_locked(const std::string& value) {
    bytes_ -= value.size();
    auto it = values_.find(value);
    if (--it->second > 0) return false;
    values_.erase(it);
    return true;
  }

  // Builds the automaton of the values now held outside the lock and puts it
  // in place unless one built from a later set is there already; the caller's
  // change is in force for every masking once this returns. The automaton it
  // replaces goes with the last masking that reads it; a large one's pages go
  // back to the system then.
  void rebuild(std::unique_lock<std::mutex>& lock) {
    const std::uint64_t generation = ++generation_;
    std::vector<std::string> values;
    values.reserve(values_.size());
    for (const auto& [value, count] : values_) values.push_back(value);
    lock.unlock();
    std::shared_ptr<const Automaton> built = values.empty() ? nullptr : build_automaton(values);
    builds_.fetch_add(1);
    lock.lock();
    std::shared_ptr<const Automaton> replaced;
    if (generation > installed_generation_) {
      installed_generation_ = generation;
      replaced = std::exchange(automaton_, std::move(built));
    }
    lock.unlock();
    const bool large = replaced && replaced->bytes >= kTrimAfterBytes;
    replaced.reset();
    if (large) malloc_trim(0);
  }

  // An automaton this large leaves the allocator's free lists to the system.
  static constexpr std::size_t kTrimAfterBytes = 1024 * 1024;

  std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> holders_;
  std::map<std::string, int> values_;  // distinct values, with their holders' count
  std::size_t bytes_ = 0;
  std::uint64_t next_order_ = 0;
  std::uint64_t generation_ = 0;
  std::uint64_t installed_generation_ = 0;
  std::atomic<std::uint64_t> builds_{0};
  std::shared_ptr<const Automaton> automaton_;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace
}  // namespace held_values

using held_values::find_all;
using held_values::registry;
using held_values::Finds;
using held_values::Span;

void hold_secret(std::string_view holder, std::string_view value) {
  registry().hold({{std::string(holder), std::string(value)}});
}

void release_secret(std::string_view holder) {
  registry().release([&](const std::string& name) { return name == holder; });
}

void release_secrets_under(std::string_view prefix) {
  registry().release([&](const std::string& name) { return name.starts_with(prefix); });
}

bool is_held_secret(std::string_view value) { return registry().held(value); }

std::uint64_t held_secrets_generation() { return registry().generation(); }

std::uint64_t held_secrets_builds() { return registry().builds(); }

std::size_t held_secrets_search_bytes() {
  const auto automaton = registry().automaton();
  return automaton ? automaton->bytes : 0;
}

namespace {

std::string next_holder() {
  static std::atomic<std::uint64_t> next{0};
  return "held/" + std::to_string(next.fetch_add(1));
}

}  // namespace

HeldSecret::HeldSecret(std::string_view value) : holder_(next_holder()) { hold_secret(holder_, value); }

HeldSecret::~HeldSecret() { release_secret(holder_); }

HeldSecrets::HeldSecrets(const std::vector<std::string>& values) {
  std::vector<std::pair<std::string, std::string>> held;
  for (const std::string& value : values) {
    if (value.size() < kHeldSecretMinBytes) continue;
    holders_.push_back(next_holder());
    held.emplace_back(holders_.back(), value);
  }
  if (!held.empty()) registry().hold(held);
}

HeldSecrets::~HeldSecrets() {
  if (holders_.empty()) return;
  std::sort(holders_.begin(), holders_.end());
  registry().release(
      [&](const std::string& name) { return std::binary_search(holders_.begin(), holders_.end(), name); });
}

std::string mask_held_secrets(std::string_view text, std::string_view marker) {
  const auto automaton = registry().automaton();
  if (!automaton) return std::string(text);
  const Finds finds = find_all(*automaton, text, false);
  if (finds.spans.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size() + finds.spans.size() * marker.size());
  std::size_t copied = 0;
  for (const Span& span : finds.spans) {
    out.append(text.substr(copied, span.begin - copied));
    out.append(marker);
    copied = span.end;
  }
  out.append(text.substr(copied));
  return out;
}

std::size_t held_secret_cut(std::string_view text) {
  const auto automaton = registry().automaton();
  if (!automaton) return text.size();
  const std::size_t from = held_values::cut_reading_start(*automaton, text);
  return from + find_all(*automaton, text.substr(from), true).cut;
}

std::size_t held_secret_cut_read_whole(std::string_view text) {
  const auto automaton = registry().automaton();
  return automaton ? find_all(*automaton, text, true).cut : text.size();
}

}  // namespace vestrano
