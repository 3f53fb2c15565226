#pragma once
// The rules of the masking, one reader per structure: each reader adds the
// rules that find its structure's secrets, and every rule reads the same
// text and says which bytes of it are secret. What they find is merged by
// SecretMask::apply.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/secret_mask/mask_text.hpp"
#include "core/text_patterns.hpp"

namespace vestrano::masking {

using Groups = ReplacePattern::Groups;

std::unique_ptr<ReplacePattern> compiled(std::string_view expression, std::vector<int> span_groups = {});

class RuleSet {
 public:
  // A rule found by an expression: the visit says what of the match is
  // secret and answers where the search goes on.
  struct Rule {
    std::unique_ptr<ReplacePattern> pattern;
    std::function<std::size_t(std::string_view text, const Groups& groups, std::string_view span, Edits& edits)>
        found;
    // Whether the sieve reads the rule's expression; a rule left out is
    // searched in every text.
    bool sieved = true;
  };
  // A reader that walks the text itself (elements, nested objects).
  using Scan = std::function<void(std::string_view text, Edits& edits)>;

  explicit RuleSet(std::string_view marker);

  // Every find of every rule in the text and in the layers its escapes hide.
  void collect(std::string_view text, int layer, Edits& edits) const;
  // The same within what is left of a budget of bytes for decoded layers.
  void collect(std::string_view text, int layer, Edits& edits, std::size_t& budget) const;

  std::string marker_text;
  std::vector<Rule> rules;
  std::vector<Scan> scans;

 private:
  // Which rules' expressions match a text at all, read in one pass: most
  // texts hold a find of few rules, and each rule alone reads the whole text.
  std::unique_ptr<PatternSieve> sieve_;
  // The rule of each of the sieve's patterns, in order.
  std::vector<std::size_t> sieved_rules_;
};

// A rule's visit that masks the match's group `group`.
std::function<std::size_t(std::string_view, const Groups&, std::string_view, Edits&)> masked_group(std::size_t group);

// Prose's bare key and its separator: groups 1 to 3 are the key, the quote
// after it (empty when none) and the separator. With `groups_from_match`
// each match of an ASCII text is read from the separators without the
// search, and the groups are read back from the match, which costs far less
// than the search's groups; without, the expression finds the matches and
// gives the groups (the reference its tests compare with).
std::unique_ptr<ReplacePattern> bare_key_pattern(bool groups_from_match);
// A quoted key (JSON, PHP, JavaScript) and its separator: groups 1 and 2 are
// the key's text in double or in single quotes, group 3 the separator; with
// `groups_from_match` as the bare key's.
std::unique_ptr<ReplacePattern> quoted_key_pattern(bool groups_from_match);
// Authorization and its kin with its value (groups 1 to 4: the key, the
// value in double quotes, in single quotes, or plain), Cookie and Set-Cookie
// (group 1 the span, 2 to 4 as Authorization's), and Bearer or Basic with its
// credential (the span, the scheme, the spaces, the credential); with
// `groups_from_match` the groups of an ASCII match are read back from it
// (and Bearer's and Basic's matches of ASCII text read without the search).
std::unique_ptr<ReplacePattern> authorization_pattern(bool groups_from_match);
std::unique_ptr<ReplacePattern> cookie_pattern(bool groups_from_match);
std::unique_ptr<ReplacePattern> scheme_credential_pattern(bool groups_from_match);
// WWW-Authenticate's name and separator; with `found_by_reading` the matches
// of ASCII text are read without the search.
std::unique_ptr<ReplacePattern> challenge_pattern(bool found_by_reading);
// A run of 32 of a token's characters or more (a long opaque token's
// candidate); with `found_by_reading` its matches are read without the
// search.
std::unique_ptr<ReplacePattern> opaque_run_pattern(bool found_by_reading);
// A URL with its path (group 1); with `groups_from_match` the path of an
// ASCII match is read back from it.
std::unique_ptr<ReplacePattern> url_path_pattern(bool groups_from_match);

// The readers, each adding its rules.
void add_json_rules(RuleSet& r);
void add_xml_rules(RuleSet& r);
void add_header_rules(RuleSet& r);
void add_form_rules(RuleSet& r);
void add_pem_rules(RuleSet& r);
void add_prose_rules(RuleSet& r);

}  // namespace vestrano::masking
