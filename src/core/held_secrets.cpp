#include "core/held_secrets.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/base64.hpp"

namespace vestrano {
// Apart from the rest of the core, whose files share one unit in a unity build.
namespace held_values {
namespace {

// ---------------------------------------------------------------------------
// The forms of one value, as the masking reads texts: each escaping a peer's
// writer may apply (and one escaping inside another, as a JSON body quoted in
// a JSON string), and the stretches of base64 that the value alone decides,
// at each of the three places it can start within a group of three bytes.

struct Form {
  std::string text;
  bool base64 = false;
};

constexpr char kUpperHex[] = "0123456789ABCDEF";
constexpr char kLowerHex[] = "0123456789abcdef";

bool is_alnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The code point of valid UTF-8 at `at` and its length, or none (0).
std::pair<std::uint32_t, std::size_t> utf8_at(std::string_view s, std::size_t at) {
  const auto b = static_cast<unsigned char>(s[at]);
  const std::size_t length = b >= 0xF0 && b < 0xF5 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
  if (length == 0 || at + length > s.size()) return {0, 0};
  std::uint32_t code = b & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto c = static_cast<unsigned char>(s[at + k]);
    if ((c & 0xC0) != 0x80) return {0, 0};
    code = (code << 6) | (c & 0x3F);
  }
  return {code, length};
}

void append_u_escape(std::string& out, std::uint32_t unit, const char* hex) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(hex[(unit >> shift) & 0xF]);
}

enum JsonStyle : unsigned { kJsonPlain = 0, kJsonSlash = 1, kJsonAscii = 2, kJsonUpper = 4 };

// As a JSON string's content: the quotation mark, the backslash and control
// characters always; "/" and everything past ASCII as the style says.
std::string json_escaped(std::string_view s, unsigned style) {
  const char* hex = (style & kJsonUpper) ? kUpperHex : kLowerHex;
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80 && (style & kJsonAscii)) {
      const auto [code, length] = utf8_at(s, i);
      if (length > 0) {
        if (code >= 0x10000) {
          append_u_escape(out, 0xD800 + ((code - 0x10000) >> 10), hex);
          append_u_escape(out, 0xDC00 + ((code - 0x10000) & 0x3FF), hex);
        } else {
          append_u_escape(out, code, hex);
        }
        i += length;
        continue;
      }
    }
    ++i;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '/':
        out += (style & kJsonSlash) ? "\\/" : "/";
        break;
      default:
        if (c < 0x20) append_u_escape(out, c, hex);
        else out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

enum class XmlStyle { Text, Named, NamedNumericApostrophe, Numeric };

std::string xml_escaped(std::string_view s, XmlStyle style) {
  std::string out;
  for (char c : s) {
    const bool numeric = style == XmlStyle::Numeric;
    switch (c) {
      case '&': out += numeric ? "&#38;" : "&amp;"; break;
      case '<': out += numeric ? "&#60;" : "&lt;"; break;
      case '>': out += numeric ? "&#62;" : "&gt;"; break;
      case '"': out += style == XmlStyle::Text ? "\"" : numeric ? "&#34;" : "&quot;"; break;
      case '\'':
        out += style == XmlStyle::Text ? "'" : style == XmlStyle::Named ? "&apos;" : "&#39;";
        break;
      default: out.push_back(c);
    }
  }
  return out;
}

enum class Percent { Unreserved, UnreservedLower, Form, Component };

// Percent-encoded as a URL's writer does it: RFC 3986's unreserved
// characters kept (upper- or lower-case hexadecimal digits), a form's
// ("*" kept, space as "+"), or a script's encodeURIComponent ("!'()*" kept).
std::string percent_encoded(std::string_view s, Percent style) {
  const std::string_view kept = style == Percent::Form        ? "*-._"
                                : style == Percent::Component ? "-_.!~*'()"
                                                              : "-._~";
  const char* hex = style == Percent::UnreservedLower ? kLowerHex : kUpperHex;
  std::string out;
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_alnum(c) || kept.find(ch) != std::string_view::npos) {
      out.push_back(ch);
    } else if (style == Percent::Form && ch == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 0xF]);
    }
  }
  return out;
}

// The base64 characters that the value's own bits decide, whatever bytes
// stand before it (a Basic pair's user name) or after it, at each of the
// three offsets within a group; in the standard and the URL-safe alphabet.
void add_base64_stretches(std::string_view value, std::vector<Form>& forms) {
  for (std::size_t offset = 0; offset < 3; ++offset) {
    const std::string encoded = base64::encode(std::string(offset, '\0') + std::string(value));
    const std::size_t first = (8 * offset + 5) / 6;
    const std::size_t last = 8 * (offset + value.size()) / 6;
    if (last <= first || last - first < kHeldSecretMinBytes) continue;
    std::string stretch = encoded.substr(first, last - first);
    std::string url = stretch;
    for (char& c : url) c = c == '+' ? '-' : c == '/' ? '_' : c;
    forms.push_back({std::move(stretch), true});
    forms.push_back({std::move(url), true});
  }
}

std::vector<Form> forms_of(std::string_view value) {
  std::vector<Form> forms;
  std::set<std::string> written;
  const auto add = [&](std::string text) {
    if (written.insert(text).second) forms.push_back({std::move(text), false});
  };
  add(std::string(value));
  std::vector<std::string> once;
  for (unsigned style : std::initializer_list<unsigned>{kJsonPlain, kJsonSlash, kJsonAscii, kJsonAscii | kJsonUpper,
                                                        kJsonAscii | kJsonSlash})
    once.push_back(json_escaped(value, style));
  for (XmlStyle style : {XmlStyle::Text, XmlStyle::Named, XmlStyle::NamedNumericApostrophe, XmlStyle::Numeric})
    once.push_back(xml_escaped(value, style));
  for (Percent style : {Percent::Unreserved, Percent::UnreservedLower, Percent::Form, Percent::Component})
    once.push_back(percent_encoded(value, style));
  for (const std::string& text : once) add(text);
  // One escaping inside another: a JSON string within a JSON string, a
  // value escaped for XML or a URL and then quoted in JSON, and the reverse.
  const std::string json = json_escaped(value, kJsonPlain);
  add(json_escaped(json, kJsonPlain));
  add(xml_escaped(json, XmlStyle::Named));
  add(percent_encoded(json, Percent::Unreserved));
  add(json_escaped(xml_escaped(value, XmlStyle::Named), kJsonPlain));
  add(json_escaped(percent_encoded(value, Percent::Unreserved), kJsonPlain));
  std::vector<Form> stretches;
  add_base64_stretches(value, stretches);
  for (Form& form : stretches)
    if (written.insert(form.text).second) forms.push_back(std::move(form));
  return forms;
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
// Every form of every held value in one Aho-Corasick automaton: one step per
// byte of a text (the failure links cost no more than the steps taken), so
// that the number of values does not multiply the cost of a text.

struct Automaton {
  // Node n's edges are edge_byte/edge_to[edge_begin[n] .. edge_begin[n + 1]),
  // sorted by byte; the root's are also in `root`, one per byte.
  std::vector<std::uint32_t> edge_begin;
  std::vector<unsigned char> edge_byte;
  std::vector<std::uint32_t> edge_to;
  std::vector<std::uint32_t> fail;
  // The longest form that ends at the node (its own, or one its failure
  // chain ends in), and the longest of those that is base64; 0 for none.
  std::vector<std::uint32_t> match;
  std::vector<std::uint32_t> base64_match;
  std::vector<std::uint32_t> depth;
  // Whether the node is on the way of a base64 form.
  std::vector<bool> in_base64;
  std::array<std::uint32_t, 256> root{};
  // The first two bytes of every form (every form is longer than two): a
  // pair that is none begins no form, and its first byte is passed over.
  std::bitset<65536> begins;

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
    while (node != 0) {
      if (const std::uint32_t next = child(node, c)) return next;
      node = fail[node];
    }
    return root[c];
  }
};

std::shared_ptr<const Automaton> build_automaton(const std::vector<std::string>& values) {
  struct BuildNode {
    std::vector<std::pair<unsigned char, std::uint32_t>> next;
    std::uint32_t match = 0;
    std::uint32_t base64_match = 0;
    std::uint32_t depth = 0;
    bool in_base64 = false;
  };
  std::vector<BuildNode> nodes(1);
  const auto find_next = [&](std::uint32_t node, unsigned char c) -> std::uint32_t {
    for (const auto& [byte, to] : nodes[node].next)
      if (byte == c) return to;
    return 0;
  };
  for (const std::string& value : values)
    for (std::string_view piece : pieces_of(value))
      for (const Form& form : forms_of(piece)) {
        std::uint32_t node = 0;
        for (char ch : form.text) {
          const auto c = static_cast<unsigned char>(ch);
          std::uint32_t next = find_next(node, c);
          if (next == 0) {
            next = static_cast<std::uint32_t>(nodes.size());
            nodes.push_back({});
            nodes[next].depth = nodes[node].depth + 1;
            nodes[node].next.emplace_back(c, next);
          }
          node = next;
          nodes[node].in_base64 = nodes[node].in_base64 || form.base64;
        }
        const auto length = static_cast<std::uint32_t>(form.text.size());
        nodes[node].match = std::max(nodes[node].match, length);
        if (form.base64) nodes[node].base64_match = std::max(nodes[node].base64_match, length);
      }

  auto out = std::make_shared<Automaton>();
  const std::size_t count = nodes.size();
  out->fail.assign(count, 0);
  // Failure links in breadth-first order, so that a node's link is known
  // before its children's.
  std::vector<std::uint32_t> queue;
  queue.reserve(count);
  for (const auto& [byte, to] : nodes[0].next) queue.push_back(to);
  for (std::size_t at = 0; at < queue.size(); ++at) {
    const std::uint32_t node = queue[at];
    for (const auto& [byte, to] : nodes[node].next) {
      std::uint32_t f = out->fail[node];
      std::uint32_t target = 0;
      while (true) {
        target = find_next(f, byte);
        if (target != 0 || f == 0) break;
        f = out->fail[f];
      }
      out->fail[to] = target == to ? 0 : target;
      nodes[to].match = std::max(nodes[to].match, nodes[out->fail[to]].match);
      nodes[to].base64_match = std::max(nodes[to].base64_match, nodes[out->fail[to]].base64_match);
      queue.push_back(to);
    }
  }
  for (const auto& [byte, to] : nodes[0].next) {
    out->root[byte] = to;
    for (const auto& [second, unused] : nodes[to].next) out->begins.set((std::size_t{byte} << 8) | second);
    if (nodes[to].match)  // a form of one byte, which no value has: every pair it begins
      for (std::size_t second = 0; second < 256; ++second) out->begins.set((std::size_t{byte} << 8) | second);
  }
  out->edge_begin.reserve(count + 1);
  out->match.reserve(count);
  out->base64_match.reserve(count);
  out->depth.reserve(count);
  out->in_base64.reserve(count);
  for (BuildNode& node : nodes) {
    std::sort(node.next.begin(), node.next.end());
    out->edge_begin.push_back(static_cast<std::uint32_t>(out->edge_byte.size()));
    for (const auto& [byte, to] : node.next) {
      out->edge_byte.push_back(byte);
      out->edge_to.push_back(to);
    }
    out->match.push_back(node.match);
    out->base64_match.push_back(node.base64_match);
    out->depth.push_back(node.depth);
    out->in_base64.push_back(node.in_base64);
    node.next = {};
  }
  out->edge_begin.push_back(static_cast<std::uint32_t>(out->edge_byte.size()));
  return out;
}

bool is_base64_char(char c) {
  const auto b = static_cast<unsigned char>(c);
  return is_alnum(b) || c == '+' || c == '/' || c == '-' || c == '_';
}

struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
};

struct Finds {
  std::vector<Span> spans;  // in order, apart
  std::size_t cut = 0;      // held_secret_cut's answer
};

// One pass: every form found, a base64 form widened to the whole run it
// stands in (the user name of a Basic pair and the fill included), and
// touching or overlapping finds made one.
Finds find_all(const Automaton& automaton, std::string_view text) {
  Finds finds;
  std::uint32_t node = 0;
  std::size_t widened_to = 0;  // the end of the last base64 run widened
  const auto add = [&](Span span) {
    while (!finds.spans.empty() && span.begin <= finds.spans.back().end) {
      span.begin = std::min(span.begin, finds.spans.back().begin);
      span.end = std::max(span.end, finds.spans.back().end);
      finds.spans.pop_back();
    }
    finds.spans.push_back(span);
  };
  // The start of the base64 run that holds `at`, reading back no further
  // than what earlier finds cover.
  const auto run_start = [&](std::size_t at) {
    const std::size_t floor = finds.spans.empty() ? 0 : finds.spans.back().end;
    while (at > floor && is_base64_char(text[at - 1])) --at;
    return at;
  };
  const auto begins_at = [&](std::size_t at) {
    return automaton.pair_begins_form(static_cast<unsigned char>(text[at]), static_cast<unsigned char>(text[at + 1]));
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Bytes that begin no form leave the automaton at its root: most of a
    // text is passed over here, told by the pair they begin (the last byte
    // by itself, for the head of a form the text ends in).
    if (node == 0) {
      // Four pairs at a time, then the pair that begins one.
      while (i + 4 < text.size() && !(begins_at(i) | begins_at(i + 1) | begins_at(i + 2) | begins_at(i + 3))) i += 4;
      while (i + 1 < text.size() && !begins_at(i)) ++i;
      if (i + 1 == text.size() && automaton.root[static_cast<unsigned char>(text[i])] == 0) ++i;
      if (i == text.size()) break;
    }
    node = automaton.step(node, static_cast<unsigned char>(text[i]));
    const std::uint32_t length = automaton.match[node];
    if (length == 0) continue;
    Span span{i + 1 - length, i + 1};
    if (const std::uint32_t base64 = automaton.base64_match[node]) {
      span.begin = std::min(span.begin, run_start(i + 1 - base64));
      std::size_t end = std::max(i + 1, widened_to);
      while (end < text.size() && is_base64_char(text[end])) ++end;
      while (end < text.size() && text[end] == '=') ++end;
      widened_to = end;
      span.end = std::max(span.end, end);
    }
    add(span);
  }
  finds.cut = text.size() - automaton.depth[node];
  if (automaton.in_base64[node]) finds.cut = run_start(finds.cut);
  if (!finds.spans.empty() && finds.spans.back().end == text.size())
    finds.cut = std::min(finds.cut, finds.spans.back().begin);
  return finds;
}

// ---------------------------------------------------------------------------
// The set of held values.

class Registry {
 public:
  void hold(std::string_view holder, std::string_view value) {
    if (value.size() < kHeldSecretMinBytes || value.size() > kHeldSecretBytes) {
      release([&](const std::string& name) { return name == holder; });
      return;
    }
    std::unique_lock lock(mutex_);
    auto it = holders_.find(holder);
    if (it != holders_.end() && it->second.value == value) return;
    bool changed = false;
    if (it != holders_.end()) {
      changed |= forget_locked(it->second.value);
      holders_.erase(it);
    }
    changed |= count_locked(value);
    holders_.emplace(std::string(holder), Entry{std::string(value), next_order_++});
    bytes_ += value.size();
    while (holders_.size() > kHeldSecretHolders || bytes_ > kHeldSecretBytes) {
      auto oldest = std::min_element(holders_.begin(), holders_.end(), [](const auto& a, const auto& b) {
        return a.second.order < b.second.order;
      });
      changed |= forget_locked(oldest->second.value);
      holders_.erase(oldest);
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
  // change is in force for every masking once this returns.
  void rebuild(std::unique_lock<std::mutex>& lock) {
    const std::uint64_t generation = ++generation_;
    std::vector<std::string> values;
    values.reserve(values_.size());
    for (const auto& [value, count] : values_) values.push_back(value);
    lock.unlock();
    std::shared_ptr<const Automaton> built = values.empty() ? nullptr : build_automaton(values);
    lock.lock();
    if (generation > installed_generation_) {
      installed_generation_ = generation;
      automaton_ = std::move(built);
    }
  }

  std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> holders_;
  std::map<std::string, int> values_;  // distinct values, with their holders' count
  std::size_t bytes_ = 0;
  std::uint64_t next_order_ = 0;
  std::uint64_t generation_ = 0;
  std::uint64_t installed_generation_ = 0;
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

void hold_secret(std::string_view holder, std::string_view value) { registry().hold(holder, value); }

void release_secret(std::string_view holder) {
  registry().release([&](const std::string& name) { return name == holder; });
}

void release_secrets_under(std::string_view prefix) {
  registry().release([&](const std::string& name) { return name.starts_with(prefix); });
}

bool is_held_secret(std::string_view value) { return registry().held(value); }

std::uint64_t held_secrets_generation() { return registry().generation(); }

HeldSecret::HeldSecret(std::string_view value) {
  static std::atomic<std::uint64_t> next{0};
  holder_ = "held/" + std::to_string(next.fetch_add(1));
  hold_secret(holder_, value);
}

HeldSecret::~HeldSecret() { release_secret(holder_); }

std::string mask_held_secrets(std::string_view text, std::string_view marker) {
  const auto automaton = registry().automaton();
  if (!automaton) return std::string(text);
  const Finds finds = find_all(*automaton, text);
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

namespace {

// Texts of at least this many bytes have their cut remembered, the last one
// only: a failed answer's head is cut for its "http" record and again for
// the line that quotes it, and reading it costs a cut far more than
// comparing it.
constexpr std::size_t kRememberedCutMin = 16 * 1024;

// Derived: the cut of `text` under `automaton` (the set of values it was read
// with), what held_secret_cut answers again while both stand.
struct RememberedCut {
  std::mutex mutex;
  std::shared_ptr<const held_values::Automaton> automaton;
  std::string text;
  std::size_t cut = 0;
};

}  // namespace

std::size_t held_secret_cut(std::string_view text) {
  const auto automaton = registry().automaton();
  if (!automaton) return text.size();
  if (text.size() < kRememberedCutMin) return find_all(*automaton, text).cut;
  static RememberedCut remembered;
  {
    std::lock_guard lock(remembered.mutex);
    if (remembered.automaton == automaton && remembered.text == text) return remembered.cut;
  }
  const std::size_t cut = find_all(*automaton, text).cut;
  std::lock_guard lock(remembered.mutex);
  remembered.automaton = automaton;
  remembered.text.assign(text);
  remembered.cut = cut;
  return cut;
}

}  // namespace vestrano
