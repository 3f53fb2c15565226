#pragma once
// The one list of the words the masking knows: the words peers spell secrets
// with, the names that describe a secret rather than being one, the labels of
// name/value lists and the schemes of HTTP authentication. Every reader asks
// here; none keeps a word list of its own.
#include <string>
#include <string_view>
#include <vector>

namespace vestrano::masking {

// A name as the word lists read it: lower case, soft hyphens left out.
std::string folded(std::string_view name);
// The words of a name: split at every character that is no letter or digit,
// and where a lower-case ASCII letter meets an upper-case one.
std::vector<std::string> name_segments(std::string_view name);

// Whether a name names a secret (the file-top comment of secret_mask.cpp):
// a secret's word stands in it, and its last word is no descriptor (number,
// id, reference, count, date, at, type, status, length, counter) unless it
// is a session's id.
bool secret_name(std::string_view name);
// The same for a member of a peer's answer, where a session's id is the
// session's reference (KSeF's sessionId), not its key.
bool secret_member_name(std::string_view name);
// Whether a name's last word is a descriptor: what the name holds is that
// descriptor.
bool descriptor_name(std::string_view name);
// Whether a word of prose names a session ("session", "sesja").
bool session_name(std::string_view word);
// Whether two words of prose name a secret together ("API key", "invalid
// key", "Klucz API", "session id").
bool secret_phrase(std::string_view first, std::string_view second);
// OAuth's authorization code: a secret only when its value is token-shaped
// (an error's "code" holds a word).
bool code_name(std::string_view name);
// The members of a secret's object that describe it rather than being it.
bool descriptive_name(std::string_view name);
// A name that describes a secret rather than naming it: its last word is a
// policy, a rule, a length, an algorithm, a type or a format
// (passwordPolicy, signature_method, token.type).
bool describing_key(std::string_view key);
// A segment of a URL's path that names a key, a token or a secret.
bool key_segment(std::string_view segment);

// Attributes that carry what an element labelled as a secret holds.
bool value_attribute(std::string_view name);
// Attributes that label an element of a name/value list.
bool label_attribute(std::string_view name);
// The names of a name/value list's label member.
bool label_member(std::string_view name);
// The same names as an expression's alternation ("name|key|…").
std::string label_members_alternation();
// The schemes of HTTP authentication whose credential may be any text.
bool known_scheme(std::string_view word);

}  // namespace vestrano::masking
