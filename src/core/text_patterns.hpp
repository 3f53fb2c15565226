#pragma once
// Replace-all over RE2 expressions with Unicode white space, digits and word
// boundaries.
//
// RE2 matches in linear time, but its \s, \d and \b are ASCII-only. The masks
// of the journal and of error reports need the Unicode meaning, so their
// expressions are written with placeholders that expand to explicit classes:
//
//   {S}     the body of a class of Unicode white space (use as [{S}] or [^{S}"])
//   {D}     one Unicode decimal digit (\p{Nd})
//   {LEAD}  a word boundary before a word character: the start of the searched
//           text when the text before it ends in a non-word character, else one
//           non-word character (consumed, but kept out of the replaced span)
//   {TRAIL} a word boundary after a word character: one non-word character or
//           the end of the text (consumed, kept out of the replaced span)
//
// Because {LEAD} and {TRAIL} consume a character, each expression names the
// capture groups that make up the replaced span; the first of them that took
// part in a match is the span. Searching resumes at the end of the span, so
// matches never overlap and the consumed neighbours stay available.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

namespace vestrano {

class ReplacePattern {
 public:
  // Groups of the match, indexed like the expression's capture groups; a group
  // that did not take part is an empty view with a null data pointer.
  using Groups = std::vector<std::string_view>;
  using Rewrite = std::function<void(std::string& out, const Groups& groups)>;

  // `expression` uses the placeholders above. `span_groups` lists the groups
  // whose first participant is the replaced span; empty means the whole match.
  ReplacePattern(std::string_view expression, std::vector<int> span_groups, Rewrite rewrite);
  ~ReplacePattern();
  ReplacePattern(const ReplacePattern&) = delete;
  ReplacePattern& operator=(const ReplacePattern&) = delete;

  // Every non-overlapping match, left to right, rewritten. Returns the text
  // unchanged when nothing matches.
  std::string replace_all(std::string_view text) const;

  // Every non-overlapping match, left to right, as its groups and its span
  // (the part replace_all would replace); groups point into `text`. The visit
  // answers the offset in `text` where the search goes on: the span's end, or
  // later when the visit itself read further.
  using Visit = std::function<std::size_t(const Groups& groups, std::string_view span)>;
  void for_each_match(std::string_view text, const Visit& visit) const;

  // For an expression whose groups can be read back from its match alone:
  // each search then asks only where the match stands, and `groups_of` fills
  // the groups from it (groups[0], the match, is given), or answers false
  // for a match it does not read (the expression then gives the groups).
  // Finding a match's groups costs a search several times what finding the
  // match does.
  using GroupsOf = std::function<bool(Groups& groups)>;
  void read_groups_from_match(GroupsOf groups_of) { groups_of_ = std::move(groups_of); }

  // For an expression whose leftmost match a plain reading of the text finds
  // for most texts: `find` answers the leftmost match in text[from, end)
  // (what the search reads, from where it goes on; offsets in `text`), that
  // there is none, or that it cannot tell (a byte it does not read), and the
  // search then decides. `memory` is the reading's own, kept for one text's
  // matches (where earlier readings found that no match starts). A call of
  // the search costs a match a fraction of a microsecond, which thousands of
  // short matches in a text add up.
  struct Found {
    enum class Kind { Match, None, Unsure };
    Kind kind = Kind::Unsure;
    std::size_t begin = 0;
    std::size_t end = 0;
  };
  using Find = std::function<Found(std::string_view text, std::size_t from, std::vector<std::size_t>& memory)>;
  void find_matches_by(Find find) { find_ = std::move(find); }

  // The expanded expression whose first search covers the whole text: a text
  // it does not match anywhere gives for_each_match no match at all.
  const std::string& whole_text_expression() const { return whole_text_expression_; }

 private:
  std::string whole_text_expression_;
  std::unique_ptr<re2::RE2> at_boundary_;  // {LEAD} may match at the search start
  std::unique_ptr<re2::RE2> inside_word_;  // {LEAD} needs a non-word character
  // The same with the ASCII parts of the classes, which read the groups of
  // an ASCII match (none when the expression has no groups).
  std::unique_ptr<re2::RE2> ascii_at_boundary_;
  std::unique_ptr<re2::RE2> ascii_inside_word_;
  std::vector<int> span_groups_;
  Rewrite rewrite_;
  GroupsOf groups_of_;
  Find find_;
  int group_count_ = 0;
  bool has_lead_ = false;
};

// Expands the placeholders; exposed for tests of the classes themselves.
std::string expand_pattern(std::string_view expression, bool lead_at_start);

// Whether the code point that ends `text` is a Unicode word character
// (letters, marks, decimal digits, letter numbers, connector punctuation and
// the two joiners). False for empty text or a broken final sequence.
bool ends_with_word_char(std::string_view text);

// A rewrite that appends the given fixed texts and groups in order: numbers
// pick groups, texts are literal.
struct Piece {
  int group = -1;
  std::string_view text;
};
ReplacePattern::Rewrite rewrite_with(std::vector<Piece> pieces);

// Which of many patterns match a text anywhere, found in one reading of it,
// so that a text is searched only by the patterns it holds a match of.
class PatternSieve {
 public:
  explicit PatternSieve(const std::vector<const ReplacePattern*>& patterns);
  ~PatternSieve();
  PatternSieve(const PatternSieve&) = delete;
  PatternSieve& operator=(const PatternSieve&) = delete;

  // The indexes (in the constructor's order, ascending) of the patterns that
  // match somewhere in `text`; none when the sieve could not tell (its memory
  // ran out on this text), and every pattern must then be searched.
  std::optional<std::vector<int>> matching(std::string_view text) const;

 private:
  struct Compiled;
  std::unique_ptr<Compiled> compiled_;
};

}  // namespace vestrano
