#pragma once
// What the loopback server adds to its pages: the Content-Security-Policy of
// the program's own pages and of files from the asset route, and the small
// pages that tell a visitor without a session what to do.
#include <cstdint>
#include <string>
#include <string_view>

namespace vestrano::shell {

// The policy of a page of the file table served on 127.0.0.1:`port`: scripts
// only from the program's origin plus the inline scripts of `html` by their
// hashes, connections only to the origin and its WebSocket, no plug-ins, no
// framing, no forms to elsewhere.
std::string page_security_policy(std::string_view html, std::uint16_t port);

// The policy of every file of the asset route: nothing in it runs, even an
// HTML or SVG file opened on its own.
std::string_view asset_security_policy();

// The two refusals a visitor can meet: a start address whose one-time code
// was used or has expired (403), and a request without a session (401).
enum class SessionRefusal { UsedLaunchCode, NoSession };

struct RefusalPage {
  std::string html;
  std::string security_policy;
};

// The page in Polish or English as `accept_language` prefers (Polish when it
// names neither); a small hashed script switches to the language chosen in
// the program, when one is stored in the page's origin.
const RefusalPage& refusal_page(SessionRefusal refusal, std::string_view accept_language);

// "pl" or "en": the first of the two that the Accept-Language header prefers.
std::string_view preferred_language(std::string_view accept_language);

}  // namespace vestrano::shell
