#include "core/text_patterns.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <re2/re2.h>
#include <re2/set.h>

namespace vestrano {
namespace {

// Unicode White_Space.
constexpr std::string_view kSpaceClass =
    "\\t\\n\\x{0B}\\f\\r \\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}"
    "\\x{202F}\\x{205F}\\x{3000}";
// Unicode word characters: alphabetic (letters, letter numbers, marks), decimal
// digits, connector punctuation and the two joiners.
constexpr std::string_view kWordClass = "\\p{L}\\p{Nl}\\p{M}\\p{Nd}\\p{Pc}\\x{200C}\\x{200D}";

void replace_token(std::string& text, std::string_view token, std::string_view with) {
  for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + with.size()))
    text.replace(at, token.size(), with);
}

std::unique_ptr<re2::RE2> compile(const std::string& pattern) {
  auto re = std::make_unique<re2::RE2>(pattern, re2::RE2::Quiet);
  if (!re->ok()) {
    // The expressions are constants of the program; a broken one is a build fault.
    std::fprintf(stderr, "[telemetry] wyrażenie %s: %s\n", pattern.c_str(), re->error().c_str());
    std::abort();
  }
  return re;
}

const re2::RE2& word_char() {
  static const re2::RE2 re(std::string("[") + std::string(kWordClass) + "]");
  return re;
}

// The classes the placeholders expand to: Unicode's, or their ASCII part
// (the expression a match of ASCII bytes alone is read again with).
struct Classes {
  std::string_view space;
  std::string_view word;
  std::string_view digit;
};
constexpr Classes kUnicodeClasses{kSpaceClass, kWordClass, "\\p{Nd}"};
constexpr Classes kAsciiClasses{"\\t\\n\\x{0B}\\f\\r ", "A-Za-z0-9_", "[0-9]"};

std::string expand_with(std::string_view expression, bool lead_at_start, const Classes& classes) {
  std::string out(expression);
  const std::string non_word = "[^" + std::string(classes.word) + "]";
  replace_token(out, "{LEAD}", lead_at_start ? "(?-i:\\A|" + non_word + ")" : "(?-i:" + non_word + ")");
  replace_token(out, "{TRAIL}", "(?-i:" + non_word + "|\\z)");
  replace_token(out, "{S}", classes.space);
  replace_token(out, "{D}", classes.digit);
  return out;
}

// The expression for matches of ASCII bytes alone, or none when it does not
// compile. On ASCII bytes every class reads as its ASCII part does (a
// class's code points past ASCII never match an ASCII byte, nor do the
// other cases (?i) adds to an ASCII letter), so such a match has the same
// groups under both; and the smaller program finds them many times faster.
std::unique_ptr<re2::RE2> compile_ascii(std::string_view expression, bool lead_at_start) {
  auto re = std::make_unique<re2::RE2>(expand_with(expression, lead_at_start, kAsciiClasses), re2::RE2::Quiet);
  if (!re->ok()) return nullptr;
  return re;
}

bool all_ascii(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

std::string expand_pattern(std::string_view expression, bool lead_at_start) {
  return expand_with(expression, lead_at_start, kUnicodeClasses);
}

bool ends_with_word_char(std::string_view text) {
  if (text.empty()) return false;
  // An ASCII byte is a word character when it is a letter, a digit or "_"
  // (the word class's ASCII part), without asking the expression.
  if (const auto last = static_cast<unsigned char>(text.back()); last < 0x80)
    return (last >= 'a' && last <= 'z') || (last >= 'A' && last <= 'Z') || (last >= '0' && last <= '9') || last == '_';
  std::size_t start = text.size() - 1;
  std::size_t stop = text.size() >= 4 ? text.size() - 4 : 0;
  while (start > stop && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return re2::RE2::FullMatch(re2::StringPiece(text.data() + start, text.size() - start), word_char());
}

ReplacePattern::ReplacePattern(std::string_view expression, std::vector<int> span_groups, Rewrite rewrite)
    : span_groups_(std::move(span_groups)), rewrite_(std::move(rewrite)) {
  has_lead_ = expression.find("{LEAD}") != std::string_view::npos;
  whole_text_expression_ = expand_pattern(expression, true);
  at_boundary_ = compile(whole_text_expression_);
  if (has_lead_) inside_word_ = compile(expand_pattern(expression, false));
  group_count_ = at_boundary_->NumberOfCapturingGroups() + 1;
  if (group_count_ > 1) {
    ascii_at_boundary_ = compile_ascii(expression, true);
    if (has_lead_) ascii_inside_word_ = compile_ascii(expression, false);
  }
  if (span_groups_.empty()) span_groups_.push_back(0);
}

ReplacePattern::~ReplacePattern() = default;

void ReplacePattern::for_each_match(std::string_view text, const Visit& visit) const {
  std::vector<re2::StringPiece> pieces(static_cast<std::size_t>(group_count_));
  Groups groups(pieces.size());
  // A search asks only where the match stands; its groups are then read
  // from the match alone, anchored at both its ends, as RE2 itself reads
  // them after its search, but by the ASCII expression where the match is
  // ASCII (a program of the Unicode classes costs that reading several
  // microseconds a match, the ASCII one a fraction of that).
  std::vector<std::size_t> memory;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    const bool inside_word = has_lead_ && ends_with_word_char(text.substr(0, pos));
    const re2::RE2& re = inside_word ? *inside_word_ : *at_boundary_;
    re2::StringPiece rest(text.data() + pos, text.size() - pos);
    const Found found = find_ ? find_(text, pos, memory) : Found{};
    if (found.kind == Found::Kind::None) break;
    if (found.kind == Found::Kind::Match)
      pieces[0] = re2::StringPiece(text.data() + found.begin, found.end - found.begin);
    else if (!re.Match(rest, 0, rest.size(), re2::RE2::UNANCHORED, pieces.data(), 1))
      break;
    bool groups_read = false;
    if (groups_of_) {
      std::fill(groups.begin(), groups.end(), std::string_view());
      groups[0] = std::string_view(pieces[0].data(), pieces[0].size());
      groups_read = groups_of_(groups);
    }
    if (!groups_read) {
      if (group_count_ > 1) {
        const auto begin = static_cast<std::size_t>(pieces[0].data() - rest.data());
        const std::size_t end = begin + pieces[0].size();
        const re2::RE2* ascii = inside_word ? ascii_inside_word_.get() : ascii_at_boundary_.get();
        const re2::RE2& exact =
            ascii && all_ascii(std::string_view(pieces[0].data(), pieces[0].size())) ? *ascii : re;
        if (!exact.Match(rest, begin, end, re2::RE2::ANCHOR_BOTH, pieces.data(), group_count_) &&
            !re.Match(rest, 0, rest.size(), re2::RE2::UNANCHORED, pieces.data(), group_count_))
          break;
      }
      for (std::size_t i = 0; i < pieces.size(); ++i)
        groups[i] = pieces[i].data() ? std::string_view(pieces[i].data(), pieces[i].size()) : std::string_view();
    }
    std::string_view span;
    for (int g : span_groups_) {
      if (groups[static_cast<std::size_t>(g)].data()) {
        span = groups[static_cast<std::size_t>(g)];
        break;
      }
    }
    const std::size_t end =
        std::max(visit(groups, span), static_cast<std::size_t>(span.data() - text.data()) + span.size());
    // None of the expressions matches empty text; guard anyway against a loop.
    pos = end > pos ? end : pos + 1;
  }
}

std::string ReplacePattern::replace_all(std::string_view text) const {
  std::string out;
  std::size_t copied = 0;
  bool changed = false;
  for_each_match(text, [&](const Groups& groups, std::string_view span) {
    const std::size_t begin = static_cast<std::size_t>(span.data() - text.data());
    if (!changed) out.reserve(text.size() + 16);
    changed = true;
    out.append(text.substr(copied, begin - copied));
    rewrite_(out, groups);
    copied = begin + span.size();
    return copied;
  });
  if (!changed) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

ReplacePattern::Rewrite rewrite_with(std::vector<Piece> pieces) {
  return [pieces = std::move(pieces)](std::string& out, const ReplacePattern::Groups& groups) {
    for (const Piece& piece : pieces) {
      if (piece.group >= 0)
        out.append(groups[static_cast<std::size_t>(piece.group)]);
      else
        out.append(piece.text);
    }
  };
}

struct PatternSieve::Compiled {
  // Every pattern's compiled options are RE2::Quiet's; the set reads alike.
  re2::RE2::Set set{[] {
                      re2::RE2::Options options(re2::RE2::Quiet);
                      // The union of every pattern's automaton takes more states than one of them.
                      options.set_max_mem(std::int64_t{32} << 20);
                      return options;
                    }(),
                    re2::RE2::UNANCHORED};
};

PatternSieve::PatternSieve(const std::vector<const ReplacePattern*>& patterns)
    : compiled_(std::make_unique<Compiled>()) {
  for (const ReplacePattern* pattern : patterns) {
    std::string error;
    if (compiled_->set.Add(pattern->whole_text_expression(), &error) < 0) {
      std::fprintf(stderr, "[telemetry] wyrażenie %s: %s\n", pattern->whole_text_expression().c_str(), error.c_str());
      std::abort();
    }
  }
  if (!compiled_->set.Compile()) {
    std::fprintf(stderr, "[telemetry] zbiór wyrażeń: brak pamięci\n");
    std::abort();
  }
}

PatternSieve::~PatternSieve() = default;

std::optional<std::vector<int>> PatternSieve::matching(std::string_view text) const {
  std::vector<int> found;
  re2::RE2::Set::ErrorInfo error{};
  if (!compiled_->set.Match(re2::StringPiece(text.data(), text.size()), &found, &error) &&
      error.kind != re2::RE2::Set::kNoError)
    return std::nullopt;
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace vestrano
