#pragma once
// A peer's error answer that quotes back the credentials its request carried
// (or that the peer itself issued), as careless peers do: in prose with no
// word naming it, inside a JSON string, escaped for XML, percent-encoded and
// as the base64 of a Basic pair, or at the very end of a message the
// reader's bound cuts inside the credential. Every fake's scripted answers
// can be made from the request they answer (FakeResponse::from_request), so
// these echo what actually travelled, whoever issued it.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/loopback_server.hpp"

namespace vestrano::fakes {

std::string percent_encoded(std::string_view text);  // every byte but the unreserved ones, upper-case hex
std::string xml_escaped(std::string_view text);
std::string json_escaped(std::string_view text);  // a JSON string's content, without its quotes

// The credentials a request carried: the bearer token, both halves of a
// Basic pair, every cookie's value, and the string values of the secret-
// named members of a JSON or form body (tokens, codes, verifiers, keys,
// passwords). Each once, in the order met; values under eight bytes are
// left out, as no credential is that short.
std::vector<std::string> carried_credentials(const FakeRequest& request);

// One prose text quoting `credential` in each form: as written, in a JSON
// string, XML-escaped, percent-encoded, in a Basic pair, upper-cased, with
// format characters inside, as JSON's \u of every character, as HTML's
// hexadecimal references, in JSON within JSON three times, percent-encoded
// twice, in the base64 of JSON that escapes its marks, and in a multipart
// part whose base64 is broken by line ends.
std::string echoed_in_every_form(std::string_view credential);
// The same for every credential the request carried ("" when none).
std::string echo_of_request(const FakeRequest& request);
// A message of `bound` bytes and more whose cut at `bound` falls three bytes
// into `credential`: filler dots, the credential, then more text.
std::string echoed_at_cut(std::string_view credential, std::size_t bound);

// A scripted answer of `status` whose body `body` makes from the request it
// answers (for the fakes whose scripts take whole answers).
FakeResponse answer_from_request(int status, std::function<std::string(const FakeRequest&)> body);

// What of `credential` must never be seen once it came back: the value in
// each form above (the head of the escaped ones), the base64 of its Basic
// pair, and the head a cut at the bound leaves after the filler dots.
std::vector<std::string> credential_traces(std::string_view credential);

}  // namespace vestrano::fakes
